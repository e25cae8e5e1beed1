// A station adding a document for the abandoned-record tests: works on a working folder through
// the data layer from its own process, and stops half way through a new invoice, work order or
// purchase order so that the test can kill it there. It keeps its data where the test that
// started it does (teststore.h).
//
//   addingworker <folder> invoice|workorder|po <lines> <payments> <total>
//       reserves a new document's number as a form does when it opens; with lines or payments
//       stores <total> in its header (as a form stores a new invoice that takes a payment, the
//       record still being added), then adds <lines> lines and <payments> payments under it;
//       says "adding <number>" and waits for its end (a line on stdin ends it normally, without
//       storing or dropping anything). Every message is said as "message <number> ...".

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "invoicefiles.h"
#include "purchasefiles.h"
#include "recordcodec.h"
#include "registry.h"
#include "relationmanager.h"
#include "teststore.h"
#include "workersay.h"
#include "workorderfiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

/// Adds one row of \p relation's child file under the header in \p ctx's buffer.
bool addRow(Context &ctx, const RelationDecl &relation)
{
    FileManager &header = ctx.file(relation.parent);
    FileManager &rows = ctx.file(relation.child);
    if (!rows.isOpen() && !rows.open())
        return false;
    if (!rows.prime())
        return false;
    const StoreValue link = header.codec().value(header.record(), relation.parentField);
    rows.codec().assign(rows.record(), relation.childField,
                        rows.codec().converted(relation.childField, link));
    return bool(rows.insert());
}

int addDocument(Context &ctx, FileId file, int lines, int payments, const Decimal &total)
{
    FileManager &header = ctx.file(file);
    if (!ctx.relations(file).open() || !header.prime())
        return 1;
    if (lines > 0 || payments > 0) {
        switch (file) {
        case FileId::Invoice:
            ctx.buffer<Invoice>().Total = total.toDouble();
            break;
        case FileId::WorkOrderHeader:
            (void)ctx.buffer<WorkOrderHeader>().Total.set(total);
            break;
        default:
            ctx.buffer<PurHead>().HEADERTOTAL = total.toDouble();
            break;
        }
        if (!ctx.relations(file).update())
            return 1;
    }
    for (const RelationDecl &r : Registry::instance().relations()) {
        if (r.parent != file || r.onDelete == RefMode::None)
            continue;
        for (int i = 0, n = r.child == FileId::Payments ? payments : lines; i < n; ++i)
            if (!addRow(ctx, r))
                return 1;
    }
    const KeyDecl &key = header.decl().keys[header.decl().autoNumberKey()];
    const StoreValue number =
        header.codec().value(header.record(), key.components[key.autoNumber - 1]);
    say(QStringLiteral("adding %1").arg(number.integer));
    char line[64];
    (void)std::fgets(line, sizeof line, stdin);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fputs("usage: addingworker <folder> invoice|workorder|po <lines> <payments> <total>\n",
                   stderr);
        return 2;
    }
    const FileId file = args[2] == QLatin1String("invoice")     ? FileId::Invoice
                        : args[2] == QLatin1String("workorder") ? FileId::WorkOrderHeader
                                                                : FileId::PurHead;
    Database db(testStorage(args[1]));
    PrintingMessageSink sink;
    Context ctx(db, sink);
    return addDocument(ctx, file, args[3].toInt(), args[4].toInt(),
                       Decimal::parse(args[5]).value_or(Decimal()));
}
