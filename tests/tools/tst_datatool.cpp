// The administrator's command-line tool, run as a process on a fresh working folder per test;
// the folder is filled and checked through the data layer between runs.

// The tables below are mostly string literals; they read better without a macro around each.
#undef QT_NO_CAST_FROM_ASCII

#include "context.h"
#include "csv.h"
#include "database.h"
#include "filemanager.h"
#include "insertrecord.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "purchasefiles.h"
#include "registry.h"
#include "securitystore.h"
#include "sidefiles.h"
#include "workorderfiles.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <functional>

#include <sys/resource.h>

namespace {

// The outcome of one run of the tool: exit status, both output streams as text, and standard
// output's raw bytes for the tests that look at a byte-order mark.
struct Run
{
    // Stays -1 when the tool never started, when it was killed after the time limit, or when it
    // ended by a crash or a signal; otherwise it holds the exit code.
    int status = -1;
    QString out;
    QString err;
    QByteArray outBytes; ///< the output as written, which out reads without a byte-order mark
};

// Starts the tool in the given working folder with the given arguments, writes input to its
// standard input and closes it, then waits up to a minute. inChild, when given, is set as the
// child process modifier, so on Unix it runs in the child between fork and exec; the file-size
// test uses it to set a limit that only the tool feels. A tool that does not start gives a default
// Run, with status -1 and empty outputs.
Run runTool(const QString &workingFolder, const QStringList &args, const QByteArray &input = {},
            const std::function<void()> &inChild = {})
{
    QProcess p;
    // An empty std::function installs no modifier, so ordinary runs start the tool unchanged.
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.setWorkingDirectory(workingFolder);
    p.start(QStringLiteral(OSTREVAN_DATA_TOOL), args);
    if (!p.waitForStarted())
        return {};
    // The input goes in before the channel closes. A tool reading "-" then sees the end of input
    // after the last byte, instead of waiting until the time limit kills it.
    p.write(input);
    p.closeWriteChannel();
    // A run that takes over 60 seconds is killed. Its exit status is then not NormalExit, so
    // status below becomes -1 and the test's comparison of status fails.
    if (!p.waitForFinished(60000))
        p.kill();
    Run r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Standard output is read once into outBytes, and out is decoded from those same bytes, so
    // both fields describe the same output.
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

/// A fresh working folder: the tool runs on it, and the data layer opens it between runs (and
/// closes it again, so that the tool never meets a store held open by the test).
class Folder
{
public:
    /// The folder starts with one data file, as a folder the program has used does.
    Folder()
    {
        // Opening and closing the Company file leaves COMPANY.tps in the folder. untouched() and
        // several tests compare the folder's listing against that one file, and the tool's no-data
        // check (see noData) finds data here.
        data([](Context &ctx) {
            if (ctx.file<Company>().open())
                ctx.file<Company>().close();
        });
    }

    // The temporary folder's path. It exists for as long as the Folder, and the folder is removed
    // with everything in it when the Folder is destroyed.
    QString path() const { return m_dir.path(); }
    /// True while the folder holds only the data file it started with.
    bool untouched() const
    {
        // The hidden side files through which stations see each other's use of a file are no
        // data.
        QStringList entries =
            QDir(path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Hidden files ending in ".lck" are left out of the comparison. Anything else, such as a
        // journal, a workbook or a newly created store, makes the folder count as touched.
        entries.removeIf([](const QString &n) { return n.endsWith(QLatin1String(".lck")); });
        // The comparison is exact, so a second data file or any stray file makes this false. That
        // is how export_header and usageErrors catch a command that created something.
        return entries == QStringList{QStringLiteral("COMPANY.tps")};
    }

    // Runs the tool with "--dir PATH" in front of args, and with the folder also as its working
    // directory. The two prepends go in reverse order: {"export", "Customer"} becomes {"--dir",
    // PATH, "export", "Customer"}.
    Run run(QStringList args, const QByteArray &input = {},
            const std::function<void()> &inChild = {}) const
    {
        args.prepend(path());
        args.prepend(QStringLiteral("--dir"));
        return runTool(path(), args, input, inChild);
    }

    // Builds a Database, a capturing message sink and a Context over the folder, and hands the
    // context to work. All three are locals, so they last only for this call and nothing stays
    // open into the next run of the tool. The database is built from the folder path directly, so
    // this class keeps its data in the folder's own files.
    template <typename Work> void data(Work &&work) const
    {
        Database db(path());
        CapturingMessageSink sink;
        Context ctx(db, sink);
        work(ctx);
    }

    // Writes bytes to name in the folder and returns the file's full path, ready to pass to the
    // tool as an argument. Opening WriteOnly truncates a file that is already there, so a test can
    // write in.csv again with new content.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(QDir(path()).filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return f.fileName();
    }

    /// The values of \p columns in each exported record of \p label, joined by commas.
    QStringList exported(const QString &label, const QStringList &columns) const
    {
        // Goes through the tool's own export rather than the data layer. The values compared are
        // then the text an administrator would see.
        const Run r = run({QStringLiteral("export"), label});
        QList<csv::Row> rows;
        QString error;
        // A non-zero status, any text on standard error, a CSV parse failure or an output with no
        // rows at all each turn into a one-line list starting "export failed:". A QCOMPARE against
        // the expected rows then prints the reason instead of an empty list.
        if (r.status != 0 || !r.err.isEmpty() || !csv::parse(r.out, &rows, &error) ||
            rows.isEmpty())
            return {QStringLiteral("export failed: ") + r.err + error};
        // Maps each wanted column to its position in the header row. With the header
        // "Cst:No,Cst:FName,Cst:CATAGORY,Cst:LName,...", the columns {"Cst:No", "Cst:LName"} give
        // the positions {0, 3}.
        QList<qsizetype> picked;
        for (const QString &c : columns)
            picked.append(rows[0].values.indexOf(c));
        // Any column not in the header returns a single line listing the whole header, so a
        // misspelt column in a test's table shows what the export actually offers.
        if (picked.contains(-1))
            return {QStringLiteral("no such column among ") + rows[0].values.join(u',')};
        QStringList lines;
        // Starts at 1 to skip the header row. With the positions {0, 3}, a record "1,,,Adams,..."
        // becomes "1,Adams", and a blank value keeps its place, as in "Bo Day,,FL".
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QStringList values;
            for (qsizetype c : picked)
                values.append(rows[i].values.value(c));
            lines.append(values.join(u','));
        }
        return lines;
    }

    /// The bytes of every record of \p label in primary key order, each with its memos.
    QList<QByteArray> stored(const QString &label) const
    {
        // Each entry is one record's bytes as stored, so roundTrip can compare two folders below
        // anything the export might smooth over.
        QList<QByteArray> records;
        data([&](Context &ctx) {
            // Resolves the label through the registry, so an alias or a label in another letter
            // case reaches the same file declaration as the tool would.
            const FileDecl &decl = *Registry::instance().byLabel(label);
            FileManager &f = ctx.file(decl.id);
            // A file that cannot be opened, for example one that was never created, yields an
            // empty list rather than a failure.
            if (!f.open())
                return;
            // Walks the primary key. Source and target then give their records in the same order
            // even when their storage order differs.
            f.setStart(decl.primaryKey());
            while (f.next()) {
                // Copies exactly recordBytes bytes of the record buffer, so every field takes part
                // in the comparison, including ones the export has no column for.
                QByteArray r(reinterpret_cast<const char *>(f.record()), decl.recordBytes);
                // Each memo is appended after a NUL byte. A record with the notes "ab" and a blank
                // statement message then differs from one with the notes "a" and the message "b".
                for (const QString &memo : f.memos())
                    r += '\0' + memo.toUtf8();
                records.append(r);
            }
            f.close();
        });
        return records;
    }

private:
    QTemporaryDir m_dir;
};

/// \p get of every record of \p R in the order of key \p key (-1: storage order).
template <typename R, typename Get> QStringList records(Context &ctx, int key, Get get)
{
    // One string per record, made by get. A caller compares the whole list at once, so the order
    // and the count are checked too.
    QStringList values;
    FileManager &f = ctx.file<R>();
    // Returns a marker line instead of an empty list, so a file that would not open cannot pass
    // for a file with no records.
    if (!f.open())
        return {QStringLiteral("cannot open")};
    // key is the index of a key of R; -1 walks storage order, as the tests that have no key to
    // sort by use.
    f.setStart(key);
    // get receives the record buffer and the file manager, so it can read memos with f.memo() as
    // well as fields.
    while (f.next())
        values.append(get(ctx.buffer<R>(), f));
    f.close();
    return values;
}

// Every customer gets the City "Lakeland". The refused-change tests rely on that when they expect
// "1|Lakeland|" to come back unchanged.
bool addCustomer(Context &ctx, qint32 no, const QString &lastName = {})
{
    // insertRecord reports success as a bool, which the tests wrap in QVERIFY so that a failed
    // insert stops the test where it happened.
    return insertRecord<Customer>(ctx, [&](Customer &c, FileManager &) {
        c.No = no;
        c.LName = lastName;
        c.City = QStringLiteral("Lakeland");
    });
}

// Only the customer number is set and the invoice number is left to the file. The tests then count
// on invoices being numbered 1, 2, ... in the order they are added: import's table treats the
// first one as invoice 1.
bool addInvoice(Context &ctx, qint32 customer)
{
    // With the customer 0, the invoice names no customer; import uses it that way, only to have
    // invoice 1 on file.
    return insertRecord<Invoice>(ctx, [&](Invoice &i, FileManager &) { i.CstNo = customer; });
}

// Builds a numbered message the way the program itself does and joins its title and text with ":
// ". The tests then compare the tool's refusal against the program's own wording rather than a
// copy of it. Number 15 is used for duplicate keys and 33 for a delete held back by a child file.
QString expectedMessage(int number, const QString &file, const QString &key = {})
{
    const Message m = numberedMessage(number, {file, key, {}});
    // The key is passed through, so message 15 names the key that was duplicated, as in "Customer
    // Number Key".
    return m.title + QStringLiteral(": ") + m.text;
}

// Turns a stored whole number into text for lists compared with QCOMPARE; 10 becomes "10".
QString stored(qint32 v)
{
    return QString::number(v);
}

/// A workbook as a spreadsheet reads it, taken apart with the system's unzip: the sheet's name,
/// its frozen rows, its cells with their types and number formats, its column widths.
struct Workbook
{
    // One cell with the style it was given: what the test compares against what the shop typed.
    struct Cell
    {
        QString type;   ///< the cell's t attribute: "inlineStr", "s", "str", or empty for a number
        QString value;  ///< the text of a string cell, else the <v> value
        QString numFmt; ///< the format code of the cell's style ("General" when none)
        bool bold = false;
        bool wrap = false;
        bool formula = false;
    };
    // Empty when the workbook was read. Otherwise it holds the last failure, and the other fields
    // may be partly filled.
    QString error;
    QString sheetName;
    // Empty when the sheet has no frozen pane. xlsx_cells expects "1", the header row alone.
    QString frozenRows;         ///< ySplit of a frozen pane
    QHash<QString, Cell> cells; ///< by reference, "B2"
    // Filled from the <col> elements in the order they appear, and read by width() by position.
    // The index of a column's width is therefore its place among the <col> elements.
    QList<double> widths;       ///< of the columns, in order

    // Extracts one member of the zip archive with "unzip -p", which writes the member to standard
    // output. It waits up to a minute. An exit code other than zero or an empty output sets error
    // and names both the member and the file.
    static QByteArray member(const QString &path, const char *name, QString *error)
    {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), path, QString::fromLatin1(name)});
        if (!unzip.waitForStarted()) {
            *error = QStringLiteral("unzip is missing (scripts/deps.sh installs it)");
            return {};
        }
        // No check of the wait's result here: a member that never arrives shows up as empty output
        // below.
        unzip.waitForFinished(60000);
        const QByteArray xml = unzip.readAllStandardOutput();
        // An empty output counts as a failure even when unzip succeeds, since each of the three
        // members read holds XML.
        if (unzip.exitCode() != 0 || xml.isEmpty())
            *error = QStringLiteral("unzip found no %1 in %2").arg(QString::fromLatin1(name), path);
        return xml;
    }

    // Reads the workbook in three passes: the sheet's name from xl/workbook.xml, the cell styles
    // from xl/styles.xml, then the cells of the first sheet, each cell taking the style its "s"
    // attribute points to.
    static Workbook read(const QString &path)
    {
        Workbook book;
        // All three members are read before error is looked at. The same error field is passed
        // each time, so when several are missing the message is the last one's.
        const QByteArray workbookXml = member(path, "xl/workbook.xml", &book.error);
        const QByteArray styles = member(path, "xl/styles.xml", &book.error);
        const QByteArray sheet = member(path, "xl/worksheets/sheet1.xml", &book.error);
        if (!book.error.isEmpty())
            return book;
        // Keeps the name of the last <sheet> element found. The exports under test write a single
        // sheet.
        for (QXmlStreamReader x(workbookXml); !x.atEnd();)
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet")
                book.sheetName = x.attributes().value(QStringLiteral("name")).toString();

        // Built-in format 14 is the spreadsheet's short date; 0 is General.
        QHash<QString, QString> formats{{QStringLiteral("0"), QStringLiteral("General")},
                                        {QStringLiteral("14"), QStringLiteral("m/d/yyyy")}};
        // One entry per <font> element, in order, so an index here is a fontId. A <b> element
        // inside a font marks the font last opened as bold.
        QList<bool> boldFonts;
        // One style per <xf> inside <cellXfs>, in order, so the position in this list is the value
        // a cell's "s" attribute gives.
        QList<Cell> xfs;
        // <xf> elements also appear under <cellStyleXfs>. This flag keeps those out, so that the
        // positions in xfs match the style numbers cells refer to.
        bool inCellXfs = false;
        for (QXmlStreamReader x(styles); !x.atEnd();) {
            const auto token = x.readNext();
            // The end of <cellXfs> is checked before the start-element filter below, which would
            // otherwise skip every end element.
            if (token == QXmlStreamReader::EndElement && x.name() == u"cellXfs")
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = x.attributes();
            if (x.name() == u"numFmt")
                formats.insert(a.value(QStringLiteral("numFmtId")).toString(),
                               a.value(QStringLiteral("formatCode")).toString());
            else if (x.name() == u"font")
                boldFonts.append(false);
            else if (x.name() == u"b" && !boldFonts.isEmpty())
                boldFonts.last() = true;
            else if (x.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && x.name() == u"xf") {
                // A style is stored as a Cell, so a cell that uses it starts as a copy that
                // already has its format and bold flag.
                Cell style;
                // The numFmt elements are read first and added to the built-in formats 0 and 14.
                // An id found in neither gives "?", so a test comparing numFmt shows a format the
                // reader could not resolve.
                style.numFmt = formats.value(a.value(QStringLiteral("numFmtId")).toString(),
                                             QStringLiteral("?"));
                // value() returns false for a fontId past the end of the list, so a style that
                // names an unknown font is read as not bold.
                style.bold = boldFonts.value(a.value(QStringLiteral("fontId")).toInt());
                xfs.append(style);
            } else if (inCellXfs && x.name() == u"alignment" && !xfs.isEmpty())
                xfs.last().wrap = a.value(QStringLiteral("wrapText")) == u"1";
        }

        // The reference of the last <c> seen. The <f>, <v> and <t> elements that follow inside
        // that cell write to it.
        QString reference;
        QXmlStreamReader x(sheet);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = x.attributes();
            // Only a pane whose state is "frozen" counts; a split pane's ySplit is ignored.
            if (x.name() == u"pane" && a.value(QStringLiteral("state")) == u"frozen") {
                book.frozenRows = a.value(QStringLiteral("ySplit")).toString();
            } else if (x.name() == u"col") {
                // A missing or non-numeric width attribute is read as 0.
                book.widths.append(a.value(QStringLiteral("width")).toDouble());
            } else if (x.name() == u"c") {
                reference = a.value(QStringLiteral("r")).toString();
                // A cell without an "s" attribute reads as style 0, the first xf. A style number
                // past the end of the list gives a blank Cell, whose numFmt is empty.
                Cell cell = xfs.value(a.value(QStringLiteral("s")).toInt());
                // Empty for a number cell. The tests use this to tell numbers ("" type) from text
                // ("inlineStr", "str" or "s").
                cell.type = a.value(QStringLiteral("t")).toString();
                // insert replaces any cell already stored under the same reference, so a reference
                // that appears twice keeps the later one.
                book.cells.insert(reference, cell);
            } else if (x.name() == u"f") {
                // operator[] on the hash finds the cell inserted by the <c> element just before.
                book.cells[reference].formula = true;
            } else if (x.name() == u"v" || x.name() == u"t") {
                // Catches both a number cell's <v> and the <t> of an inline string.
                // readElementText returns the text with XML escapes undone, so "&amp;" comes back
                // as "&".
                book.cells[reference].value = x.readElementText();
            }
        }
        // A sheet that is not well-formed XML stops the loop early. The error is then reported,
        // instead of leaving fewer cells as if the sheet had fewer.
        if (x.hasError())
            book.error = QStringLiteral("the sheet is no well-formed XML: ") + x.errorString();
        return book;
    }

    /// The letters of the column headed \p column ("B"), or empty.
    QString letters(const QString &column) const
    {
        // Searches the header row for the cell whose text is the column name. The hash has no
        // order, but a header names each column once.
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // The position of the first digit splits a reference into its letters and its row. For
            // "AB1" the digit is at 2, so the row is "1" and the letters are "AB".
            const qsizetype digit = it.key().indexOf(QRegularExpression(QStringLiteral("[0-9]")));
            // Only cells of row 1, the header, are compared with the column name.
            if (it.key().mid(digit) == u"1" && it.value().value == column)
                return it.key().left(digit);
        }
        // An empty result makes at() look up a reference of digits alone, which no cell has, so an
        // unknown column reads as a blank Cell.
        return {};
    }
    /// The cell of record \p record (from 1) in the column headed \p column.
    Cell at(const QString &column, int record) const
    {
        // The header is row 1, so record 1 is row 2. Calling with record 0 gives the header cell
        // itself, as xlsx_nothingLeftBehind uses.
        return cells.value(letters(column) + QString::number(record + 1));
    }
    double width(const QString &column) const
    {
        // Converts the letters to a 1-based column number, base 26: "B" gives 2, and "AB" gives
        // 1*26+2 = 28, whose width is widths[27].
        int index = 0;
        for (QChar c : letters(column))
            index = index * 26 + (c.unicode() - u'A' + 1);
        // For an unknown column the index stays 0, so value(-1) gives a width of 0.0.
        return widths.value(index - 1);
    }
};

// The name of the storage file behind a label. The backup and restore tests build the lines they
// expect from it instead of spelling file names out.
QString storageName(const QString &label)
{
    return Registry::instance().byLabel(label)->storageFileName();
}

} // namespace

// Each slot runs the tool as a separate process on a folder of its own. A slot with a matching
// _data slot runs once for each row of that table.
class TstDataTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per command that reads or writes data. Each must refuse the same way when the folder
    // holds no data.
    void noData_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("files") << QStringList{"files"};
        QTest::newRow("export") << QStringList{"export", "Customer"};
        QTest::newRow("import") << QStringList{"import", "Customer", "-"};
        QTest::newRow("import --dry-run") << QStringList{"import", "--dry-run", "Customer", "-"};
        QTest::newRow("set") << QStringList{"set", "Customer", "No=1", "--to", "No=2"};
        QTest::newRow("delete") << QStringList{"delete", "Customer", "No=1"};
        QTest::newRow("reset-admin") << QStringList{"reset-admin", "boss"};
    }
    // Guards against a command run in the wrong folder (a forgotten --dir) answering as if
    // the shop had no records, or creating data files there.
    void noData()
    {
        QFETCH(QStringList, args);
        QTemporaryDir empty;
        // Runs without --dir in an empty temporary folder. The rows that import "-" get a CSV on
        // standard input, so a tool that reads before checking the folder would have rows to
        // store.
        const Run r = runTool(empty.path(), args, "Cst:LName\nAdams\n");
        // Status 2, the status of usage errors, rather than 1 for a refused row.
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, QString());
        // The folder is named with the platform's separators, as a user would type it.
        QCOMPARE(r.err, "ostrevan-data: no Ostrevan data in " +
                            QDir::toNativeSeparators(empty.path()) + "; use --dir\n");
        // Checks that nothing at all was created, not only no data file: a lock or journal would
        // count too.
        QVERIFY(QDir(empty.path()).isEmpty());
    }

    // Guards against a listing that leaves files out, loses the registry order, miscounts, or
    // creates the files it only counts.
    void files_listsEveryFileAndCountsWithoutCreating()
    {
        Folder folder;
        // No --dir here: the working folder is the Folder, and the tool has to find the data there
        // by itself.
        Run r = runTool(folder.path(), {QStringLiteral("files")});
        QCOMPARE(r.status, 0);
        // Counting must not create a store for every file it lists; only the file the Folder
        // started with may be there.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"COMPANY.tps"});
        QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // A header line, then one line per file in FileId order. This is why file i's line is
        // lines[i + 1].
        QCOMPARE(lines.size(), FileCount + 1);
        for (int i = 0; i < FileCount; ++i) {
            const FileDecl &decl = Registry::instance().file(FileId(i));
            const QStringList words = lines[i + 1].split(u' ', Qt::SkipEmptyParts);
            QCOMPARE(words.value(0), decl.label);
            // A text store's line ends with "-"; any other file's second word is its storage file
            // name, as the registry gives it.
            if (decl.kind == StoreKind::Text)
                QCOMPARE(words.last(), QStringLiteral("-"));
            else
                QCOMPARE(words.value(1),
                         Registry::instance().storageFile(decl.id).storageFileName());
        }

        // Two customers go in through the data layer, between two runs of the tool.
        folder.data([](Context &ctx) {
            QVERIFY(addCustomer(ctx, 1));
            QVERIFY(addCustomer(ctx, 2));
        });
        // The second listing must count the records just stored, with nothing cached from the
        // first run.
        r = runTool(folder.path(), {QStringLiteral("files")});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // The count is the third word of a file's line.
        const auto countOf = [&](FileId id) {
            return lines[int(id) + 1].split(u' ', Qt::SkipEmptyParts).value(2);
        };
        QCOMPARE(countOf(FileId::Customer), QStringLiteral("2"));
        // CustAlias is an alias over the Customer store, so it counts the same 2 records.
        QCOMPARE(countOf(FileId::CustAlias), QStringLiteral("2"));
        QCOMPARE(countOf(FileId::Invoice), QStringLiteral("0"));
        // A file with no records is listed with 0 and still not created.
        QVERIFY(!QFile::exists(QDir(folder.path()).filePath(QStringLiteral("Invoice.tps"))));
    }

    void export_header_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("header");
        // A file whose fields carry the prefix EXP and have no memos: the header is its fields, in
        // declaration order.
        QTest::newRow("plain fields") << "CustExport"
                                      << "EXP:NO,EXP:FULLNAME,EXP:CATAGORY,EXP:ADDRESS,EXP:CITY,"
                                         "EXP:STATE,EXP:ZIP";
        // Customer's two memos come after all of its fields, with the same prefix.
        QTest::newRow("memos after the fields")
            << "Customer"
            << "Cst:No,Cst:FName,Cst:CATAGORY,Cst:LName,Cst:BName,Cst:Address,Cst:City,Cst:State,"
               "Cst:Zip,Cst:Phone,Cst:Phone2,Cst:Type,Cst:Tax1,Cst:Tax2,Cst:LastDateofActivity,"
               "Cst:NOTES,Cst:STATEMENTMSG";
        // Asking for "custalias" in lower case reaches the alias. Its header uses the alias's own
        // prefix, CUSA.
        QTest::newRow("alias in any letter case, with its prefix")
            << "custalias"
            << "CUSA:No,CUSA:FName,CUSA:CATAGORY,CUSA:LName,CUSA:BName,CUSA:Address,CUSA:City,"
               "CUSA:State,CUSA:Zip,CUSA:Phone,CUSA:Phone2,CUSA:Type,CUSA:Tax1,CUSA:Tax2,"
               "CUSA:LastDateofActivity,CUSA:NOTES,CUSA:STATEMENTMSG";
        // No column names a group of InvItem; only the fields inside it appear.
        QTest::newRow("groups are no columns")
            << "InvItem"
            << "Itm:InvNo,Itm:ROW,Itm:PRDNO,Itm:QUANTITY,Itm:PRICE,Itm:DESCRIPTION,Itm:Extended,"
               "Itm:TAX1,Itm:TAX2,Itm:CSTNO,Itm:DATE,Itm:DO_NOT_TAX_1,Itm:DO_NOT_TAX_2";
        // An array of three elements becomes FROMVALUE[1] to FROMVALUE[3], while FromValue1 to
        // FromValue3 are fields of their own.
        QTest::newRow("one column per array element")
            << "RRDEFNSECOND"
            << "RRDFS:RECORDNUMBER,RRDFS:FILTER,RRDFS:FromValue1,RRDFS:FromValue2,"
               "RRDFS:FromValue3,RRDFS:FROMVALUE[1],RRDFS:FROMVALUE[2],RRDFS:FROMVALUE[3],"
               "RRDFS:ToValue1,RRDFS:ToValue2,RRDFS:ToValue3,RRDFS:TOVALUE[1],RRDFS:TOVALUE[2],"
               "RRDFS:TOVALUE[3],RRDFS:SQLFILTER,RRDFS:SQLORDER,RRDFS:SERVERFILTER,"
               "RRDFS:SERVERORDER";
    }

    // Guards against a header that shows groups, leaves out memos or array elements, names
    // columns otherwise than import reads them, or creates the missing file it exports.
    void export_header()
    {
        QFETCH(QString, label);
        QFETCH(QString, header);
        Folder folder;
        const Run r = folder.run({QStringLiteral("export"), label});
        QCOMPARE(r.status, 0);
        // With no records the output is the header line alone, ended by a newline.
        QCOMPARE(r.out, header + u'\n');
        QVERIFY2(folder.untouched(), "export created the file");
    }

    void export_order_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("primary key order") << "Customer"
                                           << "Cst:No" << QStringList{"1", "2", "3"};
        // CustExport names are inserted Zed, Amy, Max. Storage order keeps them that way, where
        // any sort by name would give Amy first.
        QTest::newRow("no keys: storage order")
            << "CustExport"
            << "EXP:FULLNAME" << QStringList{"Zed", "Amy", "Max"};
        // EmpId is inserted 5 then 2. A unique key that is not primary must not reorder them to 2,
        // 5.
        QTest::newRow("unique but not primary key: storage order")
            << "Employee"
            << "EMP:EmpId" << QStringList{"5", "2"};
    }

    // Guards against records exported in storage order where the primary key gives the order,
    // or in the order of some other key where the file has no primary key.
    void export_order()
    {
        QFETCH(QString, label);
        QFETCH(QString, column);
        QFETCH(QStringList, expected);
        Folder folder;
        folder.data([](Context &ctx) {
            // Every row of the table uses the same setup, so each run fills all three files and
            // exports only one.
            for (qint32 no : {3, 1, 2})
                QVERIFY(addCustomer(ctx, no));
            for (const char *name : {"Zed", "Amy", "Max"})
                QVERIFY(insertRecord<CustExport>(ctx, [&](CustExport &e, FileManager &) {
                    e.FULLNAME = QString::fromLatin1(name);
                }));
            for (qint32 id : {5, 2})
                QVERIFY(
                    insertRecord<Employee>(ctx, [&](Employee &e, FileManager &) { e.EmpId = id; }));
        });
        QCOMPARE(folder.exported(label, {column}), expected);
    }

    void export_values_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        // Decimal(7, 2) is 0.07. TAXRATE1 is dec(11,5), so it prints with five places, "0.07000".
        QTest::newRow("dec(11,5) with all its places") << "Company"
                                                       << "COM:TAXRATE1"
                                                       << "0.07000";
        // Decimal(-1, 5) is -0.00001, one unit of the fifth place, with its sign.
        QTest::newRow("dec(11,5) smallest unit") << "Company"
                                                 << "COM:TAXRATE2"
                                                 << "-0.00001";
        // 0.1 has no exact double. The shortest digits that read back to the same double are
        // "0.1".
        QTest::newRow("real, shortest exact") << "Company"
                                              << "COM:SFEES"
                                              << "0.1";
        // 1e-7 must come out in a form that reads back to the same double, here "1e-07".
        QTest::newRow("real, tiny") << "Company"
                                    << "COM:ENVFEES"
                                    << "1e-07";
        // RECID is filled by the file, so the first Company record has 1.
        QTest::newRow("short") << "Company"
                               << "COM:RECID"
                               << "1";
        QTest::newRow("text with a quote") << "Company"
                                           << "COM:NAME"
                                           << "Joe's \"Garage\"";
        // The WO_Date set to 2460000 in export_values comes out as this date.
        QTest::newRow("date as YYYY-MM-DD") << "WorkOrderHeader"
                                            << "WOH:WO_Date"
                                            << "2023-02-24";
        // Decimal(-35, 1) is -3.5, printed with the two places of dec(9,2).
        QTest::newRow("negative dec(9,2)") << "WorkOrderHeader"
                                           << "WOH:Total"
                                           << "-3.50";
        // Decimal(99999999999, 2) is 999999999.99, all eleven digits of dec(11,2).
        QTest::newRow("dec(11,2) at its largest") << "WorkOrderHeader"
                                                  << "WOH:Odometer"
                                                  << "999999999.99";
        // SL_Tax is never set, so it exports as a zero with its two places, not as a blank.
        QTest::newRow("cleared dec") << "WorkOrderHeader"
                                     << "WOH:SL_Tax"
                                     << "0.00";
        // Phone is set through Decimal::fromInt(8005551234). dec(11,0) has no places, so no
        // decimal point appears.
        QTest::newRow("dec(11,0)") << "Customer"
                                   << "Cst:Phone"
                                   << "8005551234";
        // The Vendor record is inserted blank; its key field is text, and the file numbers it "1".
        QTest::newRow("text in a numbered key") << "Vendor"
                                                << "VEN:VENDORID"
                                                << "1";
    }

    // Guards against decimals printed without their places or through a double, reals that
    // do not read back to the same value, and dates printed as anything but a readable date.
    void export_values()
    {
        QFETCH(QString, label);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        Folder folder;
        // One record in each of Company, WorkOrderHeader, Customer and Vendor. Each row of the
        // table reads one column of the first record of one of these files.
        folder.data([](Context &ctx) {
            QVERIFY(insertRecord<Company>(ctx, [](Company &c, FileManager &) {
                c.NAME = QStringLiteral("Joe's \"Garage\"");
                // set() reports whether the decimal fits the field. QVERIFY inside the lambda
                // fails the test at the value that did not fit.
                QVERIFY(c.TAXRATE1.set(Decimal(7, 2)));
                QVERIFY(c.TAXRATE2.set(Decimal(-1, 5)));
                c.SFEES = 0.1;
                c.ENVFEES = 1e-7;
            }));
            QVERIFY(insertRecord<WorkOrderHeader>(ctx, [](WorkOrderHeader &w, FileManager &) {
                // A day number written straight into the field; the table expects it to export as
                // 2023-02-24.
                w.WO_Date = 2460000;
                QVERIFY(w.Total.set(Decimal(-35, 1)));
                QVERIFY(w.Odometer.set(Decimal(99999999999, 2)));
            }));
            QVERIFY(insertRecord<Customer>(ctx, [](Customer &c, FileManager &) {
                QVERIFY(c.Phone.set(Decimal::fromInt(8005551234)));
            }));
            // A Vendor with nothing set, so its key comes from numbering alone.
            QVERIFY(insertRecord<Vendor>(ctx, [](Vendor &, FileManager &) {}));
        });
        // The first record's value; a failed export gives its "export failed:" line here instead.
        const QString got = folder.exported(label, {column}).value(0);
        // The CSV reader has taken the quoting off; check it was there in the first place.
        if (expected.contains(u'"'))
            QVERIFY(folder.run({QStringLiteral("export"), label})
                        .out.contains(QStringLiteral("\"Joe's \"\"Garage\"\"\"")));
        // Exact text comparison, so "0.07" where "0.07000" was expected fails.
        QCOMPARE(got, expected);
    }

    void datesAndTimes_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("status");
        // When status is 0 this is the value exported. Otherwise it is a piece of the refusal on
        // standard error.
        QTest::addColumn<QString>("result"); ///< the value exported, or the refusal
        const QString woDate = "WOH:WO_Date";
        const QString time = "RRDFN:TIMEMODIFIED";
        // The same date given in both forms, ISO and day number (2461387), must store the same day
        // and come back as 2026-12-12.
        QTest::newRow("date as YYYY-MM-DD")
            << "WorkOrderHeader" << woDate << "2026-12-12" << 0 << "2026-12-12";
        QTest::newRow("date as day number")
            << "WorkOrderHeader" << woDate << "2461387" << 0 << "2026-12-12";
        QTest::newRow("leap day") << "WorkOrderHeader" << woDate << "2024-02-29" << 0
                                  << "2024-02-29";
        // An empty value stores no date and exports as an empty value.
        QTest::newRow("no date is blank") << "WorkOrderHeader" << woDate << "" << 0 << "";
        // A day number outside the calendar's years is kept as digits, not refused and not turned
        // into a date.
        QTest::newRow("day outside the years 1 to 9999 keeps its digits")
            << "WorkOrderHeader" << woDate << "99999999" << 0 << "99999999";
        // Inv:Date is a long field, and a day number stored in it exports as a date.
        QTest::newRow("long field holding a date") << "Invoice"
                                                   << "Inv:Date"
                                                   << "2461387" << 0 << "2026-12-12";
        // PUR:Date is a text field: a date given in ISO form comes back in ISO form.
        QTest::newRow("text field holding a day number") << "PurHead"
                                                         << "PUR:Date"
                                                         << "2026-12-12" << 0 << "2026-12-12";
        // Text that is no date is kept as it is in a text date field.
        QTest::newRow("text date field keeps other text") << "PurHead"
                                                          << "PUR:Date"
                                                          << "soon" << 0 << "soon";
        QTest::newRow("time as HH:MM:SS")
            << "RRDefinition" << time << "13:45:07" << 0 << "13:45:07";
        // Times are stored in hundredths of a second plus 1: 13:45:07 is (13*3600+45*60+7)*100 =
        // 4950700, stored as 4950701.
        QTest::newRow("time as time number")
            << "RRDefinition" << time << "4950701" << 0 << "13:45:07";
        // 8640000 minus 1 is 8639999 hundredths, which is 86399.99 seconds, or 23:59:59.99.
        QTest::newRow("hundredths kept")
            << "RRDefinition" << time << "8640000" << 0 << "23:59:59.99";
        // Half a second is read as 50 hundredths and exported with both digits.
        QTest::newRow("hundredths read")
            << "RRDefinition" << time << "00:00:00.5" << 0 << "00:00:00.50";
        // Midnight is stored as 0 hundredths plus 1, so it stays a time and does not come back
        // blank.
        QTest::newRow("midnight is a time, not blank")
            << "RRDefinition" << time << "00:00" << 0 << "00:00:00";
        // February 30 is refused with the column, the value and the form expected.
        QTest::newRow("no such day")
            << "WorkOrderHeader" << woDate << "2026-02-30" << 1
            << "WOH:WO_Date \"2026-02-30\" is no date of the calendar (YYYY-MM-DD)";
        QTest::newRow("no such time")
            << "RRDefinition" << time << "24:00:00" << 1
            << "RRDFN:TIMEMODIFIED \"24:00:00\" is no time of day (HH:MM:SS)";
        // A date that is neither ISO nor a day number is refused by the reader of whole numbers.
        QTest::newRow("a date in another form") << "WorkOrderHeader" << woDate << "12/12/2026" << 1
                                                << "\"12/12/2026\" is not a whole number";
        // Inv:CstNo is a long that holds no date, so an ISO date is refused there instead of being
        // read as a day.
        QTest::newRow("a plain long reads no date")
            << "Invoice"
            << "Inv:CstNo"
            << "2026-12-12" << 1 << "\"2026-12-12\" is not a whole number";
    }

    // Guards against dates and times exported as numbers no one reads, an import that reads
    // only one of the two forms, a value that does not come back as it went, an impossible date
    // stored as some other day, and a plain number field taking a date.
    void datesAndTimes()
    {
        QFETCH(QString, label);
        QFETCH(QString, column);
        QFETCH(QString, given);
        QFETCH(int, status);
        QFETCH(QString, result);
        Folder folder;
        // A one-column CSV: the column name as header, then the value written by csv::formatRow.
        // An empty value becomes "" in quotes and so stays a row instead of a blank line, which
        // the importer would skip.
        const QString file = folder.writeFile(
            QStringLiteral("in.csv"), (column + u'\n' + csv::formatRow({given}) + u'\n').toUtf8());
        const Run r = folder.run({QStringLiteral("import"), label, file});
        // For a failing row, standard error is printed with the failure, so a test table that
        // expects 0 shows why it got 1.
        QVERIFY2(r.status == status, qPrintable(r.err));
        if (status != 0) {
            // The refusal must name the value. The test ends here, since a refused import stores
            // nothing to export.
            QVERIFY2(r.err.contains(result), qPrintable(r.err));
            return;
        }
        // Exactly one record, whose column reads back as the expected text.
        QCOMPARE(folder.exported(label, {column}), QStringList{result});
    }

    // Guards against a byte-order mark missing or doubled, written anywhere but first, or
    // refused when the file comes back to import.
    void export_bom()
    {
        Folder source;
        // The "ë" is there so that the text holds bytes beyond ASCII, whose UTF-8 a byte-order
        // mark announces.
        source.data([](Context &ctx) { QVERIFY(addCustomer(ctx, 1, QStringLiteral("Brontë"))); });
        const Run plain = source.run({QStringLiteral("export"), QStringLiteral("Customer")});
        const Run marked = source.run(
            {QStringLiteral("export"), QStringLiteral("--bom"), QStringLiteral("Customer")});
        QCOMPARE(marked.status, 0);
        // The marked output is the three bytes EF BB BF followed by exactly the plain output, so
        // the mark is written once and at the start.
        QCOMPARE(marked.outBytes, "\xEF\xBB\xBF" + plain.outBytes);
        // Without --bom the output starts with the header itself.
        QVERIFY(plain.outBytes.startsWith("Cst:No,"));

        Folder target;
        const Run imported =
            target.run({QStringLiteral("import"), QStringLiteral("Customer"), QStringLiteral("-")},
                       marked.outBytes);
        QVERIFY2(imported.status == 0 && imported.err.isEmpty(), qPrintable(imported.err));
        // The target's export equals the source's, so the mark changed nothing in the stored data.
        QCOMPARE(target.run({QStringLiteral("export"), QStringLiteral("Customer")}).out, plain.out);
    }

    // Guards against a workbook that a spreadsheet shows otherwise than the shop typed it: a
    // name's accents lost, a ZIP's leading zeros dropped, a stored text run as a formula, a
    // date shown as a number, a memo's line break lost, decimals without their places, the
    // header not bold or not frozen, columns too narrow for their values.
    void xlsx_cells()
    {
        Folder folder;
        // The first customer holds the hard cases. The second has only a ZIP with leading zeros
        // and no date, to check that a missing date makes no cell.
        folder.data([](Context &ctx) {
            QVERIFY(insertRecord<Customer>(ctx, [](Customer &c, FileManager &f) {
                c.FName = QStringLiteral("Zoë");
                c.LName = QStringLiteral("Brontë");
                // Text starting with "=" that a spreadsheet would run as a formula if it were
                // written as one; it must stay a stored string.
                c.BName = QStringLiteral("=1+1");
                c.Address = QStringLiteral("1234 Long Boulevard North, Apt 5");
                c.State = QStringLiteral("MA");
                c.Zip = QStringLiteral("02134");
                // Phone is dec(11,0), so its cell must be a number with format "0" rather than
                // text.
                QVERIFY(c.Phone.set(Decimal::fromInt(8005551234)));
                c.Phone2 = QStringLiteral("(617)555-0100");
                // The day number of 2026-12-12, as the program stores dates.
                c.LastDateofActivity = qint32(QDate(2026, 12, 12).toJulianDay());
                // CRLF in the memo and XML's special characters; the cell must keep one line break
                // and the characters themselves.
                f.memo(Customer::Memos::NOTES) = QStringLiteral("line one\r\nline <two> & more");
            }));
            QVERIFY(insertRecord<Customer>(ctx, [](Customer &c, FileManager &) {
                c.Zip = QStringLiteral("00501");
                // Zero means no date, which must give no cell at all.
                c.LastDateofActivity = 0;
            }));
        });
        const QString path = QDir(folder.path()).filePath(QStringLiteral("accounts.xlsx"));
        const Run r = folder.run(
            {QStringLiteral("export"), QStringLiteral("Customer"), QStringLiteral("--xlsx"), path});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        // The workbook goes to the path given, and the record count is reported on standard
        // output.
        QCOMPARE(r.out, QStringLiteral("Customer: 2 records written to %1\n").arg(path));
        // Exactly one workbook in the folder, so no staging or temporary file with ".xlsx" in its
        // name is left behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(u".xlsx"),
                 QStringList{"accounts.xlsx"});

        const Workbook book = Workbook::read(path);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QCOMPARE(book.sheetName, QStringLiteral("Customer"));
        QCOMPARE(book.frozenRows, QStringLiteral("1"));
        // The header row's first cell is bold, through its style's font.
        QVERIFY(book.cells.value(QStringLiteral("A1")).bold);
        QCOMPARE(book.cells.value(QStringLiteral("A1")).value, QStringLiteral("Cst:No"));
        // No cell may have an <f> element, whatever its text looks like.
        for (const Workbook::Cell &c : book.cells)
            QVERIFY2(!c.formula, "a cell holds a formula");

        // Returns the value of a string cell. For any other cell it returns "#" with the type and
        // value, so a number where text was expected fails visibly: a number 2 reads "#2".
        const auto text = [&](const QString &column, int record) {
            const Workbook::Cell c = book.at(column, record);
            return c.type == u"inlineStr" || c.type == u"str" || c.type == u"s"
                       ? c.value
                       : u'#' + c.type + c.value;
        };
        QCOMPARE(text("Cst:FName", 1), QStringLiteral("Zoë"));
        QCOMPARE(text("Cst:LName", 1), QStringLiteral("Brontë"));
        QCOMPARE(text("Cst:BName", 1), QStringLiteral("=1+1"));
        QCOMPARE(text("Cst:Zip", 1), QStringLiteral("02134"));
        QCOMPARE(text("Cst:Zip", 2), QStringLiteral("00501"));
        QCOMPARE(text("Cst:Phone2", 1), QStringLiteral("(617)555-0100"));
        // The memo's CRLF comes back as one "\n", and "<" and "&" come back as they were typed.
        QCOMPARE(text("Cst:NOTES", 1), QStringLiteral("line one\nline <two> & more"));
        // The memo's cell uses a style with wrapping on, so its two lines show.
        QVERIFY(book.at("Cst:NOTES", 1).wrap);

        const Workbook::Cell number = book.at("Cst:No", 2);
        // Customer 2 was numbered by the file, and its cell has no type: a number.
        QCOMPARE(number.type, QString());
        QCOMPARE(number.value, QStringLiteral("2"));
        const Workbook::Cell phone = book.at("Cst:Phone", 1);
        QCOMPARE(phone.type, QString());
        QCOMPARE(phone.value, QStringLiteral("8005551234"));
        QCOMPARE(phone.numFmt, QStringLiteral("0"));
        // The spreadsheet counts days from 1899-12-30.
        const Workbook::Cell date = book.at("Cst:LastDateofActivity", 1);
        QCOMPARE(date.type, QString());
        // The serial is the number of days from 1899-12-30 to 2026-12-12, computed here with QDate
        // instead of written out.
        QCOMPARE(date.value, QString::number(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 12))));
        QCOMPARE(date.numFmt, QStringLiteral("yyyy-mm-dd"));
        // Row 3 holds the second customer, whose date is 0, so no cell may exist there.
        QVERIFY2(!book.cells.contains(book.letters("Cst:LastDateofActivity") + u'3'),
                 "no date is no cell");

        // The address is 32 characters long, so its column must be at least 32 wide.
        QVERIFY2(book.width("Cst:Address") >= 32,
                 qPrintable(QString::number(book.width("Cst:Address"))));
        // A column must be wide enough for its header too: "Cst:LastDateofActivity" has 22
        // characters.
        QVERIFY(book.width("Cst:LastDateofActivity") >=
                QStringLiteral("Cst:LastDateofActivity").size());
        // State holds two letters, so its column must not be padded out to some width meant for
        // longer text.
        QVERIFY(book.width("Cst:State") < 15);
    }

    void xlsx_types_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("numFmt");
        // Decimal(-35, 1) stored in dec(9,2) must be a number cell with the format "0.00", so that
        // the spreadsheet shows two places.
        QTest::newRow("decimal with its places") << "WorkOrderHeader"
                                                 << "WOH:Total"
                                                 << "-3.5"
                                                 << "0.00";
        // 0.07 as a double has many spellings. The test compares numbers, so only the value and
        // the format "0.00000" count.
        QTest::newRow("rate with its places") << "Company"
                                              << "COM:TAXRATE1"
                                              << "7.0000000000000007E-2"
                                              << "0.00000";
        // A real has no fixed places and takes the General format.
        QTest::newRow("real") << "Company"
                              << "COM:SFEES"
                              << "0.10000000000000001"
                              << "General";
        // Half a day, from the time 12:00:00.00 stored as 12*60*60*100 + 1, is the fraction 0.5 of
        // a spreadsheet day.
        QTest::newRow("time of day") << "RRDefinition"
                                     << "RRDFN:TIMEMODIFIED"
                                     << "0.5"
                                     << "hh:mm:ss";
        // 46368 is the day serial of 2026-12-12 counted from 1899-12-30, the same number
        // xlsx_cells derives.
        QTest::newRow("long holding a date") << "Invoice"
                                             << "Inv:Date"
                                             << "46368"
                                             << "yyyy-mm-dd";
        // A text field holding the day number as digits is written as a date too, not as text.
        QTest::newRow("text holding a date") << "PurHead"
                                             << "PUR:Date"
                                             << "46368"
                                             << "yyyy-mm-dd";
    }

    // Guards against numbers written as text or without their places, and dates or times that
    // a long or a text field holds written as plain numbers.
    void xlsx_types()
    {
        QFETCH(QString, label);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, numFmt);
        Folder folder;
        const qint32 day = qint32(QDate(2026, 12, 12).toJulianDay());
        // One record in each of five files, and each row of the table exports one of them.
        folder.data([&](Context &ctx) {
            QVERIFY(insertRecord<WorkOrderHeader>(ctx, [](WorkOrderHeader &w, FileManager &) {
                QVERIFY(w.Total.set(Decimal(-35, 1)));
            }));
            QVERIFY(insertRecord<Company>(ctx, [](Company &c, FileManager &) {
                QVERIFY(c.TAXRATE1.set(Decimal(7, 2)));
                c.SFEES = 0.1;
            }));
            QVERIFY(insertRecord<RRDefinition>(ctx, [](RRDefinition &d, FileManager &) {
                d.TIMEMODIFIED = 12 * 60 * 60 * 100 + 1;
            }));
            QVERIFY(insertRecord<Invoice>(ctx, [&](Invoice &i, FileManager &) { i.Date = day; }));
            // PurHead's Date is text, so the day number is stored as its digits.
            QVERIFY(insertRecord<PurHead>(
                ctx, [&](PurHead &p, FileManager &) { p.Date = QString::number(day); }));
        });
        const QString path = QDir(folder.path()).filePath(QStringLiteral("out.xlsx"));
        const Run r = folder.run({QStringLiteral("export"), label, QStringLiteral("--xlsx"), path});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const Workbook book = Workbook::read(path);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        // Record 1 is the single record of the exported file.
        const Workbook::Cell c = book.at(column, 1);
        QCOMPARE(c.type, QString());
        // Compared as doubles, since a writer may spell 0.07 as "0.07" or "7.0000000000000007E-2".
        QCOMPARE(c.value.toDouble(), value.toDouble());
        QCOMPARE(c.numFmt, numFmt);
    }

    // Guards against a failed workbook export that reports success, leaves a broken or partial
    // file behind, or creates the data file it exports.
    void xlsx_nothingLeftBehind()
    {
        Folder folder;
        // A path under folders that do not exist, so the workbook cannot be created there.
        const QString missing =
            QDir(folder.path()).filePath(QStringLiteral("no/such/folder/out.xlsx"));
        Run r = folder.run({QStringLiteral("export"), QStringLiteral("Customer"),
                            QStringLiteral("--xlsx"), missing});
        // Status 1, a refusal, not 2, since the command itself was well formed.
        QCOMPARE(r.status, 1);
        // The error names the path that failed, so the user can see the mistyped part.
        QVERIFY2(r.err.contains(QStringLiteral("no/such/folder")), qPrintable(r.err));
        QCOMPARE(r.out, QString());

        // An empty file gives a workbook of its header alone, and is not created.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("empty.xlsx"));
        // Vendor has no records and no store yet. The export must write a workbook of the header
        // alone without creating the store.
        r = folder.run(
            {QStringLiteral("export"), QStringLiteral("Vendor"), QStringLiteral("--xlsx"), path});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // The regular expression drops hidden names ending in ".lck". Everything else in the
        // folder must be the starting data file and the workbook.
        QCOMPARE(QDir(folder.path())
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QRegularExpression(QStringLiteral("^(?!\\..*\\.lck$)"))),
                 (QStringList{"COMPANY.tps", "empty.xlsx"}));
        const Workbook book = Workbook::read(path);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        // at() with record 0 returns the header row's cell, which holds the column name itself.
        QCOMPARE(book.at(QStringLiteral("VEN:VENDORID"), 0).value, QStringLiteral("VEN:VENDORID"));
        const QString header =
            folder.run({QStringLiteral("export"), QStringLiteral("Vendor")}).out.trimmed();
        // The header alone makes one cell per column, so any data cell would make the counts
        // differ.
        QCOMPARE(book.cells.size(), header.split(u',').size());
    }

    void xlsx_overExistingFiles_data()
    {
        // The name given to --xlsx, relative to the working folder.
        QTest::addColumn<QString>("name");    // in the working folder
        // An empty value means nothing is written first: the file is already there, or an earlier
        // export writes it.
        QTest::addColumn<QByteArray>("held"); // written there first, unless it is there already
        // Whether the export may write over the file. Only a workbook the tool wrote itself may be
        // replaced.
        QTest::addColumn<bool>("replaced");
        // The first 16 bytes are the SQLite file header string, followed by filler up to 4096
        // bytes, so the file looks like a store.
        const QByteArray store = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\1');
        // The folder's data file as the Folder created it; nothing needs writing first.
        QTest::newRow("the folder's data file") << "COMPANY.tps" << QByteArray() << false;
        QTest::newRow("security store") << "Ostrevan.sec" << store << false;
        QTest::newRow("settings file")
            << "Ostrevan.INI" << QByteArray("[Main]\nMaximized=1\n") << false;
        QTest::newRow("folder lock") << ".Ostrevan.lck" << QByteArray(640, '\0') << false;
        QTest::newRow("text file named .xlsx")
            << "notes.xlsx" << QByteArray("call Maria back\n") << false;
        // The first bytes are a zip entry's signature, so the file looks like an archive without
        // being a workbook.
        QTest::newRow("zip of something else")
            << "photos.xlsx" << QByteArray("PK\x03\x04\x14\0\0\0\0\0", 10) + QByteArray(200, 'x')
            << false;
        // A link to the device, so that a tool that wrongly replaces it replaces the link alone.
        QTest::newRow("device") << "full.xlsx" << QByteArray("link to /dev/full") << false;
        // An earlier workbook, written by a Vendor export, which a Customer export may replace.
        QTest::newRow("earlier workbook") << "accounts.xlsx" << QByteArray() << true;
    }

    // Guards against a mistyped --xlsx name replacing a data file, the users and rights, a
    // settings file or a lock, and against a workbook written over a device.
    void xlsx_overExistingFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, held);
        QFETCH(bool, replaced);
        Folder folder;
        // The device row is known by its marker bytes. The file it stands for is a symbolic link,
        // not those bytes.
        const bool device = held == "link to /dev/full";
        const QString target = QDir(folder.path()).filePath(name);
        if (device) {
            // A symbolic link to the device takes the place of the file. If the tool replaces it,
            // only the link goes.
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), target));
        } else if (replaced) {
            // An earlier export of another file.
            const Run first = folder.run({"export", "Vendor", "--xlsx", name});
            QVERIFY2(first.status == 0, qPrintable(first.err));
        } else if (!held.isEmpty()) {
            // writeFile truncates and writes, so the ".Ostrevan.lck" row replaces whatever lock
            // the folder had with its own bytes.
            folder.writeFile(name, held);
        }
        // The bytes before the run; a refused export must leave them exactly so.
        QByteArray before;
        // The device is not read, so its content is never compared.
        if (!device) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        // Every file but the side files of stations' use, which the run may make.
        const auto files = [&] {
            QStringList all = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
            // Drops ".lck" files other than the target. The ".Ostrevan.lck" row still sees its own
            // file in the listing.
            all.removeIf([&](const QString &n) { return n.endsWith(u".lck") && n != name; });
            return all;
        };
        // The listing before the run, compared with the one after, so the tool may neither add nor
        // remove a file.
        const QStringList entries = files();

        // The same export for every row; only the existing file at the target differs.
        const Run r = folder.run({"export", "Customer", "--xlsx", name});
        if (replaced) {
            QVERIFY2(r.status == 0, qPrintable(r.err));
            const Workbook book = Workbook::read(target);
            QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
            // The sheet is now Customer's, which shows the earlier Vendor workbook was written
            // over.
            QCOMPARE(book.sheetName, QStringLiteral("Customer"));
        } else {
            // Every file that is not an earlier workbook is refused with status 1, and the message
            // names the file.
            QCOMPARE(r.status, 1);
            QVERIFY2(r.err.contains(name), qPrintable(r.err));
            if (device) {
                // The link is still a link, so the tool did not replace it with a file of its own.
                QVERIFY(QFileInfo(target).isSymLink());
            } else {
                QFile f(target);
                QVERIFY(f.open(QIODevice::ReadOnly));
                // The file's bytes are exactly as they were before the run.
                QCOMPARE(f.readAll(), before);
            }
        }
        // No file was added or taken away, including temporaries left beside the target.
        QCOMPARE(files(), entries);
    }

    void import_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");
        // Pieces of standard error, each of which must appear. An empty list means standard error
        // must be empty.
        QTest::addColumn<QStringList>("messages");

        // The columns most Customer rows compare: the number and the last name.
        const QStringList noAndName{"Cst:No", "Cst:LName"};
        // The blank rows take numbers after the highest so far: Adams gets 1, Baker is given 7,
        // and Clark gets 8.
        QTest::newRow("blank numbers follow the highest")
            << "Customer"
            << "Cst:No,Cst:LName\n,Adams\n7,Baker\n,Clark\n"
            << 0 << noAndName << QStringList{"1,Adams", "7,Baker", "8,Clark"} << QStringList{};
        // The insert defaults fill the columns the CSV leaves out: the city Lakeland and the state
        // FL.
        QTest::newRow("columns left out take the insert defaults")
            << "CustExport"
            << "EXP:FULLNAME\nAnn Lee\n"
            << 0 << QStringList{"EXP:FULLNAME", "EXP:CITY", "EXP:STATE"}
            << QStringList{"Ann Lee,Lakeland,FL"} << QStringList{};
        // A column that is given wins over the default even when blank: Bo Day's city is empty,
        // but the state still defaults to FL.
        QTest::newRow("a column given replaces the default, even blank")
            << "CustExport"
            << "EXP:FULLNAME,EXP:CITY\nAnn Lee,Tampa\nBo Day,\n"
            << 0 << QStringList{"EXP:FULLNAME", "EXP:CITY", "EXP:STATE"}
            << QStringList{"Ann Lee,Tampa,FL", "Bo Day,,FL"} << QStringList{};
        // Product has no numbering, yet TAX1 still takes its default 1 while TAX2 takes the value
        // given, 0.
        QTest::newRow("defaults of a file without numbering")
            << "Product"
            << "Prd:NO,Prd:TAX2\nP1,0\n"
            << 0 << QStringList{"Prd:NO", "Prd:TAX1", "Prd:TAX2"} << QStringList{"P1,1,0"}
            << QStringList{};
        // Each value fits dec(7,2) exactly and comes back with two places: "12.3" as 12.30, and
        // "1.0500" as 1.05, since its extra places are zeros.
        QTest::newRow("decimals that fit stored exactly")
            << "Product"
            << "Prd:NO,Prd:PRICE\nP2,99999.99\nP3,12.3\nP4,-0.01\nP5,1.0500\n"
            << 0 << QStringList{"Prd:NO", "Prd:PRICE"}
            << QStringList{"P2,99999.99", "P3,12.30", "P4,-0.01", "P5,1.05"} << QStringList{};
        // The largest byte, 255, and the smallest long, -2147483648, are both stored.
        QTest::newRow("byte, short and long at their limits")
            << "Product"
            << "Prd:NO,Prd:TAX1,Prd:QTYINSTOCK\nP4,255,-2147483648\n"
            << 0 << QStringList{"Prd:NO", "Prd:TAX1", "Prd:QTYINSTOCK"}
            << QStringList{"P4,255,-2147483648"} << QStringList{};
        // "é" is 2 bytes in UTF-8, which just fits the 2-byte State field.
        QTest::newRow("text that fits in UTF-8 bytes")
            << "Customer" << QStringLiteral("Cst:LName,Cst:State\nA,é\n") << 0
            << QStringList{"Cst:LName", "Cst:State"} << QStringList{QStringLiteral("A,é")}
            << QStringList{};
        // Invoice 1 exists, so row 2 is accepted, and a blank InvNo names no invoice and is
        // accepted too.
        QTest::newRow("a row whose invoice is on file")
            << "InvItem"
            << "Itm:InvNo,ITM:DESCRIPTION\n1,Brake pads\n,Shop supplies\n"
            << 0 << QStringList{"Itm:InvNo", "Itm:DESCRIPTION"}
            << QStringList{"1,Brake pads", ",Shop supplies"} << QStringList{};
        // Rows are counted from the header as row 1, so "9,Rotor" is row 3. One refused row keeps
        // row 2 from being stored as well.
        QTest::newRow("an invoice line for a missing invoice: nothing stored")
            << "InvItem"
            << "Itm:InvNo,ITM:DESCRIPTION\n1,Brake pads\n9,Rotor\n"
            << 1 << QStringList{"Itm:InvNo", "Itm:DESCRIPTION"} << QStringList{}
            << QStringList{"row 3: refused: Itm:InvNo \"9\" names no record of Invoice"};
        // Payments refuses the same way when its invoice number names none on file.
        QTest::newRow("a payment for a missing invoice")
            << "Payments"
            << "PAY:InvoiceNbr,PAY:AMOUNT\n12,10.00\n"
            << 1 << QStringList{"PAY:InvoiceNbr"} << QStringList{}
            << QStringList{"row 2: refused: PAY:InvoiceNbr \"12\" names no record of Invoice"};
        // A vendor's number is not checked against products, so 5 is stored.
        QTest::newRow("a vendor's own number is no link to a product")
            << "Vendor"
            << "VEN:VENDORID,VEN:VENDORNAME\n5,Acme\n"
            << 0 << QStringList{"VEN:VENDORID", "VEN:VENDORNAME"} << QStringList{"5,Acme"}
            << QStringList{};
        // The second 5, on row 3, is refused with the program's duplicate-key message for the
        // Customer key.
        QTest::newRow("duplicate key refused: nothing stored")
            << "Customer"
            << "Cst:No,Cst:LName\n5,Adams\n5,Baker\n,Clark\n"
            << 1 << noAndName << QStringList{}
            << QStringList{"row 3: " + expectedMessage(15, "Customer", "Customer Number Key")};
        // VEHID is numbered, but PRIORITY is a unique key too, so the second 1 is refused on row
        // 3.
        QTest::newRow("duplicate on another unique key of a numbered file")
            << "Vehicle"
            << "VEH:PRIORITY,VEH:MAKE\n1,Ford\n1,Fiat\n2,Audi\n"
            << 1 << QStringList{"VEH:VEHID", "VEH:PRIORITY", "VEH:MAKE"} << QStringList{}
            << QStringList{"row 3: " + expectedMessage(15, "Vehicle", "VEH:PriorityKey")};
        // The unknown column is tolerated on row 2, where it is blank, and refused on row 3, where
        // it holds "Bo".
        QTest::newRow("unknown column refused where it has a value")
            << "Customer"
            << "Cst:LName,Cst:Nickname\nAdams,\nBaker,Bo\n"
            << 1 << noAndName << QStringList{}
            << QStringList{"row 3: refused: Cst:Nickname \"Bo\" is no field of Customer"};
        // "abc" is refused on row 2. Since nothing is stored, Baker keeps no number, which the
        // empty rows check.
        QTest::newRow("text in a number field; the refused row takes no number")
            << "Customer"
            << "Cst:No,Cst:LName\nabc,Adams\n,Baker\n"
            << 1 << noAndName << QStringList{}
            << QStringList{"row 2: refused: Cst:No \"abc\" is not a whole number"};
        // Every refused row is reported, not only the first: rows 2, 4, 5 and 6, while row 3,
        // 99999.99, would fit.
        QTest::newRow("too large for dec(7,2), or more places than it keeps: never rounded")
            << "Product"
            << "Prd:NO,Prd:PRICE\nP1,123456.00\nP2,99999.99\nP3,12.345\nP4,-0.005\nP5,99999.995\n"
            << 1 << QStringList{"Prd:NO", "Prd:PRICE"} << QStringList{}
            << QStringList{
                   "row 2: refused: Prd:PRICE \"123456.00\" is too large for dec(7,2)",
                   "row 4: refused: Prd:PRICE \"12.345\" has 3 decimal places; dec(7,2) keeps 2",
                   "row 5: refused: Prd:PRICE \"-0.005\" has 3 decimal places",
                   "row 6: refused: Prd:PRICE \"99999.995\" has 3 decimal places"};
        // Rows 2, 3 and 4 are out of range; row 5 holds the limits and would be accepted.
        QTest::newRow("byte and long out of range")
            << "Product"
            << "Prd:NO,Prd:TAX1,Prd:QTYINSTOCK\nP1,256,0\nP2,-1,0\nP3,0,2147483648\nP4,255,-"
               "2147483648\n"
            << 1 << QStringList{"Prd:NO", "Prd:TAX1", "Prd:QTYINSTOCK"} << QStringList{}
            << QStringList{"row 2: refused: Prd:TAX1 \"256\" is out of range (0 to 255)",
                           "row 3: refused: Prd:TAX1 \"-1\" is out of range (0 to 255)",
                           "row 4: refused: Prd:QTYINSTOCK \"2147483648\" is out of range"};
        // -32768 is in range for a short, so only row 2, 32768, is refused.
        QTest::newRow("short out of range")
            << "Vehicle"
            << "VEH:PRIORITY\n32768\n-32768\n"
            << 1 << QStringList{"VEH:VEHID", "VEH:PRIORITY"} << QStringList{}
            << QStringList{
                   "row 2: refused: VEH:PRIORITY \"32768\" is out of range (-32768 to 32767)"};
        // Both problems of row 2 appear in one message, joined by "; ".
        QTest::newRow("text longer than its field, every problem of the row named")
            << "Customer"
            << "Cst:No,Cst:LName,Cst:State\nx,Adams,FLA\n,Baker,FL\n"
            << 1 << QStringList{"Cst:No", "Cst:LName", "Cst:State"} << QStringList{}
            << QStringList{"row 2: refused: Cst:No \"x\" is not a whole number; Cst:State \"FLA\" "
                           "is longer than the field (2 bytes at most)"};
        // "éa" is 3 bytes in UTF-8, one more than the field holds, even though it is 2 characters.
        QTest::newRow("text length counted in UTF-8 bytes")
            << "Customer" << QStringLiteral("Cst:LName,Cst:State\nA,é\nB,éa\n") << 1
            << QStringList{"Cst:LName", "Cst:State"} << QStringList{}
            << QStringList{
                   QStringLiteral("row 3: refused: Cst:State \"éa\" is longer than the field")};
        // A memo is measured in characters: 1001 x's are refused, while 1000 y's would fit.
        QTest::newRow("memo longer than its length")
            << "Customer"
            << "Cst:LName,Cst:NOTES\nA," + QString(1001, u'x') + "\nB," + QString(1000, u'y') + "\n"
            << 1 << QStringList{"Cst:LName"} << QStringList{}
            << QStringList{"is longer than the memo (1000 characters at most)"};
        // "2.5e1" is a real in exponent form and is accepted; "abc" on row 2 is not.
        QTest::newRow("real that is no number")
            << "Company"
            << "COM:NAME,COM:SFEES\nA,abc\nB,2.5e1\n"
            << 1 << QStringList{"COM:RECID", "COM:NAME", "COM:SFEES"} << QStringList{}
            << QStringList{"row 2: refused: COM:SFEES \"abc\" is not a number"};
        // Row 2 has one value and the header has two columns, so the row is refused as a whole.
        QTest::newRow("row with a value missing")
            << "Customer"
            << "Cst:LName,Cst:City\nAdams\nBaker,Tampa\n"
            << 1 << QStringList{"Cst:No", "Cst:LName", "Cst:City"} << QStringList{}
            << QStringList{"row 2: refused: has 1 value where the header has 2 columns"};
        QTest::newRow("blank lines skipped but counted")
            << "Customer"
            << "Cst:No,Cst:LName\r\n\r\nx,A\r\n,B\r\n\r\n"
            << 1 << noAndName << QStringList{} << QStringList{"row 3: refused: Cst:No \"x\""};
        // FROMVALUE[2] sets one array element. A group column is accepted while blank (row 2) and
        // refused where it has a value (row 3).
        QTest::newRow("array element by number, group refused")
            << "RRDEFNSECOND"
            << "RRDFS:RECORDNUMBER,RRDFS:FROMVALUE[2],RRDFS:FROMVALUEGROUP\n1,b,\n2,c,x\n"
            << 1 << QStringList{"RRDFS:RECORDNUMBER", "RRDFS:FROMVALUE[1]", "RRDFS:FROMVALUE[2]"}
            << QStringList{}
            << QStringList{"row 3: refused: RRDFS:FROMVALUEGROUP \"x\" is a group"};
        // The alias's label, with a column given without a prefix, stores into the Customer store.
        QTest::newRow("through an alias")
            << "CustAlias"
            << "LName\nAdams\n"
            << 0 << QStringList{"CUSA:No", "CUSA:LName"} << QStringList{"1,Adams"} << QStringList{};
        // The quote opened on row 3 never closes, so the whole file is refused before any row is
        // stored.
        QTest::newRow("quoted value never closed: nothing imported")
            << "Customer"
            << "Cst:LName\nAdams\n\"Baker\n"
            << 1 << noAndName << QStringList{}
            << QStringList{"row 3: a quoted value is never closed; nothing was imported"};
        // "Cst:LName" and "LName" name the same field, so the header itself is refused.
        QTest::newRow("column named twice: nothing imported")
            << "Customer"
            << "Cst:LName,LName\nA,B\n"
            << 1 << noAndName << QStringList{}
            << QStringList{"columns 1 and 2 both name LName; nothing was imported"};
    }

    // Guards against imports that skip numbering or defaults, write half a row, leave a reserved
    // record behind for a refused row, store a value the field cannot hold exactly, or report a
    // refusal without the row, column and value it concerns.
    void import()
    {
        QFETCH(QString, label);
        QFETCH(QString, csv);
        QFETCH(int, status);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        Folder folder;
        // Invoice 1 is on file, for the rows that name it as their parent.
        folder.data([](Context &ctx) { QVERIFY(addInvoice(ctx, 0)); });
        // The table's CSV text is written as UTF-8, so the rows with "é" reach the tool as bytes
        // beyond ASCII.
        const QString file = folder.writeFile(QStringLiteral("in.csv"), csv.toUtf8());
        const Run r = folder.run({QStringLiteral("import"), label, file});
        // The test checks status first and prints standard error if it differs, since the rest
        // would fail for the same reason.
        QVERIFY2(r.status == status, qPrintable(r.err));
        // Each expected piece must occur somewhere in standard error, so the order of the rows'
        // messages is not checked.
        for (const QString &m : messages)
            QVERIFY2(r.err.contains(m),
                     qPrintable(QStringLiteral("missing «%1» in:\n%2").arg(m, r.err)));
        // A successful import says nothing on standard error.
        if (messages.isEmpty())
            QCOMPARE(r.err, QString());
        // Failing rows expect an empty list, which is how all-or-nothing is checked per row.
        QCOMPARE(folder.exported(label, columns), rows);

        // A dry run of the same file reports the same and stores nothing.
        if (!rows.isEmpty())
            return;
        // The dry run is done only for the rows that stored nothing. The export after it must be
        // empty as well, so a dry run that stored anything would show.
        const Run dry =
            folder.run({QStringLiteral("import"), QStringLiteral("--dry-run"), label, file});
        // The dry run must give the same status and the same messages as the real run.
        QCOMPARE(dry.status, status);
        QCOMPARE(dry.err, r.err);
        QCOMPARE(folder.exported(label, columns), QStringList{});
    }

    // Guards against a number imported, or given to a blank one, coming back after its invoice
    // is deleted: an imported invoice 5000 makes the next new one 5001 for good.
    void import_numbersGivenStayGiven()
    {
        Folder folder;
        const QStringList columns{"Inv:No", "Inv:Name"};
        // 5000 is given in the file, which moves the numbering past it.
        Run r = folder.run(
            {"import", "Invoice", folder.writeFile("a.csv", "Inv:No,Inv:Name\n5000,Adams\n")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Deleting 5000 must not let numbering give it out again.
        QCOMPARE(folder.run({"delete", "Invoice", "Inv:No=5000"}).status, 0);
        // The next blank number is 5001, deleted in turn, and then the third import must get 5002.
        r = folder.run({"import", "Invoice", folder.writeFile("b.csv", "Inv:Name\nBaker\n")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(folder.run({"delete", "Invoice", "Inv:No=5001"}).status, 0);
        r = folder.run({"import", "Invoice", folder.writeFile("c.csv", "Inv:Name\nClark\n")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Only Clark's invoice is left, and its number shows that both earlier numbers stay used.
        QCOMPARE(folder.exported("Invoice", columns), QStringList{"5002,Clark"});
    }

    // Guards against an import that keeps the rows before a refused one, so that running the
    // corrected file again duplicates them, and against a dry run that stores anything.
    void import_allOrNothing()
    {
        Folder folder;
        // Two good rows; "x,Clark" is added after them, so the refusal comes after rows that would
        // have been stored.
        const QByteArray good = "Cst:No,Cst:LName\n1,Adams\n2,Baker\n";
        QString file = folder.writeFile(QStringLiteral("in.csv"), good + "x,Clark\n");
        Run r = folder.run({"import", "Customer", file});
        QCOMPARE(r.status, 1);
        // A single summary line on standard output says that nothing was imported.
        QCOMPARE(r.out,
                 QStringLiteral(
                     "Customer: 1 row refused, so nothing was imported; the file is as it was\n"));
        // The two good rows must not be stored either.
        QCOMPARE(folder.exported("Customer", {"Cst:No"}), QStringList{});

        file = folder.writeFile(QStringLiteral("in.csv"), good + "3,Clark\n");
        // The corrected file, run dry, reports three records and stores none.
        r = folder.run({"import", "--dry-run", "Customer", file});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Customer: 3 records would be imported, 0 rows refused (dry "
                                       "run: nothing was stored)\n"));
        QCOMPARE(folder.exported("Customer", {"Cst:No"}), QStringList{});

        // Only now, with no refused row and no dry run, are all three stored.
        r = folder.run({"import", "Customer", file});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Customer: 3 records imported\n"));
        QCOMPARE(folder.exported("Customer", {"Cst:No", "Cst:LName"}),
                 (QStringList{"1,Adams", "2,Baker", "3,Clark"}));

        // Standard input, read as a stream like a file, its lines ended by CR alone.
        r = folder.run({"import", "Customer", "-"}, "Cst:No,Cst:LName\r4,Dunn\r\r5,Eve");
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        // The rows from standard input are added after the three already there.
        QCOMPARE(folder.exported("Customer", {"Cst:No", "Cst:LName"}),
                 (QStringList{"1,Adams", "2,Baker", "3,Clark", "4,Dunn", "5,Eve"}));
    }

    // Guards against an import that goes on row after row once the file cannot be written (a
    // full disk, here a file-size limit), printing a message for each, that keeps part of what
    // it wrote, or that leaves its journal and the grown file for the next command to undo.
    void import_stopsAtFirstStorageFailure()
    {
        Folder folder;
        // A customer stored before the import, which must outlive the failure.
        folder.data([](Context &ctx) { QVERIFY(addCustomer(ctx, 1, QStringLiteral("Kept"))); });
        // Each row carries a 900-byte memo, so 4000 rows make well over 3.6 MB, far past the limit
        // set below.
        QByteArray csv = "Cst:LName,Cst:NOTES\n";
        // More than the store keeps in memory, so that rows reach the file before the commit.
        for (int i = 0; i < 4000; ++i)
            csv += "Name " + QByteArray::number(i) + ',' + QByteArray(900, 'n') + '\n';
        const QString file = folder.writeFile(QStringLiteral("in.csv"), csv);
        // The import must leave this store at exactly the size it had before.
        const QString store = QDir(folder.path()).filePath(QStringLiteral("Customer.tps"));
        const qint64 sizeBefore = QFileInfo(store).size();
        // A limit of 256 KiB past the store's current size leaves room to start and fails partway
        // through the import.
        const rlim_t limit = rlim_t(sizeBefore) + 256 * 1024;
        const Run r = folder.run({"import", "Customer", file}, {}, [limit] {
            // Writing past the limit fails as a full disk does, without the signal that would
            // end the process.
            signal(SIGXFSZ, SIG_IGN);
            // setrlimit applies to the child alone, and both the soft and the hard limit are set,
            // so the tool cannot raise them again.
            const rlimit rl{limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        });
        // A storage failure is reported as a refusal, status 1.
        QCOMPARE(r.status, 1);
        // The failed command gives the space back itself: no journal left for the next command
        // to roll back, and the file at its size before.
        QCOMPARE(QDir(folder.path())
                     .entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden),
                 QStringList{});
        QCOMPARE(QFileInfo(store).size(), sizeBefore);
        // Counts lines of standard error that start with "row "; the first line is counted apart,
        // having no newline before it. At most one means the tool stopped at the first failure.
        QVERIFY2(r.err.count(QStringLiteral("\nrow ")) +
                         int(r.err.startsWith(QStringLiteral("row "))) <=
                     1,
                 qPrintable(r.err));
        QVERIFY2(r.out.endsWith(QStringLiteral("nothing was imported\n")), qPrintable(r.out));
        // A single line on standard output, the summary.
        QCOMPARE(r.out.count(u'\n'), 1);
        // Only the customer stored before the import remains, with its number and name.
        QCOMPARE(folder.exported("Customer", {"Cst:No", "Cst:LName"}), QStringList{"1,Kept"});
    }

    void set_cascades_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("invoiceCustomers");
        QTest::addColumn<QStringList>("vehicleCustomers");
        // Invoices for customers 1, 2, 1 become 10, 2, 10, and vehicle 1's customer becomes 10.
        QTest::newRow("through the file: children follow")
            << "Customer"
            << "Cst:No=1"
            << "Cst:No=10" << QStringList{"10", "2", "10"} << QStringList{"10"};
        // The label in capitals and the field without prefix, even in lower case, reach the same
        // file and field.
        QTest::newRow("label in another case, field without prefix")
            << "CUSTOMER"
            << "No=1"
            << "no=10" << QStringList{"10", "2", "10"} << QStringList{"10"};
    }

    // Guards against a change that skips the cascades of the file's relations or touches the
    // children of another record.
    void set_cascades()
    {
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QString, to);
        QFETCH(QStringList, invoiceCustomers);
        QFETCH(QStringList, vehicleCustomers);
        Folder folder;
        folder.data([](Context &ctx) {
            QVERIFY(addCustomer(ctx, 1));
            QVERIFY(addCustomer(ctx, 2));
            QVERIFY(addInvoice(ctx, 1));
            QVERIFY(addInvoice(ctx, 2));
            QVERIFY(addInvoice(ctx, 1));
            // A vehicle of customer 1, whose relation to Customer is also expected to cascade.
            QVERIFY(insertRecord<Vehicle>(ctx, [](Vehicle &v, FileManager &) { v.NO = 1; }));
        });
        const Run r = folder.run({QStringLiteral("set"), label, key, QStringLiteral("--to"), to});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        folder.data([&](Context &ctx) {
            // Key 0 of Customer: after the change, 2 sorts before 10.
            QCOMPARE(
                records<Customer>(ctx, 0, [](Customer &c, FileManager &) { return stored(c.No); }),
                (QStringList{"2", "10"}));
            QCOMPARE(
                records<Invoice>(ctx, 0, [](Invoice &i, FileManager &) { return stored(i.CstNo); }),
                invoiceCustomers);
            // Vehicles in storage order; there is only one.
            QCOMPARE(
                records<Vehicle>(ctx, -1, [](Vehicle &v, FileManager &) { return stored(v.NO); }),
                vehicleCustomers);
        });
    }

    // Guards against a change that leaves child records under the old value of a key without
    // telling the user: the relation keeps them as they are (and the change still succeeds),
    // and the warning names the child file and how many records it concerns.
    void set_warnsOfChildrenLeftBehind()
    {
        Folder folder;
        folder.data([](Context &ctx) {
            // Two invoices, numbered 1 and 2 by the file.
            QVERIFY(addInvoice(ctx, 0));
            QVERIFY(addInvoice(ctx, 0));
            // Two lines for invoice 1 and one for invoice 2. InvNo is text, so the numbers are
            // given as strings.
            for (const char *invoice : {"1", "1", "2"})
                QVERIFY(insertRecord<InvItem>(ctx, [&](InvItem &i, FileManager &) {
                    i.InvNo = QString::fromLatin1(invoice);
                }));
        });
        // Invoice 1 becomes 5, and the relation leaves its two lines holding "1".
        Run r = folder.run({"set", "Invoice", "Inv:No=1", "--to", "Inv:No=5"});
        QCOMPARE(r.status, 0);
        // The change itself succeeds and is reported on standard output; the warning goes to
        // standard error.
        QCOMPARE(r.out, QStringLiteral("Invoice: record Inv:No=1 changed\n"));
        QCOMPARE(r.err, QStringLiteral("ostrevan-data: warning: 2 records of InvItem still hold "
                                       "Itm:InvNo \"1\": the relation from Invoice leaves them as "
                                       "they are when Inv:No changes\n"));
        // The lines are unchanged: the warning only reports them.
        QCOMPARE(folder.exported("InvItem", {"Itm:InvNo"}), (QStringList{"1", "1", "2"}));

        // A change that leaves no child behind says nothing more.
        r = folder.run({"set", "Invoice", "Inv:No=5", "--to", "Inv:No=6"});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
    }

    // Guards against a lost or emptied store of users and rights leaving the shop locked out
    // for good, and against the reset dropping other users or taking a password it was not
    // given twice alike.
    void resetAdmin_data()
    {
        // "users" builds a store with two users, "missing" leaves no file, and any other value is
        // written as the file's bytes, so the empty value gives a file of 0 bytes.
        QTest::addColumn<QByteArray>("store"); // "users", "missing" or the bytes of the file
        QTest::addColumn<QString>("login");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // The clerk becomes an administrator, and boss is the "1 other user" kept.
        QTest::newRow("an existing user")
            << QByteArray("users") << "clerk" << QByteArray("new-secret\n") << 0
            << "clerk is an administrator with the new password; 1 other user was kept with their "
               "rights.\n";
        // A login the store does not have is created, and the CRLF ending the password on standard
        // input is not part of it.
        QTest::newRow("a new user beside the others")
            << QByteArray("users") << "owner" << QByteArray("new-secret\r\n") << 0
            << "Created the administrator owner in ";
        // The password arrives without a line end, and the store is created anew.
        QTest::newRow("store deleted")
            << QByteArray("missing") << "owner" << QByteArray("new-secret") << 0
            << " with the new password.\n";
        // A store of 0 bytes is moved aside before a new one is made.
        QTest::newRow("store emptied to 0 bytes")
            << QByteArray("") << "owner" << QByteArray("new-secret\n") << 0
            << "was moved aside to ";
        // Too short a password is refused with status 1. The empty text matches any output.
        QTest::newRow("password too short")
            << QByteArray("users") << "clerk" << QByteArray("short\n") << 1 << "";
    }
    void resetAdmin()
    {
        QFETCH(QByteArray, store);
        QFETCH(QString, login);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, said);
        Folder folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("Ostrevan.sec"));
        if (store == "users") {
            // The lowest hashing cost the store offers for tests.
            SecurityStore s(path, PasswordHasher::Cost::TestOnlyMinimum);
            QVERIFY(s.open().ok());
            // boss is the first administrator and adds the other users.
            const qint64 boss = s.createFirstAdministrator("boss", "boss-secret").userId;
            const qint64 clerk = s.addUser(boss, "clerk", "clerk-secret", false).userId;
            // A right "Other" with the value 6 for the clerk, to check later that the reset keeps
            // other users' rights.
            QVERIFY(s.setRights(boss, clerk, "Other", 6).ok());
        } else if (store != "missing") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(store);
        }
        // The password is read from standard input; the tool gets no password argument.
        const Run r = folder.run({"reset-admin", login}, input);
        QVERIFY2(r.status == status, qPrintable(r.err));
        QVERIFY2(r.out.contains(said), qPrintable(r.out));

        SecurityStore s(path, PasswordHasher::Cost::TestOnlyMinimum);
        // The store is opened again after the tool has changed it.
        QVERIFY(s.open(false).ok());
        const SecurityStatus in = s.authenticate(login, "new-secret");
        // The new password signs in exactly when the run succeeded.
        QCOMPARE(in.ok(), status == 0);
        if (status == 0)
            QVERIFY(s.user(in.userId)->administrator);
        if (store == "users") {
            // boss keeps the old password, so the reset touched only the login it was given.
            QVERIFY(s.authenticate("boss", "boss-secret").ok());
            // The clerk's password is new only when the clerk was the one reset.
            const SecurityStatus clerk = s.authenticate(
                "clerk", status == 0 && login == "clerk" ? "new-secret" : "clerk-secret");
            QVERIFY(clerk.ok());
            // When another login was reset, the clerk's rights survive unchanged; when the clerk
            // was reset, its rights are not compared.
            if (login != "clerk")
                QCOMPARE(s.rights(clerk.userId, "Other"), 6u);
        }
        if (store == "")
            QCOMPARE(QDir(folder.path()).entryList({"Ostrevan.sec.damaged-*"}).size(), 1);
    }

    // Guards against a change that drops values it was given (memos, decimals), or that cannot
    // name a record whose key has several components; the cascade runs down that key as well.
    void set_fieldsMemosAndKeysOfSeveralComponents()
    {
        Folder folder;
        folder.data([](Context &ctx) {
            QVERIFY(addCustomer(ctx, 1));
            // A report definition with code 1, whose two field records below share that code.
            QVERIFY(insertRecord<RRDefinition>(
                ctx, [](RRDefinition &d, FileManager &) { d.DEFNCODE = 1; }));
            for (const char *name : {"Total", "Tax"})
                QVERIFY(insertRecord<RRDEFNFIELDS>(ctx, [&](RRDEFNFIELDS &f, FileManager &) {
                    f.DEFNCODE = 1;
                    f.NAME = QString::fromLatin1(name);
                }));
        });
        // A memo with a line break and quotes and a dec(11,0) phone, all given as FIELD=VALUE
        // after --to.
        Run r = folder.run({"set", "Customer", "Cst:No=1", "--to", "Cst:City=Tampa",
                            "Cst:NOTES=two\nlines, \"quoted\"", "Cst:Phone=8005551234"});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        // RRDEFNFIELDS is named by a key of two fields, NAME and DEFNCODE. Both are given, in
        // either order.
        r = folder.run({"set", "RRDEFNFIELDS", "RRDFL:NAME=Tax", "RRDFL:DEFNCODE=1", "--to",
                        "RRDFL:PICTURE=@n9.2"});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        // The definition's code changes from 1 to 5, and both field records must follow it down
        // the key.
        r = folder.run({"set", "RRDefinition", "RRDFN:DEFNCODE=1", "--to", "RRDFN:DEFNCODE=5"});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        folder.data([](Context &ctx) {
            // The customer holds all three values, with the memo's line break and quotes intact.
            QCOMPARE(records<Customer>(ctx, 0,
                                       [](Customer &c, FileManager &f) {
                                           return c.City.toString() + u'|' +
                                                  f.memo(Customer::Memos::NOTES) + u'|' +
                                                  c.Phone.value().toString();
                                       }),
                     QStringList{"Tampa|two\nlines, \"quoted\"|8005551234"});
            // Both field records now carry 5; only Tax received the picture.
            QCOMPARE(records<RRDEFNFIELDS>(ctx, -1,
                                           [](RRDEFNFIELDS &f, FileManager &) {
                                               return stored(f.DEFNCODE) + u'|' +
                                                      f.NAME.toString() + u'|' +
                                                      f.PICTURE.toString();
                                           }),
                     (QStringList{"5|Total|", "5|Tax|@n9.2"}));
        });
    }

    void set_refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Customer 2 exists, so taking number 2 for customer 1 is refused with the duplicate-key
        // message.
        QTest::newRow("new key held by another record")
            << QStringList{"Cst:No=1", "--to", "Cst:No=2"}
            << "Duplicate Key Error: Adding this record creates a duplicate entry for the key: "
               "Customer Number Key\n";
        // No customer 9 exists, so the refusal names the key given.
        QTest::newRow("no such record") << QStringList{"Cst:No=9", "--to", "Cst:City=Tampa"}
                                        << "Customer has no record with Cst:No=9";
        // The valid City together with the too-long State: nothing of the change is written.
        QTest::newRow("text longer than the field")
            << QStringList{"Cst:No=1", "--to", "Cst:City=Tampa", "Cst:State=FLA"}
            << "Cst:State \"FLA\" is longer than the field (2 bytes at most); nothing was changed";
        // The new value for the key field must be a whole number.
        QTest::newRow("text in a number field") << QStringList{"Cst:No=1", "--to", "Cst:No=1x"}
                                                << "Cst:No \"1x\" is not a whole number";
        // The value that names the record is checked as well.
        QTest::newRow("text in the key value")
            << QStringList{"Cst:No=one", "--to", "Cst:City=Tampa"}
            << "Cst:No \"one\" is not a whole number";
    }

    // Guards against a refused change that still writes the record or some of its children, or
    // exits as if it had succeeded.
    void set_refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Folder folder;
        folder.data([](Context &ctx) {
            QVERIFY(addCustomer(ctx, 1));
            QVERIFY(addCustomer(ctx, 2));
            QVERIFY(addInvoice(ctx, 1));
        });
        // The row's arguments follow "set Customer".
        const Run r = folder.run(QStringList{"set", "Customer"} + args);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The store's own words ("UNIQUE constraint failed") never reach the user.
        QVERIFY2(!r.err.contains(QStringLiteral("constraint")), qPrintable(r.err));
        folder.data([](Context &ctx) {
            // Both customers as addCustomer left them, with the City Lakeland and a blank State.
            QCOMPARE(records<Customer>(ctx, 0,
                                       [](Customer &c, FileManager &) {
                                           return stored(c.No) + u'|' + c.City.toString() + u'|' +
                                                  c.State.toString();
                                       }),
                     (QStringList{"1|Lakeland|", "2|Lakeland|"}));
            // The invoice of customer 1 still names 1, so no cascade ran for a refused change.
            QCOMPARE(
                records<Invoice>(ctx, 0, [](Invoice &i, FileManager &) { return stored(i.CstNo); }),
                QStringList{"1"});
        });
    }

    void delete_refused_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("child");
        // Customer 1 has a vehicle, and the relation restricts its deletion.
        QTest::newRow("account with a vehicle") << "Customer"
                                                << "Cst:No=1"
                                                << "Vehicle";
        QTest::newRow("account with a work order") << "Customer"
                                                   << "Cst:No=2"
                                                   << "WorkOrderHeader";
        // Customer 3 has two invoices, numbered 1 and 2.
        QTest::newRow("account with invoices") << "Customer"
                                               << "Cst:No=3"
                                               << "Invoice";
        // Invoice 1 has a payment, which restricts deleting it.
        QTest::newRow("invoice with a payment") << "Invoice"
                                                << "Inv:No=1"
                                                << "Payments";
    }

    // Guards against a delete that ignores a restricting relation, or refuses without naming
    // the file whose records hold it back.
    void delete_refused()
    {
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QString, child);
        Folder folder;
        folder.data([](Context &ctx) {
            // Customers 1 to 3, each held back by a different child file.
            for (qint32 no : {1, 2, 3})
                QVERIFY(addCustomer(ctx, no));
            QVERIFY(insertRecord<Vehicle>(ctx, [](Vehicle &v, FileManager &) { v.NO = 1; }));
            QVERIFY(insertRecord<WorkOrderHeader>(
                ctx, [](WorkOrderHeader &w, FileManager &) { w.CustomerID = 2; }));
            QVERIFY(addInvoice(ctx, 3));
            QVERIFY(addInvoice(ctx, 3));
            QVERIFY(
                insertRecord<Payments>(ctx, [](Payments &p, FileManager &) { p.InvoiceNbr = 1; }));
            // A line of invoice 2, so that both invoices of customer 3 have children.
            QVERIFY(insertRecord<InvItem>(
                ctx, [](InvItem &i, FileManager &) { i.InvNo = QStringLiteral("2"); }));
        });
        // The export before the delete, to compare with the one after.
        const Run before = folder.run({QStringLiteral("export"), label});
        QVERIFY2(before.status == 0 && before.err.isEmpty(), qPrintable(before.err));
        const Run r = folder.run({QStringLiteral("delete"), label, key});
        QCOMPARE(r.status, 1);
        // Message 33 names the child file that restricts the delete.
        QVERIFY2(r.err.contains(expectedMessage(33, child)), qPrintable(r.err));
        // The file is unchanged, as the identical export shows.
        QCOMPARE(folder.run({QStringLiteral("export"), label}).out, before.out);
    }

    void delete_appliesTheLabelsRelations_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("linesLeft");
        // Deleting work order 1 takes its three lines, and the one line of order 2 remains.
        QTest::newRow("through the file: lines go with it")
            << "WorkOrderHeader"
            << "WOH:WorkOrderNo=1" << QStringList{"2"};
    }

    // Guards against a delete that leaves its lines behind or takes another header's lines.
    void delete_appliesTheLabelsRelations()
    {
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QStringList, linesLeft);
        Folder folder;
        folder.data([](Context &ctx) {
            for (qint32 order : {1, 2}) {
                // Headers are numbered by the file, 1 then 2.
                QVERIFY(
                    insertRecord<WorkOrderHeader>(ctx, [](WorkOrderHeader &, FileManager &) {}));
                // Three lines for order 1 and one for order 2.
                for (int line = 0; line < (order == 1 ? 3 : 1); ++line)
                    QVERIFY(insertRecord<WorkOrderItem>(
                        ctx, [&](WorkOrderItem &i, FileManager &) { i.WORKORDERNO = order; }));
            }
        });
        const Run r = folder.run({QStringLiteral("delete"), label, key});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));
        // Only order 2 is left.
        QCOMPARE(
            folder.exported(QStringLiteral("WorkOrderHeader"), {QStringLiteral("WOH:WorkOrderNo")}),
            QStringList{"2"});
        QCOMPARE(
            folder.exported(QStringLiteral("WorkOrderItem"), {QStringLiteral("Wor:WORKORDERNO")}),
            linesLeft);
    }

    void backup_targets_data()
    {
        QTest::addColumn<QString>("target");
        // The folder does not exist yet, nor does its parent.
        QTest::newRow("a new folder") << "new";
        QTest::newRow("an empty folder") << "empty";
        QTest::newRow("the folder of an earlier backup") << "earlier";
        // An earlier backup in which the tool has since run "files".
        QTest::newRow("an earlier backup since looked at") << "looked at";
    }

    // Guards against a backup refusing a folder it may use, leaving its staging folder or the
    // previous backup's files behind, counting storage rows rather than records ("1 rows" for
    // an empty file), or writing the time it was taken in a form nobody can read.
    void backup_targets()
    {
        QFETCH(QString, target);
        Folder folder;
        folder.data([](Context &ctx) { QVERIFY(addCustomer(ctx, 1, "Adams")); });
        QTemporaryDir scratch;
        // A path two levels down in a fresh temporary folder, so that the "new" row must create
        // both levels.
        QString path = scratch.filePath("Monday/backup");
        if (target == "empty") {
            // The "empty" row makes the folder first.
            QVERIFY(QDir().mkpath(path));
        } else if (target != "new") {
            // The files in the program's current layout, as a shop's are: a look at the
            // backup then changes nothing in it.
            QCOMPARE(folder.run({"files"}).status, 0);
            // The earlier backup, taken while there was one customer and no invoices.
            QCOMPARE(folder.run({"backup", path}).status, 0);
            // A second customer and an invoice, so that the second backup must replace the first
            // with more records and one more file.
            folder.data([](Context &ctx) {
                QVERIFY(addCustomer(ctx, 2, "Baker"));
                QVERIFY(addInvoice(ctx, 2));
            });
            if (target == "looked at")
                QCOMPARE(runTool(path, {"--dir", path, "files"}).status, 0);
        }
        const Run r = folder.run({"backup", path});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // "new" and "empty" back up one customer; the other rows back up two.
        const int customers = target == "new" || target == "empty" ? 1 : 2;
        // Reports records, with singular and plural forms: "1 record", "2 records".
        QVERIFY2(r.out.contains(QStringLiteral("%1: %2 copied and verified\n")
                                    .arg(storageName("Customer"),
                                         customers == 1 ? QStringLiteral("1 record")
                                                        : QStringLiteral("2 records"))),
                 qPrintable(r.out));
        // Company has no records, yet its file is copied and reported with "0 records".
        QVERIFY2(r.out.contains(storageName("Company") + ": 0 records copied and verified\n"),
                 qPrintable(r.out));
        // No line may count storage rows.
        QVERIFY(!r.out.contains(" rows"));
        QFile manifest(QDir(path).filePath("Ostrevan-backup.ini"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        // The manifest holds a line "Taken=" with the time of the backup.
        const QRegularExpressionMatch taken =
            QRegularExpression("^Taken=(.*)$", QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(manifest.readAll()));
        QVERIFY(taken.hasMatch());
        // The time must read as an ISO date and time.
        const QDateTime when = QDateTime::fromString(taken.captured(1).trimmed(), Qt::ISODate);
        QVERIFY2(when.isValid(), qPrintable(taken.captured(1)));
        // Within ten minutes of now, in UTC, which catches a time in the wrong zone or form.
        QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        // Everything in the backup folder except ".lck" files: no staging folder and no file left
        // from the earlier backup.
        QStringList held =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        held.removeIf([](const QString &n) { return n.endsWith(QLatin1String(".lck")); });
        QStringList expected{"Ostrevan-backup.ini", storageName("Company"),
                             storageName("Customer")};
        if (customers == 2)
            expected.append(storageName("Invoice"));
        // Both lists are sorted, so the order of the directory listing does not matter.
        held.sort();
        expected.sort();
        QCOMPARE(held, expected);
        // The backup restores whole into a folder of its own.
        QTemporaryDir restored;
        // The backup is restored into an empty folder, and the tool reports the customers' count.
        const Run back = runTool(restored.path(), {"--dir", restored.path(), "restore", path});
        QVERIFY2(back.status == 0, qPrintable(back.err));
        QVERIFY2(back.out.contains(
                     storageName("Customer") + ": " +
                     (customers == 1 ? QStringLiteral("1 record") : QStringLiteral("2 records")) +
                     " restored\n"),
                 qPrintable(back.out));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Each row's message must appear with the usage text, on standard error, with status 2.
        QTest::newRow("no command") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{"list"} << "unknown command \"list\"";
        QTest::newRow("files with an argument")
            << QStringList{"files", "Customer"} << "files takes no arguments";
        // "Customers" is one letter off from a label and is refused by name.
        QTest::newRow("unknown label")
            << QStringList{"export", "Customers"} << "no file is labelled \"Customers\"";
        QTest::newRow("export without label") << QStringList{"export"} << "export takes one LABEL";
        QTest::newRow("--xlsx without file") << QStringList{"export", "Customer", "--xlsx"}
                                             << "--xlsx needs the name of the workbook";
        // "-" would mean standard output, which a workbook may not go to.
        QTest::newRow("workbook to standard output")
            << QStringList{"export", "Customer", "--xlsx", "-"}
            << "--xlsx needs the name of the workbook";
        // --bom applies to CSV only and is refused together with --xlsx.
        QTest::newRow("--bom with --xlsx")
            << QStringList{"export", "Customer", "--bom", "--xlsx", "out.xlsx"}
            << "--bom is for CSV";
        // A text store cannot be exported.
        QTest::newRow("text store")
            << QStringList{"export", "RRIMPORTASCII"} << "RRIMPORTASCII is a text file";
        QTest::newRow("import without file")
            << QStringList{"import", "Customer"} << "import takes a LABEL and a FILE";
        QTest::newRow("import of a missing file")
            << QStringList{"import", "Customer", "/nonexistent/in.csv"}
            << "cannot read /nonexistent/in.csv";
        // Without --to the tool cannot tell which values name the record and which change it.
        QTest::newRow("set without --to")
            << QStringList{"set", "Customer", "Cst:No=1", "Cst:City=X"} << "set takes";
        QTest::newRow("set with nothing after --to")
            << QStringList{"set", "Customer", "Cst:No=1", "--to"} << "set takes";
        QTest::newRow("set of an unknown field")
            << QStringList{"set", "Customer", "Cst:No=1", "--to", "Cst:Nickname=Bo"}
            << "Cst:Nickname is no field of Customer";
        // The refusal also says which prefix the file's fields use.
        QTest::newRow("set of a field of another prefix")
            << QStringList{"set", "Customer", "Cst:No=1", "--to", "CUSA:City=X"}
            << "CUSA:City is no field of Customer (whose fields are named Cst:NAME)";
        // A record is named by its key, and the message says which fields to give.
        QTest::newRow("record named by a field outside its key")
            << QStringList{"set", "Customer", "Cst:LName=Smith", "--to", "Cst:City=X"}
            << "is named by its key CST:NOKEY: give Cst:No=VALUE";
        // A key of two fields given in part is refused with the full form the tool wants.
        QTest::newRow("key of several components given in part")
            << QStringList{"delete", "RRDEFNFIELDS", "RRDFL:DEFNCODE=1"}
            << "give RRDFL:DEFNCODE=VALUE RRDFL:NAME=VALUE";
        QTest::newRow("delete without key") << QStringList{"delete", "Customer"} << "delete takes";
        QTest::newRow("not FIELD=VALUE")
            << QStringList{"delete", "Customer", "Cst:No"} << "\"Cst:No\" is not FIELD=VALUE";
        // A file without a unique key has no record the tool can name.
        QTest::newRow("file without unique key")
            << QStringList{"delete", "CustExport", "EXP:NO=1"} << "CustExport has no unique key";
        // --dir given last, with no folder after it.
        QTest::newRow("--dir without folder")
            << QStringList{"files", "--dir"} << "--dir needs a folder";
        QTest::newRow("--dir of no folder") << QStringList{"--dir", "/nonexistent/folder", "files"}
                                            << "/nonexistent/folder is not a folder";
        QTest::newRow("migrate without a direction")
            << QStringList{"migrate", "postgresql://a@db/x"}
            << "migrate takes --to URL or --from URL";
        // A host and port alone is not a URL of the expected form, which the message spells out.
        QTest::newRow("migrate to no server") << QStringList{"migrate", "--to", "db.example:5432"}
                                              << "postgresql://LOGIN@HOST:PORT/DATABASE";
        // A password in the URL is refused, and the message points to ~/.pgpass instead.
        QTest::newRow("migrate with a password")
            << QStringList{"migrate", "--from", "postgresql://a:secret@db/x"} << "~/.pgpass";
    }

    void serverStore_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("said");
        // Port 1 of the loopback answers nobody: these refusals come before any connection.
        const QString server =
            "[Server]\nURL=postgresql://shop@127.0.0.1:1/ostrevan?schema=north\n";
        // Pieces that every refusal of a command that needs storage files must contain: what kind
        // of store it is, which schema on which server, the data-source file and who looks after
        // the server.
        const QStringList care{"database server", "schema north of ostrevan on 127.0.0.1:1",
                               "Ostrevan.dsn", "server's own care"};
        // Status 2: these commands work on storage files and cannot run against a server's schema.
        QTest::newRow("check") << server << QStringList{"check"} << 2 << care;
        QTest::newRow("check of one file")
            << server << QStringList{"check", "Customer"} << 2 << care;
        QTest::newRow("repair") << server << QStringList{"repair", "Customer"} << 2 << care;
        QTest::newRow("backup") << server << QStringList{"backup", "/tmp/nowhere"} << 2 << care;
        QTest::newRow("restore") << server << QStringList{"restore", "/tmp/nowhere"} << 2 << care;
        // A server that cannot be reached must be named, not taken for a folder without data.
        QTest::newRow("unreachable server")
            << server << QStringList{"files"} << 1 << QStringList{"127.0.0.1:1", "Ostrevan.dsn"};
        // A data source without a URL line is refused, naming the file and the line.
        QTest::newRow("malformed data source")
            << QString("[Server]\nHost=db\n") << QStringList{"files"} << 1
            << QStringList{"Ostrevan.dsn", "line 2"};
        // A password written in the data source is refused before any connection.
        QTest::newRow("password in the data source")
            << QString("[Server]\nURL=postgresql://shop:secret@db/ostrevan\n")
            << QStringList{"files"} << 1 << QStringList{"Ostrevan.dsn", "~/.pgpass"};
    }

    // Guards against the commands that work on whole storage files running against a server's
    // tables (or failing there with a raw error), and against a broken or unreachable data source
    // that is taken for a folder without data or leaves files behind.
    void serverStore()
    {
        QFETCH(QString, dsn);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        // The folder holds only the data-source file, so it is the one thing that decides the
        // store.
        QFile file(QDir(dir.path()).filePath("Ostrevan.dsn"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(dsn.toUtf8());
        file.close();
        // --dir comes first, then the row's arguments.
        const Run r = runTool(dir.path(), QStringList{"--dir", dir.path()} + args);
        QCOMPARE(r.status, status);
        for (const QString &word : std::as_const(said))
            QVERIFY2(r.err.contains(word), qPrintable(r.err));
        // Nothing on standard output for any row, not even a header.
        QCOMPARE(r.out, QString());
        // The folder still holds only the data-source file: no store, lock or journal was created
        // locally.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Ostrevan.dsn"});
    }

    // Guards against a mistyped command that does some work (creates or opens files) or exits
    // with the status of a refusal, or without saying what was wrong and how the tool is used.
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Folder folder;
        // runTool, not folder.run, so that the row's own arguments decide whether --dir is present
        // and where.
        const Run r = runTool(folder.path(), args);
        // Status 2, kept apart from 1, which a refused row or record gives.
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Every usage error is followed by the usage text.
        QVERIFY(r.err.contains(QStringLiteral("Usage: ostrevan-data")));
        QCOMPARE(r.out, QString());
        // A usage error must not open or create anything in the folder.
        QVERIFY2(folder.untouched(), "a usage error created files");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fragment");
        // The memo is quoted, its inner quotes doubled, and its CRLF kept inside the value.
        QTest::newRow("memos with quotes, commas and line breaks")
            << "Customer"
            << "\"line one\nline \"\"two\"\", with comma\r\nline three\"";
        // TAXRATE1 Decimal(1,5), TAXRATE2 Decimal(12345,5), SFEES 0.1 and ENVFEES 1e-7, in
        // consecutive columns.
        QTest::newRow("reals and decimals") << "Company"
                                            << "0.00001,0.12345,0.1,1e-07";
        // "a,b" is quoted for its comma, the empty second element stays empty, and "q" in quotes
        // has its quotes doubled.
        QTest::newRow("array elements") << "RRDEFNSECOND"
                                        << "\"a,b\",,\"\"\"q\"\"\"";
        // The date that was set, with blanks around it for the dates that are 0.
        QTest::newRow("dates, no dates") << "WorkOrderHeader"
                                         << ",2026-12-12,,,";
        // ((13*60+45)*60+7)*100+25 = 4950725 hundredths, stored plus 1, exports as 13:45:07.25.
        QTest::newRow("date and time with hundredths") << "RRDefinition"
                                                       << ",2026-12-12,13:45:07.25,";
        // A text field holding a day number exports as an ISO date.
        QTest::newRow("date held as text") << "PurHead"
                                           << ",2026-12-12,";
    }

    // Guards against an export that import cannot read back to the same stored records: quoting,
    // line breaks inside values, leading spaces, non-ASCII text, digits of reals and decimals,
    // array elements, memos, dates and times in their readable forms.
    void roundTrip()
    {
        QFETCH(QString, label);
        QFETCH(QString, fragment);
        Folder source;
        source.data([](Context &ctx) {
            QVERIFY(insertRecord<Customer>(ctx, [](Customer &c, FileManager &f) {
                // A comma and quotes in one name.
                c.LName = QStringLiteral("O'Brien, \"Bud\"");
                // Leading spaces, which a reader that trims values would lose.
                c.FName = QStringLiteral("  Ann");
                c.City = QStringLiteral("Zürich");
                f.memo(Customer::Memos::NOTES) =
                    QStringLiteral("line one\nline \"two\", with comma\r\nline three");
            }));
            QVERIFY(insertRecord<Customer>(ctx, [](Customer &c, FileManager &f) {
                c.LName = QStringLiteral("Plain");
                // A memo holding a sign beyond ASCII, a comma and a closing line break.
                f.memo(Customer::Memos::STATEMENTMSG) = QStringLiteral("€ 5,00\n");
            }));
            QVERIFY(insertRecord<Company>(ctx, [](Company &c, FileManager &) {
                c.NAME = QStringLiteral("A,B");
                QVERIFY(c.TAXRATE1.set(Decimal(1, 5)));
                QVERIFY(c.TAXRATE2.set(Decimal(12345, 5)));
                c.SFEES = 0.1;
                c.ENVFEES = 1e-7;
            }));
            QVERIFY(insertRecord<Company>(ctx, [](Company &c, FileManager &) {
                c.SFEES = 999999.99;
                // 2/3 has no short decimal form. Its exported digits must read back to the same
                // double, or the stored bytes differ.
                c.ENVFEES = 2.0 / 3.0;
                // Decimal(99999, 5) is 0.99999.
                QVERIFY(c.TAXRATE1.set(Decimal(99999, 5)));
            }));
            QVERIFY(insertRecord<RRDEFNSECOND>(ctx, [](RRDEFNSECOND &s, FileManager &) {
                s.RECORDNUMBER = 7;
                s.FILTER = QStringLiteral("Cst:No > 5");
                s.FROMVALUE[0] = QStringLiteral("a,b");
                s.FROMVALUE[2] = QStringLiteral("\"q\"");
                s.TOVALUE[1] = QStringLiteral("x, y");
            }));
            const qint32 day = qint32(QDate(2026, 12, 12).toJulianDay());
            QVERIFY(insertRecord<WorkOrderHeader>(ctx, [&](WorkOrderHeader &w, FileManager &) {
                w.WO_Date = day;
                w.WorkCompletedDate = 0;
                w.AuthorizedDate = 0;
            }));
            QVERIFY(insertRecord<RRDefinition>(ctx, [&](RRDefinition &d, FileManager &) {
                d.DATEMODIFIED = day;
                // A date and a time, for the "date and time with hundredths" row.
                d.TIMEMODIFIED = ((13 * 60 + 45) * 60 + 7) * 100 + 25 + 1;
            }));
            QVERIFY(insertRecord<PurHead>(
                ctx, [&](PurHead &p, FileManager &) { p.Date = QString::number(day); }));
        });
        const Run exported = source.run({QStringLiteral("export"), label});
        QCOMPARE(exported.status, 0);
        QCOMPARE(exported.err, QString());
        // The fragment shows that the export writes the hard values in the form expected, not
        // merely some form that imports again.
        QVERIFY2(exported.out.contains(fragment), qPrintable(exported.out));

        Folder target;
        // The report filter's parent entry, which an import requires.
        target.data([](Context &ctx) {
            // Record 7 of RRDEFNFILES, the parent that RRDEFNSECOND's RECORDNUMBER 7 names. The
            // import is refused without it.
            QVERIFY(insertRecord<RRDEFNFILES>(
                ctx, [](RRDEFNFILES &f, FileManager &) { f.RECORDNUMBER = 7; }));
        });
        // The import reads the source's export from standard input.
        const Run imported = target.run({QStringLiteral("import"), label, QStringLiteral("-")},
                                        exported.out.toUtf8());
        QVERIFY2(imported.status == 0 && imported.err.isEmpty(), qPrintable(imported.err));
        // The target's export is the same text as the source's.
        QCOMPARE(target.run({QStringLiteral("export"), label}).out, exported.out);
        // The stored bytes, memos included, are equal too, which catches a change the export would
        // print the same.
        QCOMPARE(target.stored(label), source.stored(label));
    }

    void csv_rows_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("line");
        // An empty last value keeps its place, as a trailing comma.
        QTest::newRow("plain") << QStringList{"a", "b c", ""} << "a,b c,";
        QTest::newRow("comma") << QStringList{"a,b"} << "\"a,b\"";
        QTest::newRow("quotes doubled") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"";
        // Both CRLF and LF stay inside their quoted values.
        QTest::newRow("line breaks kept") << QStringList{"1\r\n2", "3\n"} << "\"1\r\n2\",\"3\n\"";
        QTest::newRow("outer spaces kept") << QStringList{" x", "y "} << "\" x\",\"y \"";
        // A single empty value is written as "" in quotes, so the row is not mistaken for a blank
        // line, which the importer skips.
        QTest::newRow("one empty value stays a row") << QStringList{""} << "\"\"";
    }

    // Guards against values that a reader of RFC 4180 would split, merge or change.
    void csv_rows()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, line);
        // The exact text written must match, so a writer that quotes more than needed fails too.
        QCOMPARE(csv::formatRow(values), line);
        QList<csv::Row> rows;
        QString error;
        // The line sits between the header "h" and a last row, and ends with CRLF, so the parser
        // must find where it ends.
        QVERIFY(
            csv::parse(QStringLiteral("h\n") + line + QStringLiteral("\r\nlast\n"), &rows, &error));
        // Three rows, however many physical lines the values span.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].values, values);
        QCOMPARE(rows.last().values, QStringList{"last"});
    }

    void csv_malformed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The quote opened on row 2 runs to the end of the text.
        QTest::newRow("quote never closed") << "a\n\"b\nc,d\n"
                                            << "row 2: a quoted value is never closed";
        // The "x" after the quoted 2 is reported for value 2 of row 2.
        QTest::newRow("text after the closing quote")
            << "a,b\n1,\"2\"x\n"
            << "row 2: text follows the closing quote of value 2";
        // Row 1 spans two physical lines and the blank line is row 2, so "\"c\"d" is row 3.
        // Counting physical lines would say 4.
        QTest::newRow("rows counted past a line break in a value") << "\"a\nb\"\n\n\"c\"d\n"
                                                                   << "row 3: text follows";
    }

    // Guards against malformed input read as some other rows instead of refused with its row.
    void csv_malformed()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QList<csv::Row> rows;
        QString got;
        // parse returns false for input it refuses.
        QVERIFY(!csv::parse(text, &rows, &got));
        // The message must start with the row, and the text after the expected part may differ.
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }
};

// Runs the test slots without a GUI application object, which the tool's process tests do not
// need.
QTEST_GUILESS_MAIN(TstDataTool)
#include "tst_datatool.moc"
