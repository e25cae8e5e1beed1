/*
 * Implements the command-line data tool over a folder's data files or a database server. run()
 * reads the options (--dir, --dry-run, --help), finds the data source, turns away the whole-file
 * commands a server handles itself, and opens the storage. It then builds a DataTool and passes
 * the command to one of its methods, each of which returns Done, Refused or UsageError. The
 * methods share the FileManagers and RelationManagers of m_ctx. To change or delete a record, the
 * relations are opened first, findRecord() then loads the record into the FileManager's buffer by
 * its key values, and the relations are closed on every path. Export walks the records in
 * primary-key order and writes them as CSV rows or as a workbook.
 */
#include "datatool.h"

#include "context.h"
#include "csv.h"
#include "database.h"
#include "datacare.h"
#include "datasource.h"
#include "fieldvalue.h"
#include "filemanager.h"
#include "fileupgrade.h"
#include "invoiceamounts.h"
#include "purchaseamounts.h"
#include "registry.h"
#include "relationmanager.h"
#include "sqlitestore.h"
#include "streammessagesink.h"
#include "workorderamounts.h"
#include "xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextStream>

#include <cstdio>

namespace {

// A line feed: standard output in text mode turns it into the platform's line end, so the
// file is CRLF-terminated (as RFC 4180 has it) where that is the convention.
constexpr char LineEnd = '\n';

} // namespace

// Escapes CR and LF as \r and \n and any other control character as \x and two hex digits, so a
// tab becomes \x09. The length limit is applied after escaping, so escapes count toward it. The
// result is wrapped in double quotes for error messages.
QString DataTool::quoted(QStringView value)
{
    // Control characters are written as escapes: raw, they would act on the terminal.
    QString v;
    for (QChar c : value) {
        if (c == u'\r')
            v += QStringLiteral("\\r");
        else if (c == u'\n')
            v += QStringLiteral("\\n");
        else if (isControlCharacter(c))
            v += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            v += c;
    }
    // A value of more than 40 characters keeps its first 37 and gains "...", so the quoted text is
    // at most 40 characters. For example, 50 characters become 37 plus the three dots.
    if (v.size() > 40)
        v = v.left(37) + QStringLiteral("...");
    return u'"' + v + u'"';
}

namespace {

// The file's prefix, a colon and the memo's declared name, so prefix Cst and memo Notes give
// "Cst:Notes". column() accepts this full form or the bare memo name.
QString memoName(const FileDecl &decl, int memo)
{
    return decl.prefix + u':' + QLatin1StringView(decl.memos[memo].name);
}

// The CSV columns of a file: its fields (array elements one by one, groups left out), then
// its memos.
QStringList columnNames(const FileDecl &decl)
{
    // The header names are built in the same walk order as rowValues(), so each value lands under
    // its own header.
    QStringList names;
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &f = decl.fields[i];
        // Groups get no column of their own; their member fields are listed as separate entries of
        // decl.fields.
        if (f.kind == FieldKind::Group)
            continue;
        // A single field is named plainly, with no element number.
        if (f.count == 1) {
            names.append(decl.fieldName(i));
            continue;
        }
        // Element numbers start at 1, so a field of count 3 gives NAME[1], NAME[2] and NAME[3].
        // column() reads the same form back and subtracts one.
        for (int e = 1; e <= f.count; ++e)
            names.append(decl.fieldName(i) + QStringLiteral("[%1]").arg(e));
    }
    for (int m = 0; m < decl.memos.size(); ++m)
        names.append(memoName(decl, m));
    return names;
}

// The values of the record in \p f, in the order of columnNames(). For a spreadsheet, text
// that it would run as a formula is marked as text; numbers, dates and times are written by
// the program and are never formulas.
QStringList rowValues(const FileDecl &decl, const FileManager &f, bool forSpreadsheet)
{
    // Walks the fields in the same order and with the same group skipping as columnNames(), so
    // values and header line up.
    QStringList values;
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &fd = decl.fields[i];
        if (fd.kind == FieldKind::Group)
            continue;
        // Only Text and CText fields that hold a Value are passed through spreadsheetText().
        // Numbers, dates and other kinds are formatted by formatField and go out unchanged.
        const bool text = (fd.kind == FieldKind::Text || fd.kind == FieldKind::CText) &&
                          fd.holds == FieldHolds::Value;
        // formatField gets the 0-based element number, one call per element, to match the
        // NAME[e+1] headers.
        for (int e = 0; e < fd.count; ++e) {
            const QString v = formatField(decl, i, f.record(), e);
            values.append(forSpreadsheet && text ? csv::spreadsheetText(v) : v);
        }
    }
    // The memos follow the fields in the order f.memos() gives them. This must match decl.memos
    // for the values to fall under the memo headers.
    for (const QString &memo : f.memos())
        values.append(forSpreadsheet ? csv::spreadsheetText(memo) : memo);
    return values;
}

// What the commands that work on whole storage files say when the data is on a server, whose
// own tools check, back up and restore it; empty for the commands that work there too.
QString serversCare(const QString &command, const DataSource &source)
{
    // Only check, repair, backup and restore get a message. Any other command returns empty and
    // goes on to run on the server.
    QString what;
    if (command == QLatin1StringView("check"))
        what = QStringLiteral("Checking the stored pages and keys");
    else if (command == QLatin1StringView("repair"))
        what = QStringLiteral("Repairing a damaged file");
    else if (command == QLatin1StringView("backup"))
        what = QStringLiteral("Backing up the data");
    else if (command == QLatin1StringView("restore"))
        what = QStringLiteral("Restoring a backup");
    else
        return {};
    // For example, backup names "Backing up the data" and ends with "this program does not backup
    // a server's tables". The command word is put in as it was typed.
    return QStringLiteral("the data is kept on the database server (%1, named in %2). %3 is the "
                          "server's own care there: use its tools (pg_dump and pg_restore for "
                          "backups); this program does not %4 a server's tables.")
        .arg(source.server.describe(), source.origin, what, command);
}

// The key that names one record: the primary key, else the first unique key; -1 when none.
int namingKey(const FileDecl &decl)
{
    // The primary key wins whenever one is declared; otherwise the lowest-numbered unique key is
    // used.
    if (const int k = decl.primaryKey(); k >= 0)
        return k;
    for (int k = 0; k < decl.keys.size(); ++k)
        if (decl.keys[k].unique())
            return k;
    return -1;
}

} // namespace

// Delegates to the main constructor with a SQLite-backed storage folder for the given path.
DataTool::DataTool(const QString &folder, QTextStream &out, QTextStream &err)
    : DataTool(std::make_unique<SqliteFolder>(folder), out, err)
{
}

// Each member built here uses one built before it: FileUpgrade and Context take the database, and
// Context also takes the sink. Their declaration order in the class must match this order for the
// references to be valid.
DataTool::DataTool(std::unique_ptr<StorageFolder> storage, QTextStream &out, QTextStream &err)
    : m_out(out)
    , m_err(err)
    , m_sink(std::make_unique<StreamMessageSink>(err))
    , m_database(std::make_unique<Database>(std::move(storage)))
    , m_upgrade(std::make_unique<FileUpgrade>(*m_database))
    , m_ctx(std::make_unique<Context>(*m_database, *m_sink))
{
    // Files are opened with the layouts and versions the program declares, so that a file the
    // tool creates or converts is one the program takes as it is.
    declareDataFiles(*m_upgrade, false);
    // A header's sums are stored with every row written, as the program stores them.
    declareInvoiceSums();
    declareWorkOrderSums();
    declarePurchaseSums();
}

// Defined here, where the headers of the types held by unique_ptr are included, so their
// destructors can be instantiated.
DataTool::~DataTool() = default;

// The same text is printed on --help to standard output and after every usage error to the error
// stream.
QString DataTool::usage()
{
    return QStringLiteral(
        "Usage: ostrevan-data [--dir FOLDER] COMMAND ...\n"
        "Works on the data files of FOLDER (default: the current folder).\n"
        "\n"
        "  create [--company NAME]     make every data file of a new shop in FOLDER (made when\n"
        "                              missing), which must hold no data yet; NAME becomes\n"
        "                              company record 1\n"
        "  files                       list every file, its storage name and record count\n"
        "  export LABEL [--bom]        write the records of LABEL to standard output as CSV;\n"
        "                              --bom starts it with a UTF-8 byte-order mark\n"
        "  export LABEL --xlsx FILE    write them as a spreadsheet workbook (.xlsx) instead\n"
        "  import LABEL FILE.csv [--dry-run]\n"
        "                              insert one record per row of FILE.csv (\"-\": standard "
        "input)\n"
        "  set LABEL KEY=VALUE... --to FIELD=VALUE...\n"
        "                              change the record whose unique key has these values\n"
        "  delete LABEL KEY=VALUE...   delete the record whose unique key has these values\n"
        "  reset-admin LOGIN           give LOGIN a new password and the administrator right\n"
        "                              (asked twice on a terminal, else read from standard input)\n"
        "  check [LABEL...]            check store pages, keys and records whose parent is "
        "missing\n"
        "  build [LABEL...]            rebuild every key of the files (all when none is named)\n"
        "  pack [LABEL...]             compact the files (all when none is named)\n"
        "  repair LABEL                rebuild the file from every record that can still be read;\n"
        "                              the damaged file is kept beside it\n"
        "  backup FOLDER               copy every data file and the users and rights into FOLDER\n"
        "                              while others keep working; each copy is verified. FOLDER\n"
        "                              is new, empty, or holds an earlier backup (replaced once\n"
        "                              the new one is verified), never a working folder\n"
        "  restore FOLDER              replace the data files by the backup in FOLDER, each file\n"
        "                              checked against the backup's list (nobody may be using\n"
        "                              the working folder)\n"
        "  migrate --to URL            copy the data files of FOLDER into the database server's\n"
        "                              schema URL, which must hold no records yet\n"
        "  migrate --from URL          copy the server's schema URL back into data files of\n"
        "                              FOLDER, which must hold none yet\n"
        "\n"
        "A server named in FOLDER's Ostrevan.dsn (or by OSTREVAN_DATABASE) holds the data\n"
        "instead of FOLDER's files; URL is postgresql://LOGIN@HOST:PORT/DATABASE?schema=NAME.\n"
        "The password comes from the server's password file (~/.pgpass) or is asked for.\n"
        "On a server, check, repair, backup and restore are the server's own care.\n"
        "\n"
        "LABEL is a file's label in any letter case, aliases included; set and delete take\n"
        "the file's own label, whose relations they apply. Fields are named as in the CSV header\n"
        "(Cst:No or No), array elements as NAME[1], memos by their names. Dates are written\n"
        "YYYY-MM-DD and times HH:MM:SS; import reads these and day and time numbers.\n"
        "Import: a blank auto-numbered field takes the next number, columns left out take the\n"
        "file's defaults, a row whose parent record is missing is refused. All rows are stored\n"
        "or none: one refused row leaves the file as it was. --dry-run checks every row and\n"
        "stores nothing. Rows are numbered as a spreadsheet shows them: the header is row 1.\n"
        "Values are stored exactly or refused: no decimal is rounded, no real is infinite or\n"
        "beyond 999,999.99, no one-line text holds a control character.\n"
        "Plain CSV is the exact form that import reads back; --bom writes the spreadsheet form,\n"
        "where text that a spreadsheet would run as a formula starts with an apostrophe.\n"
        "Exit status: 0 done, 1 refused (in whole or in part), 2 usage error or not for this\n"
        "store.\n");
}

// Returns the process exit status: Done for --help and success, Refused, or UsageError.
int DataTool::run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString folder = QDir::currentPath();
    QStringList words;
    bool dryRun = false;
    // Options may appear anywhere among the words. When --dir is given more than once, the last
    // one wins; every other word is kept in order as the command and its arguments.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1StringView("--dry-run")) {
            dryRun = true;
            continue;
        }
        // --help answers at once, before the folder or any other argument is looked at.
        if (args[i] == QLatin1StringView("--help") || args[i] == QLatin1StringView("-h")) {
            out << usage();
            return Done;
        }
        if (args[i] == QLatin1StringView("--dir")) {
            if (i + 1 >= args.size()) {
                err << "ostrevan-data: --dir needs a folder\n\n" << usage();
                return UsageError;
            }
            // The pre-increment takes the folder word, so it is not read again as a command word.
            folder = args[++i];
            continue;
        }
        words.append(args[i]);
    }
    const auto usageError = [&](const QString &problem) {
        err << "ostrevan-data: " << problem << "\n\n" << usage();
        return UsageError;
    };
    // Only the create command may make the folder. Every other command needs an existing
    // directory, which the check below enforces.
    if (words.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // A new shop may be made in a folder that does not exist yet.
    if (words.first() == QLatin1StringView("create") && !QFileInfo::exists(folder) &&
        !QDir().mkpath(folder)) {
        err << "ostrevan-data: the folder " << QDir::toNativeSeparators(folder)
            << " cannot be made\n";
        return Refused;
    }
    if (!QFileInfo(folder).isDir())
        return usageError(QStringLiteral("%1 is not a folder").arg(folder));

    // takeFirst() leaves only the command's own arguments in words, so the argument counts below
    // exclude the command name.
    const QString command = words.takeFirst();
    // --dry-run is collected in the option loop wherever it appeared, so it is checked against the
    // command only here.
    if (dryRun && command != QLatin1StringView("import"))
        return usageError(QStringLiteral("--dry-run goes with import only"));
    // migrate is dispatched before the folder's data source is read, because it names its server
    // URL itself.
    if (command == QLatin1StringView("migrate"))
        return migrate(folder, words, out, err);
    QString problem;
    // On failure, problem holds the reason, which is printed as it is.
    const std::optional<DataSource> source = DataSource::of(folder, &problem);
    if (!source) {
        err << "ostrevan-data: " << problem << '\n';
        return Refused;
    }
    // On a server, the whole-file commands stop here with UsageError; the other commands go on
    // against the server.
    if (source->onServer()) {
        if (const QString care = serversCare(command, *source); !care.isEmpty()) {
            err << "ostrevan-data: " << care << '\n';
            return UsageError;
        }
    } else {
        // A restore stopped halfway puts the replaced files back before anything reads them.
        datacare::finishInterruptedRestore(folder);
    }
    // restore runs before any storage is opened or a DataTool is built, so the working files are
    // not held open while they are replaced.
    if (command == QLatin1StringView("restore")) {
        if (words.size() != 1)
            return usageError(QStringLiteral("restore takes the FOLDER of a backup"));
        return restore(folder, words[0], out, err);
    }
    // Opening may ask for a password on the terminal; on failure, problem explains why.
    std::unique_ptr<StorageFolder> storage = openStoreOnTerminal(folder, *source, &problem);
    if (!storage) {
        err << "ostrevan-data: " << problem << '\n';
        return Refused;
    }
    DataTool tool(std::move(storage), out, err);
    // create runs before the hasDataFiles() check, because a new shop has no data files yet.
    if (command == QLatin1StringView("create")) {
        QString company;
        if (words.size() == 2 && words[0] == QLatin1StringView("--company"))
            company = words[1];
        else if (!words.isEmpty())
            return usageError(QStringLiteral("create takes only --company NAME"));
        return tool.create(company);
    }
    // A mistyped or forgotten --dir must not look like a shop without records.
    if (!tool.m_database->hasDataFiles()) {
        if (source->onServer())
            err << "ostrevan-data: " << source->server.describe() << " (named in " << source->origin
                << ") holds no Ostrevan data yet\n";
        else
            err << "ostrevan-data: no Ostrevan data in " << QDir::toNativeSeparators(folder)
                << "; use --dir\n";
        return UsageError;
    }
    int status = Done;
    if (command == QLatin1StringView("files")) {
        if (!words.isEmpty())
            return usageError(QStringLiteral("files takes no arguments"));
        status = tool.listFiles();
    } else if (command == QLatin1StringView("export")) {
        ExportOptions options;
        QStringList labels;
        // For example, "export Cst --xlsx out.xlsx" gives labels [Cst] and workbook out.xlsx. A
        // --xlsx at the end, or one followed by "-", is refused, because a workbook is not written
        // to standard output.
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (words[i] == QLatin1StringView("--bom"))
                options.bom = true;
            else if (words[i] != QLatin1StringView("--xlsx"))
                labels.append(words[i]);
            else if (i + 1 < words.size() && words[i + 1] != QLatin1StringView("-"))
                options.workbook = words[++i];
            else
                return usageError(QStringLiteral("--xlsx needs the name of the workbook to write"));
        }
        if (labels.size() != 1)
            return usageError(QStringLiteral("export takes one LABEL"));
        if (options.bom && !options.workbook.isEmpty())
            return usageError(QStringLiteral("--bom is for CSV; a workbook needs none"));
        status = tool.exportFile(labels[0], options);
    } else if (command == QLatin1StringView("import")) {
        if (words.size() != 2)
            return usageError(QStringLiteral("import takes a LABEL and a FILE"));
        status = tool.importFile(words[0], words[1], dryRun);
    } else if (command == QLatin1StringView("set")) {
        // For example, words Cst No=5 --to Name=X give to = 2, the key values [No=5] and the new
        // values [Name=X]. A to below 2 (including -1 when --to is missing) leaves no label or no
        // key value. A to at the last position leaves nothing to set.
        const qsizetype to = words.indexOf(QStringLiteral("--to"));
        if (words.size() < 2 || to < 2 || to == words.size() - 1)
            return usageError(QStringLiteral("set takes a LABEL, KEY=VALUE, --to and FIELD=VALUE"));
        status = tool.change(words[0], words.mid(1, to - 1), words.mid(to + 1));
    } else if (command == QLatin1StringView("delete")) {
        if (words.size() < 2)
            return usageError(QStringLiteral("delete takes a LABEL and KEY=VALUE"));
        status = tool.remove(words[0], words.mid(1));
    } else if (command == QLatin1StringView("check")) {
        // check, build and pack take any number of labels; per the usage text, none means every
        // file.
        status = tool.check(words);
    } else if (command == QLatin1StringView("build")) {
        status = tool.build(words);
    } else if (command == QLatin1StringView("pack")) {
        status = tool.pack(words);
    } else if (command == QLatin1StringView("repair")) {
        if (words.size() != 1)
            return usageError(QStringLiteral("repair takes one LABEL"));
        status = tool.repair(words[0]);
    } else if (command == QLatin1StringView("backup")) {
        if (words.size() != 1)
            return usageError(QStringLiteral("backup takes the FOLDER to write into"));
        status = tool.backup(words[0]);
    } else if (command == QLatin1StringView("reset-admin")) {
        if (words.size() != 1)
            return usageError(QStringLiteral("reset-admin takes one LOGIN"));
        status = tool.resetAdmin(words[0]);
    } else {
        return usageError(QStringLiteral("unknown command %1").arg(quoted(command)));
    }
    // Every command method that returns UsageError has its message already printed; the usage text
    // is added after it here.
    if (status == UsageError)
        err << '\n' << usage();
    return status;
}

// Looks up the label through the registry. It returns null after printing why for an unknown label
// or for a Text store, and the callers turn null into UsageError.
const FileDecl *DataTool::keyedFile(const QString &label)
{
    const FileDecl *decl = Registry::instance().byLabel(label);
    if (!decl) {
        m_err << "ostrevan-data: no file is labelled " << quoted(label)
              << " (the command files lists them)\n";
        return nullptr;
    }
    if (decl->kind == StoreKind::Text) {
        m_err << "ostrevan-data: " << decl->label
              << " is a text file named when it is used; it has no records to work on here\n";
        return nullptr;
    }
    return decl;
}

// Resolves a header or argument name such as "Cst:No", "No", "Qty[2]" or a memo name into a field
// and element, or a memo. On failure, unknown holds the message. name keeps the untrimmed text for
// messages.
DataTool::Column DataTool::column(const FileDecl &decl, QStringView name) const
{
    Column c;
    c.name = name.toString();
    QStringView base = name.trimmed();
    int index = 0;
    // For "Qty[2]", open is 3 and mid(4, 6 - 3 - 2) reads "2". A bracket at position 0 ("[2]") or
    // a non-number leaves ok false.
    if (base.endsWith(u']')) {
        const qsizetype open = base.lastIndexOf(u'[');
        bool ok = false;
        if (open > 0)
            index = base.mid(open + 1, base.size() - open - 2).toInt(&ok);
        // Element numbers below 1 are refused here; numbers above the field's count are caught
        // further down, once the field is known.
        if (!ok || index < 1) {
            c.unknown = QStringLiteral("has no valid element number");
            return c;
        }
        base = base.left(open);
    }
    // fieldIndex() is given the name without its bracket, so "Qty[2]" is looked up as "Qty".
    const int field = decl.fieldIndex(base);
    if (field >= 0) {
        const FieldDecl &f = decl.fields[field];
        // The checks run in order: a group, an array named without an element, an element on a
        // plain field, then an element past the end. Only a name that passes all four gets a
        // field.
        if (f.kind == FieldKind::Group)
            c.unknown = QStringLiteral("is a group of %1; its fields are columns of their own")
                            .arg(decl.label);
        else if (f.count > 1 && index == 0)
            c.unknown = QStringLiteral("is an array: its elements are %1[1] to %1[%2]")
                            .arg(decl.fieldName(field))
                            .arg(f.count);
        else if (f.count == 1 && index > 0)
            c.unknown = QStringLiteral("is not an array");
        else if (index > f.count)
            c.unknown = QStringLiteral("has elements 1 to %1").arg(f.count);
        else {
            c.field = field;
            // The 1-based element becomes 0-based; a plain field uses element 0.
            c.element = index > 0 ? index - 1 : 0;
        }
        return c;
    }
    // Memos have no elements, so a bracketed name that is not a field goes straight to the
    // refusal. Otherwise memos match either the full prefixed name or the bare name, ignoring
    // letter case.
    if (index == 0) {
        for (int m = 0; m < decl.memos.size(); ++m) {
            if (base.compare(memoName(decl, m), Qt::CaseInsensitive) == 0 ||
                base.compare(QLatin1StringView(decl.memos[m].name), Qt::CaseInsensitive) == 0) {
                c.memo = m;
                return c;
            }
        }
    }
    c.unknown = QStringLiteral("is no field of %1 (whose fields are named %2:NAME)")
                    .arg(decl.label, decl.prefix);
    return c;
}

// Writes one value into the record buffer of the file's FileManager. It returns the refusal text
// with the column name and quoted value, or empty when the value was taken.
QString DataTool::setColumn(const FileDecl &decl, const Column &c, QStringView value)
{
    FileManager &f = m_ctx->file(decl.id);
    if (c.memo >= 0) {
        // A memo is checked first and stored only when accepted, so a refused value leaves the
        // memo as it was.
        if (const FieldParse checked = checkMemo(decl.memos[c.memo], value); !checked)
            return QStringLiteral("%1 %2 %3").arg(c.name, quoted(value), checked.refusal);
        f.memo(c.memo) = value.toString();
        return {};
    }
    // parseField parses the value and writes it into f.record() at the column's element; on
    // refusal it gives the reason in refusal.
    const FieldParse parsed = parseField(decl, c.field, value, f.record(), c.element);
    if (!parsed)
        return QStringLiteral("%1 %2 %3").arg(c.name, quoted(value), parsed.refusal);
    return {};
}

// Splits each argument at its first '=', so "Name=a=b" sets Name to "a=b". It stops at the first
// bad argument with a message, and out may already hold the arguments before it.
bool DataTool::parseAssignments(const FileDecl &decl, const QStringList &assignments,
                                Assignments *out)
{
    for (const QString &a : assignments) {
        const qsizetype eq = a.indexOf(u'=');
        // An eq of -1 means there is no '='; 0 means the name is empty. Both are refused.
        if (eq <= 0) {
            m_err << "ostrevan-data: " << quoted(a) << " is not FIELD=VALUE\n";
            return false;
        }
        const Column c = column(decl, QStringView(a).left(eq));
        if (!c.known()) {
            m_err << "ostrevan-data: " << c.name << ' ' << c.unknown << '\n';
            return false;
        }
        out->append({c, a.mid(eq + 1)});
    }
    return true;
}

int DataTool::namedRecord(const FileDecl &decl, const QStringList &keyValues, int *key,
                          Assignments *values)
{
    *key = namingKey(decl);
    if (*key < 0) {
        m_err << "ostrevan-data: " << decl.label
              << " has no unique key, so no record of it can be named\n";
        return UsageError;
    }
    const KeyDecl &k = decl.keys[*key];
    if (!parseAssignments(decl, keyValues, values))
        return UsageError;
    QList<int> given;
    // Collects the distinct key fields that were given. Memos and non-key fields are left out, so
    // they make the counts below differ.
    for (const auto &[c, v] : *values)
        if (c.field >= 0 && k.components.contains(c.field) && !given.contains(c.field))
            given.append(c.field);
    // Both counts must match: every argument names a key field with none repeated, and every key
    // component is given. For a key of No and Date, "No=5" alone (1 against 2) is refused, and so
    // is "No=5 No=6" (given 1, values 2).
    if (given.size() != values->size() || given.size() != k.components.size()) {
        QStringList components;
        for (int c : k.components)
            components.append(decl.fieldName(c) + QStringLiteral("=VALUE"));
        m_err << "ostrevan-data: a record of " << decl.label << " is named by its key " << k.name
              << ": give " << components.join(u' ') << '\n';
        return UsageError;
    }
    return Done;
}

bool DataTool::refusedAlias(const FileDecl &decl)
{
    // A file's own label passes; only aliases are refused, with a pointer to the file they stand
    // for.
    if (!decl.isAlias)
        return false;
    // An alias carries none of its file's relations, so a change or delete through it would
    // skip the rules that keep child records with their parent.
    const QString &file = Registry::instance().file(decl.aliasOf).label;
    m_err << "ostrevan-data: " << decl.label << " is an alias of " << file
          << " and does not apply its relations; use " << file
          << " to change or delete its records\n";
    return true;
}

// Returns a message when a change has left a field blank that an auto-number key or a relation's
// parent side depends on; otherwise it returns empty. It reads the value already written into the
// record buffer by setColumn().
QString DataTool::heldKeyLeftBlank(const FileDecl &decl, const Column &c)
{
    // Memo columns have a field of -1 and are never key fields here.
    if (c.field < 0)
        return {};
    const FileManager &f = m_ctx->file(decl.id);
    // A non-blank value needs no check, whatever field it is.
    if (!f.codec().value(f.record(), c.field).isBlank())
        return {};
    QStringList holders;
    // autoNumber counts key components from 1, so the component at autoNumber - 1 is the
    // auto-numbered field.
    if (const int k = decl.autoNumberKey();
        k >= 0 && decl.keys[k].components[decl.keys[k].autoNumber - 1] == c.field)
        holders.append(QStringLiteral("%1 numbers its records by it").arg(decl.label));
    QStringList children;
    // Every relation whose parent side is this field adds its child file's label once, even when
    // several relations link from the same child.
    for (const RelationDecl &r : Registry::instance().relations()) {
        const QString &child = Registry::instance().storageFile(r.child).label;
        if (r.parent == decl.id && r.parentField == c.field && !children.contains(child))
            children.append(child);
    }
    if (!children.isEmpty())
        holders.append(QStringLiteral("the records of %1 link to it")
                           .arg(children.join(QStringLiteral(", "))));
    if (holders.isEmpty())
        return {};
    // For example: "No may not be blank: Cst numbers its records by it and the records of Ord link
    // to it".
    return QStringLiteral("%1 may not be blank: %2")
        .arg(c.name, holders.join(QStringLiteral(" and ")));
}

// Clears the record buffer, writes the key values into it, and fetches by the given key. On Done,
// the buffer holds the found record, ready for the caller to change or delete.
int DataTool::findRecord(const FileDecl &decl, int key, const Assignments &values)
{
    FileManager &f = m_ctx->file(decl.id);
    // Clearing first keeps fields left over from an earlier use of the buffer out of the key
    // lookup.
    f.codec().clear(f.record());
    for (const auto &[c, v] : values) {
        if (const QString refusal = setColumn(decl, c, v); !refusal.isEmpty()) {
            m_err << "ostrevan-data: " << refusal << '\n';
            return Refused;
        }
    }
    const Result found = f.fetch(key);
    // A missing record is reported with the key values as typed. Any other failed fetch returns
    // Refused without a message here.
    if (found.code() == Result::Code::NotFound) {
        QStringList named;
        for (const auto &[c, v] : values)
            named.append(c.name + u'=' + v);
        m_err << "ostrevan-data: " << decl.label << " has no record with " << named.join(u' ')
              << '\n';
        return Refused;
    }
    return found ? Done : Refused;
}

// Prints an aligned table with one line per declared file, including aliases and text files, under
// a header line. A file whose count cannot be read shows "?" and makes the status Refused, but the
// rest of the list is still printed.
int DataTool::listFiles()
{
    struct Line
    {
        QString label, storage, count, note;
    };
    QList<Line> lines{
        {QStringLiteral("File"), QStringLiteral("Storage"), QStringLiteral("Records"), {}}};
    const Registry &registry = Registry::instance();
    StorageFolder &storage = m_database->storage();
    int status = Done;
    // FileId values run from 0 to FileCount - 1, so every declared file gets a line.
    for (int i = 0; i < FileCount; ++i) {
        const FileDecl &decl = registry.file(FileId(i));
        Line line{decl.label, {}, {}, {}};
        if (decl.isAlias)
            line.note = QStringLiteral("alias of ") + registry.file(decl.aliasOf).label;
        // A text store has no fixed storage name, so it shows placeholders and is never opened.
        if (decl.kind == StoreKind::Text) {
            line.storage = QStringLiteral("(named when used)");
            line.count = QStringLiteral("-");
            lines.append(line);
            continue;
        }
        FileManager &f = m_ctx->file(decl.id);
        line.storage = f.storageFileName();
        // Counting must not create a missing file, nor repair a damaged one.
        if (!storage.exists(line.storage)) {
            line.count = QStringLiteral("0");
        } else if (!f.open(false)) {
            line.count = QStringLiteral("?");
            status = Refused;
        } else {
            // The file is closed before its status is checked, so it is closed on both paths.
            qint64 rows = 0;
            const StoreStatus st = f.table()->count(&rows);
            f.close();
            if (st.ok()) {
                line.count = QString::number(rows);
            } else {
                m_err << decl.label << ": " << st.text << '\n';
                line.count = QStringLiteral("?");
                status = Refused;
            }
        }
        lines.append(line);
    }
    // The widths include the header line, so the titles line up with the columns. Counts are
    // right-justified to align their digits.
    qsizetype labelWidth = 0, storageWidth = 0, countWidth = 0;
    for (const Line &l : lines) {
        labelWidth = std::max(labelWidth, l.label.size());
        storageWidth = std::max(storageWidth, l.storage.size());
        countWidth = std::max(countWidth, l.count.size());
    }
    for (const Line &l : lines) {
        QString text = l.label.leftJustified(labelWidth) + QStringLiteral("  ") +
                       l.storage.leftJustified(storageWidth) + QStringLiteral("  ") +
                       l.count.rightJustified(countWidth);
        if (!l.note.isEmpty())
            text += QStringLiteral("  ") + l.note;
        m_out << text << '\n';
    }
    return status;
}

// Writes the file's records to a workbook at path. The record count is taken first because begin()
// needs it.
int DataTool::exportWorkbook(const FileDecl &decl, const QString &path)
{
    FileManager &f = m_ctx->file(decl.id);
    // A file that does not exist yet has no records; exporting must not create it.
    const bool exists = m_database->storage().exists(f.storageFileName());
    qint64 count = 0;
    if (exists) {
        if (!f.open(false))
            return Refused;
        if (const StoreStatus st = f.table()->count(&count); !st.ok()) {
            m_err << decl.label << ": " << st.text << '\n';
            f.close();
            return Refused;
        }
    }
    QString error;
    std::unique_ptr<XlsxExport> book;
    bool written = false;
    // The first attempt writes without ZIP64. The second runs only when that attempt failed and
    // the book reports that it needs ZIP64, and it builds a new XlsxExport that writes the whole
    // workbook again.
    for (const bool zip64 : {false, true}) {
        book = std::make_unique<XlsxExport>(decl, path, zip64);
        written = book->begin(columnNames(decl), count, &error);
        if (exists) {
            // Each attempt starts the walk again from the first record in primary-key order.
            f.setStart(decl.primaryKey());
            while (written) {
                const Result r = f.next();
                if (!r) {
                    // Reaching the end of the file counts as success; any other failed read ends
                    // the attempt as not written.
                    written = r.code() == Result::Code::EndOfFile;
                    break;
                }
                written = book->addRecord(f.record(), f.memos(), &error);
            }
        }
        if (written)
            written = book->finish(&error);
        // The loop stops on success, or on a failure that ZIP64 would not cure.
        if (written || !book->needsZip64())
            break;
    }
    // The file stays open across both attempts and is closed once, only when it was opened.
    if (exists)
        f.close();
    if (!written) {
        // An export error's own text is preferred; a generic message naming the path is used only
        // when none was given.
        m_err << "ostrevan-data: "
              << (error.isEmpty() ? QStringLiteral("the workbook %1 was not written").arg(path)
                                  : error + QStringLiteral("; nothing was written"))
              << '\n';
        return Refused;
    }
    // Reports the count the book actually wrote, which may differ from the count taken before
    // writing.
    m_out << decl.label << ": " << book->records()
          << (book->records() == 1 ? " record" : " records") << " written to " << path << '\n';
    return Done;
}

// Writes CSV to m_out: the header line always, then one row per record in primary-key order. The
// BOM flag also selects the spreadsheet form of the values.
int DataTool::exportFile(const QString &label, const ExportOptions &options)
{
    const FileDecl *decl = keyedFile(label);
    if (!decl)
        return UsageError;
    if (!options.workbook.isEmpty())
        return exportWorkbook(*decl, options.workbook);
    FileManager &f = m_ctx->file(decl->id);
    // U+FEFF is written as one character; the stream's encoding turns it into the byte-order mark.
    if (options.bom)
        m_out << QChar(0xFEFF);
    m_out << csv::formatRow(columnNames(*decl)) << LineEnd;
    // A file that does not exist yet has no records; exporting must not create it.
    if (!m_database->storage().exists(f.storageFileName()))
        return Done;
    // When open fails, the header has already gone out.
    if (!f.open(false))
        return Refused;
    f.setStart(decl->primaryKey());
    for (;;) {
        const Result r = f.next();
        // A failed read closes the file. The end of the file is Done, and any other failure is
        // Refused after the rows already written.
        if (!r) {
            f.close();
            return r.code() == Result::Code::EndOfFile ? Done : Refused;
        }
        m_out << csv::formatRow(rowValues(*decl, f, options.bom)) << LineEnd;
    }
}

// Every key and new value is parsed before the relations are opened. A name or syntax error
// therefore returns UsageError with nothing opened.
int DataTool::change(const QString &label, const QStringList &keyValues,
                     const QStringList &newValues)
{
    const FileDecl *decl = keyedFile(label);
    if (!decl)
        return UsageError;
    if (refusedAlias(*decl))
        return Refused;
    int key = -1;
    Assignments named;
    Assignments changes;
    if (int status = namedRecord(*decl, keyValues, &key, &named); status != Done)
        return status;
    if (!parseAssignments(*decl, newValues, &changes))
        return UsageError;
    RelationManager &relations = m_ctx->relations(decl->id);
    if (!relations.open())
        return Refused;
    FileManager &f = m_ctx->file(decl->id);
    // The record must be found before the new values are written over the key values in the
    // buffer.
    int status = findRecord(*decl, key, named);
    if (status == Done) {
        QStringList problems;
        // Every new value is tried, so all the problems are reported together. The blank-key check
        // runs only for a value that was taken.
        for (const auto &[c, v] : changes)
            if (const QString refusal = setColumn(*decl, c, v); !refusal.isEmpty())
                problems.append(refusal);
            else if (const QString held = heldKeyLeftBlank(*decl, c); !held.isEmpty())
                problems.append(held);
        if (!problems.isEmpty()) {
            m_err << "ostrevan-data: " << problems.join(QStringLiteral("; "))
                  << "; nothing was changed\n";
            status = Refused;
        } else {
            // Taken before update(), so warnOfKeptChildren() can compare the old linking values
            // with the changed ones.
            const QByteArray before = f.originalRecord();
            if (!relations.update()) {
                status = Refused;
            } else {
                m_out << decl->label << ": record " << keyValues.join(u' ') << " changed\n";
                // Warnings come only after a successful update and only go to the error stream;
                // they do not change the status.
                warnOfKeptChildren(*decl, before);
            }
        }
    }
    // Reached on every path after a successful open, including a missing record and a refused
    // value.
    relations.close();
    return status;
}

// Warns about child records that still hold the old value of a changed parent field, for relations
// whose onUpdate is None. Such relations leave children untouched, so these children now point at
// a value the parent no longer has.
void DataTool::warnOfKeptChildren(const FileDecl &decl, const QByteArray &oldRecord)
{
    const Registry &reg = Registry::instance();
    const FileManager &f = m_ctx->file(decl.id);
    const auto *before = reinterpret_cast<const unsigned char *>(oldRecord.constData());
    QStringList counted; // storage name and link field of each child told about
    for (const RelationDecl &r : reg.relations()) {
        if (r.parent != decl.id || r.onUpdate != RefMode::None)
            continue;
        const RecordCodec &cc = m_database->codec(r.child);
        // Both the old and new parent values are converted to the child column's type, so the
        // comparison and the search use the child's form of the value.
        const StoreValue oldValue =
            cc.converted(r.childField, f.codec().value(before, r.parentField));
        const StoreValue newValue =
            cc.converted(r.childField, f.codec().value(f.record(), r.parentField));
        // An unchanged value, compared on type, integer, real and text, needs no warning.
        if (oldValue.type == newValue.type && oldValue.integer == newValue.integer &&
            oldValue.real == newValue.real && oldValue.text == newValue.text)
            continue;
        const FileDecl &child = reg.storageFile(r.child);
        // For example, a child field 3 gives the storage file name followed by "/3". Each such
        // pair is counted once, even when several relations lead to it.
        const QString what = child.storageFileName() + u'/' + QString::number(r.childField);
        FileManager &cf = m_ctx->file(r.child);
        // A child whose table is not open is skipped, with no warning.
        if (counted.contains(what) || !cf.table())
            continue;
        counted.append(what);
        qint64 kept = 0;
        // Counts every child row whose key holds the old value; the callback returns true to go on
        // to the next match.
        cf.table()->findEqual(r.childKey, {oldValue}, 0, 0, [&](const RowReader &, qint64, qint64) {
            ++kept;
            return true;
        });
        if (kept == 0)
            continue;
        // A text value is shown as its text, anything else as its integer, trimmed of padding
        // spaces.
        const QString old = QString::fromUtf8(oldValue.type == ColumnType::Text
                                                  ? oldValue.text
                                                  : QByteArray::number(oldValue.integer))
                                .trimmed();
        m_err << "ostrevan-data: warning: " << kept << (kept == 1 ? " record" : " records")
              << " of " << child.label << " still " << (kept == 1 ? "holds" : "hold") << ' '
              << child.fieldName(r.childField) << ' ' << quoted(old) << ": the relation from "
              << decl.label << " leaves them as they are when " << decl.fieldName(r.parentField)
              << " changes\n";
    }
}

// Follows the same order as change(): the key is parsed, the relations opened, the record found,
// then the relation manager deletes it. The relations are closed whether or not the record was
// found.
int DataTool::remove(const QString &label, const QStringList &keyValues)
{
    const FileDecl *decl = keyedFile(label);
    if (!decl)
        return UsageError;
    if (refusedAlias(*decl))
        return Refused;
    int key = -1;
    Assignments named;
    if (int status = namedRecord(*decl, keyValues, &key, &named); status != Done)
        return status;
    RelationManager &relations = m_ctx->relations(decl->id);
    if (!relations.open())
        return Refused;
    int status = findRecord(*decl, key, named);
    if (status == Done) {
        // On a failed remove the status is Refused with no message here, and the relations are
        // still closed below.
        if (relations.remove(false))
            m_out << decl->label << ": record " << keyValues.join(u' ') << " deleted\n";
        else
            status = Refused;
    }
    relations.close();
    return status;
}
