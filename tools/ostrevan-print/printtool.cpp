/*
 * Prints one document to a PDF file from the command line. run() reads the arguments, finds the
 * printout kind in kinds(), checks the record number and the folder, and opens the store through
 * the folder's data source. It then confirms that the printout's file exists and calls
 * printDocumentToPdf(). Messages raised while printing go to standard error through
 * StreamMessageSink.
 */
#include "printtool.h"

#include "context.h"
#include "database.h"
#include "datasource.h"
#include "printinvoice.h"
#include "printpurchaseorder2.h"
#include "printworkitem.h"
#include "registry.h"
#include "streammessagesink.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

/// One kind of printout the tool writes: a document printout by its name on the command line.
struct Kind
{
    QString name;
    QString what; ///< for the usage text
    // Returns the printout that this kind prints.
    const DocumentPrintout &(*document)();
};

const QList<Kind> &kinds()
{
    // Built once on first use. Its order is the order of the kinds in the usage text.
    static const QList<Kind> all{
        {u"workorder"_s, u"the work order printout, as the customer signs it"_s, workOrderPrintout},
        {u"invoice"_s, u"the repair invoice, with its charges, payments and balance"_s,
         invoicePrintout},
        {u"po"_s, u"the purchase order printout, as the vendor receives it"_s,
         purchaseOrderPrintout},
    };
    return all;
}

} // namespace

namespace PrintTool {

QString usage()
{
    QString text = u"Usage: ostrevan-print KIND NUMBER --pdf FILE [--dir FOLDER]\n"
                   u"Writes the printout of record NUMBER to the PDF file FILE, without a window.\n"
                   u"FOLDER is the working folder holding the data files (default: the current "
                   u"folder),\nor naming the database server that holds them in its Ostrevan.dsn.\n"
                   u"\nKinds:\n"_s;
    for (const Kind &k : kinds())
        text += u"  "_s + k.name.leftJustified(12) + k.what + u'\n';
    text += u"\nExit status: 0 written, 1 no such record or nothing to print, 2 usage error.\n"_s;
    return text;
}

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Returns UsageError, so each check below can return its result directly.
    const auto usageError = [&](const QString &problem) {
        err << "ostrevan-print: " << problem << "\n\n" << usage();
        return UsageError;
    };
    QStringList positional;
    QString pdf;
    QString folder = QDir::currentPath();
    // Options may come anywhere among the positional words. A repeated option keeps its last
    // value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--help" || a == u"-h") {
            out << usage();
            return Written;
        }
        if (a == u"--pdf" || a == u"--dir") {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return usageError(u"%1 needs a value"_s.arg(a));
            (a == u"--pdf" ? pdf : folder) = args.at(++i);
            continue;
        }
        if (a.startsWith(u"--"))
            return usageError(u"unknown option %1"_s.arg(a));
        positional.append(a);
    }
    if (positional.isEmpty())
        return usageError(u"no kind of printout given"_s);
    // The kind is checked before the word count, so an unknown kind is named as such.
    const auto kind = std::find_if(kinds().begin(), kinds().end(),
                                   [&](const Kind &k) { return k.name == positional.first(); });
    if (kind == kinds().end())
        return usageError(u"unknown kind of printout \"%1\""_s.arg(positional.first()));
    if (positional.size() != 2)
        return usageError(u"%1 takes one NUMBER"_s.arg(kind->name));
    bool isNumber = false;
    const qint64 number = positional.at(1).toLongLong(&isNumber);
    // The number must fit a positive qint32, because it is passed on as one. Both "0" and
    // "3000000000" are refused.
    if (!isNumber || number <= 0 || number > std::numeric_limits<qint32>::max())
        return usageError(u"\"%1\" is not a record number"_s.arg(positional.at(1)));
    if (pdf.isEmpty())
        return usageError(u"--pdf FILE is required"_s);
    if (!QFileInfo(folder).isDir())
        return usageError(u"%1 is not a folder"_s.arg(folder));

    QString problem;
    // When of() fails, the store is not opened, and problem holds the reason from of().
    const std::optional<DataSource> source = DataSource::of(folder, &problem);
    std::unique_ptr<StorageFolder> store =
        source ? openStoreOnTerminal(folder, *source, &problem) : nullptr;
    if (!store) {
        err << "ostrevan-print: " << problem << '\n';
        return Refused;
    }
    // Printing reads; it never creates a data file in a folder that lacks one.
    Database db(std::move(store));
    const DocumentPrintout &document = kind->document();
    const QString storage = Registry::instance().file(document.header).storageFileName();
    // Looks for the storage file named in the registry for the printout's header.
    if (!db.storage().exists(storage)) {
        err << "ostrevan-print: "
            << (source->onServer() ? source->server.describe() : QDir::toNativeSeparators(folder))
            << " holds no " << storage << "\n";
        return Refused;
    }
    // Questions raised while printing are answered no, so the tool never waits.
    StreamMessageSink messages(err);
    Context ctx(db, messages);
    QString why;
    // The PDF path is made absolute against the current folder.
    if (printDocumentToPdf(ctx, document, qint32(number), QFileInfo(pdf).absoluteFilePath(),
                           &why) == PrintoutOutcome::Written)
        return Written;
    err << "ostrevan-print: " << why << '\n';
    return Refused;
}

} // namespace PrintTool
