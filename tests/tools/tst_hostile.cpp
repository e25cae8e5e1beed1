// Hostile commands of the data tool, typed the way a tired owner mistypes them or a hostile
// tester tries them: each row says the shop it starts from, the command line, the exit status,
// a fragment of what the tool says, and what must be exactly as it was afterwards.
//
// To add a case, add a row to hostile_data(). A command line may name these places:
//   {dir}      the shop's working folder (every command line gets --dir {dir} in front)
//   {in}       a file outside the shop holding the row's input bytes
//   {scratch}  an empty folder outside the shop
//   {another shop}         another shop's working folder, outside this one
//   {folder with NAME}     a folder outside the shop holding one file NAME
//   {backup}               a backup of the shop taken by the tool, after which the shop got
//                          one more account; {backup with TAMPER} the same, then tampered with
//                          as backupTampers() says
// What stays untouched is a list of data file labels (every record and memo compared byte for
// byte), "*" for every data file of the shop, "file:NAME" for a file of the working folder
// (compared by its SHA-256, its absence included), or "outside:PLACE" for every file of a place
// outside the shop.

// The tables below are mostly string literals; they read better without a macro around each.
#undef QT_NO_CAST_FROM_ASCII

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "insertrecord.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "registry.h"
#include "storefault.h"
#include "teststore.h"
#include "toolshop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace {

/// A shop's working folder on the store of this run, and what it holds.
class Shop : public ToolShop
{
public:
    /// What \p what holds now: the records of a data file, or the checksum of a file.
    QByteArray state(const QString &what) const
    {
        if (what.startsWith(QStringLiteral("file:"))) {
            QFile f(QDir(path()).filePath(what.mid(5)));
            if (!f.open(QIODevice::ReadOnly))
                return "absent";
            return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
        QByteArray records;
        data([&](Context &ctx) {
            const FileDecl *decl = Registry::instance().byLabel(what);
            if (!decl) {
                records = "no file " + what.toUtf8();
                return;
            }
            FileManager &f = ctx.file(decl->id);
            // A file created empty by the command holds no records, as a missing one.
            if (!ctx.database().storage().exists(f.storageFileName()))
                return;
            if (!f.open(false)) {
                records = "cannot be opened";
                return;
            }
            f.setStart(decl->primaryKey());
            while (f.next()) {
                records +=
                    QByteArray(reinterpret_cast<const char *>(f.record()), decl->recordBytes);
                for (const QString &memo : f.memos())
                    records += '\0' + memo.toUtf8();
                records += "\0\n";
            }
            f.close();
        });
        return records;
    }

    /// The data files \p untouched names ("*": every stored data file).
    static QStringList expanded(const QStringList &untouched)
    {
        QStringList what;
        for (const QString &u : untouched) {
            if (u != QStringLiteral("*")) {
                what.append(u);
                continue;
            }
            for (int i = 0; i < FileCount; ++i) {
                const FileDecl &decl = Registry::instance().file(FileId(i));
                if (decl.kind == StoreKind::Keyed && !decl.isAlias)
                    what.append(decl.label);
            }
        }
        return what;
    }
};

bool addCustomer(Context &ctx, qint32 no, const char *lastName)
{
    return insertRecord<Customer>(ctx, [&](Customer &c, FileManager &) {
        c.No = no;
        c.LName = QString::fromLatin1(lastName);
    });
}

// A small shop: three accounts, the first with two invoices, a line and a payment; a product.
void smallShop(Context &ctx)
{
    QVERIFY(insertRecord<Company>(
        ctx, [](Company &c, FileManager &) { c.NAME = QStringLiteral("Shop"); }));
    QVERIFY(addCustomer(ctx, 1, "Adams"));
    QVERIFY(addCustomer(ctx, 2, "Baker"));
    QVERIFY(addCustomer(ctx, 3, "Clark"));
    for (int i = 0; i < 2; ++i)
        QVERIFY(insertRecord<Invoice>(ctx, [](Invoice &inv, FileManager &) { inv.CstNo = 1; }));
    QVERIFY(insertRecord<InvItem>(
        ctx, [](InvItem &i, FileManager &) { i.InvNo = QStringLiteral("1"); }));
    QVERIFY(insertRecord<Payments>(ctx, [](Payments &p, FileManager &) { p.InvoiceNbr = 1; }));
    QVERIFY(
        insertRecord<Product>(ctx, [](Product &p, FileManager &) { p.NO = QStringLiteral("P1"); }));
}

// Accounts whose text a spreadsheet would run as formulas, and a negative decimal that it
// would not.
void formulaShop(Context &ctx)
{
    QVERIFY(insertRecord<Company>(
        ctx, [](Company &c, FileManager &) { c.NAME = QStringLiteral("Shop"); }));
    QVERIFY(insertRecord<Customer>(ctx, [](Customer &c, FileManager &f) {
        c.No = 1;
        c.LName = QStringLiteral("=1+2");
        c.FName = QStringLiteral("@SUM(A1)");
        c.City = QStringLiteral("-2+3");
        f.memo(Customer::Memos::NOTES) = QStringLiteral("+cmd");
    }));
    QVERIFY(insertRecord<Product>(ctx, [](Product &p, FileManager &) {
        p.NO = QStringLiteral("P1");
        QVERIFY(p.PRICE.set(Decimal(-500, 2)));
    }));
}

/// The shops a row may start from, by name.
const QHash<QString, std::function<void(Context &)>> &fixtures()
{
    static const QHash<QString, std::function<void(Context &)>> all{
        {QStringLiteral("shop"), smallShop},
        {QStringLiteral("formulas"), formulaShop},
    };
    return all;
}

struct Run
{
    int status = -1;
    QString said; ///< standard output and standard error
};

Run runTool(const QString &workingFolder, const QStringList &args)
{
    const ToolRun r = runDataTool(workingFolder, args);
    return {r.status, r.out + r.err};
}

QByteArray csvOfCustomers(const QByteArray &rows)
{
    return "Cst:No,Cst:LName\n" + rows;
}

// Another shop with as many accounts as smallShop, under other names, and a vendor (a file
// smallShop does not have).
void anotherShop(Context &ctx)
{
    QVERIFY(insertRecord<Company>(
        ctx, [](Company &c, FileManager &) { c.NAME = QStringLiteral("Other"); }));
    QVERIFY(addCustomer(ctx, 1, "Xavier"));
    QVERIFY(addCustomer(ctx, 2, "Young"));
    QVERIFY(addCustomer(ctx, 3, "Zimmer"));
    QVERIFY(insertRecord<Invoice>(ctx, [](Invoice &inv, FileManager &) { inv.CstNo = 3; }));
    QVERIFY(insertRecord<Vendor>(ctx, [](Vendor &, FileManager &) {}));
}

/// The name of the storage file of \p label.
QString storageName(const char *label)
{
    return Registry::instance().byLabel(QString::fromLatin1(label))->storageFileName();
}

/// What a backup is put through after it was taken, by name: \p backup is its folder, \p other
/// another shop's working folder.
const QHash<QString, std::function<void(const QString &backup, const QString &other)>> &
backupTampers()
{
    static const QHash<QString, std::function<void(const QString &, const QString &)>> all{
        {QStringLiteral("another shop's Customer file"),
         [](const QString &backup, const QString &other) {
             const QString name = storageName("Customer");
             QFile::remove(QDir(backup).filePath(name));
             QFile::copy(QDir(other).filePath(name), QDir(backup).filePath(name));
         }},
        {QStringLiteral("a link to another shop's Customer file"),
         [](const QString &backup, const QString &other) {
             const QString name = storageName("Customer");
             QFile::remove(QDir(backup).filePath(name));
             QFile::link(QDir(other).filePath(name), QDir(backup).filePath(name));
         }},
        {QStringLiteral("a file it does not list"),
         [](const QString &backup, const QString &other) {
             QFile::copy(QDir(other).filePath(storageName("Vendor")),
                         QDir(backup).filePath(storageName("Vendor")));
         }},
        {QStringLiteral("Customer taken out of its list"),
         [](const QString &backup, const QString &) {
             QSettings list(QDir(backup).filePath("Ostrevan-backup.ini"), QSettings::IniFormat);
             for (const char *group : {"Files/", "Size/", "Sha256/"})
                 list.remove(QString::fromLatin1(group) + storageName("Customer"));
             QFile::remove(QDir(backup).filePath(storageName("Customer")));
         }},
        {QStringLiteral("a changed count"),
         [](const QString &backup, const QString &) {
             QSettings list(QDir(backup).filePath("Ostrevan-backup.ini"), QSettings::IniFormat);
             list.setValue("Files/" + storageName("Customer"), 99);
         }},
        {QStringLiteral("changed bytes"),
         [](const QString &backup, const QString &) {
             QFile f(QDir(backup).filePath(storageName("Customer")));
             if (f.open(QIODevice::ReadWrite) && f.seek(f.size() - 200))
                 f.write("tampered");
         }},
    };
    return all;
}

/// The SHA-256 of every file under \p path, by name; of a file, its own.
QByteArray contentsOf(const QString &path)
{
    QByteArray state;
    if (QFileInfo(path).isFile()) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                   : QByteArray("unreadable");
    }
    QStringList names;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    names.sort();
    for (const QString &n : std::as_const(names)) {
        QFile f(n);
        state += n.toUtf8() + ' ' +
                 (f.open(QIODevice::ReadOnly)
                      ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                      : QByteArray("folder")) +
                 '\n';
    }
    return state;
}

} // namespace

class TstHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }

    void hostile_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QStringList>("untouched");

        const QStringList accounts{"Customer", "Invoice"};
        const QStringList all{"*"};

        // Aliases carry no relations of their own: changing or deleting through one would skip
        // the rules that keep invoices with their account.
        QTest::newRow("delete through an alias")
            << "shop" << QStringList{"delete", "CustAlias", "CUSA:No=1"} << QByteArray() << 1
            << "CustAlias is an alias of Customer" << all;
        QTest::newRow("set through an alias")
            << "shop" << QStringList{"set", "custalias", "CUSA:No=1", "--to", "CUSA:No=9"}
            << QByteArray() << 1 << "use Customer" << all;
        QTest::newRow("delete through an invoice alias")
            << "shop" << QStringList{"delete", "Invoice_Alias", "INVA:No=1"} << QByteArray() << 1
            << "use Invoice" << all;

        // A blank number would renumber the account to 0 and take its invoices with it.
        QTest::newRow("blank account number")
            << "shop" << QStringList{"set", "Customer", "Cst:No=1", "--to", "Cst:No="}
            << QByteArray() << 1 << "Cst:No may not be blank" << all;
        QTest::newRow("blank invoice number")
            << "shop" << QStringList{"set", "Invoice", "Inv:No=1", "--to", "Inv:No= "}
            << QByteArray() << 1 << "Inv:No may not be blank" << all;

        // Values that would change silently on their way in.
        QTest::newRow("import: more places than dec(7,2)")
            << "shop" << QStringList{"import", "Product", "{in}"}
            << QByteArray("Prd:NO,Prd:PRICE\nP2,1.00\nP3,1.005\n") << 1
            << "row 3: refused: Prd:PRICE \"1.005\" has 3 decimal places; dec(7,2) keeps 2"
            << QStringList{"Product"};
        QTest::newRow("set: more places than dec(7,2)")
            << "shop" << QStringList{"set", "Product", "Prd:NO=P1", "--to", "Prd:PRICE=0.125"}
            << QByteArray() << 1 << "has 3 decimal places" << QStringList{"Product"};
        QTest::newRow("import: a real of inf")
            << "shop" << QStringList{"import", "Invoice", "{in}"}
            << QByteArray("Inv:CstNo,Inv:Total\n2,10\n2,inf\n") << 1
            << "row 3: refused: Inv:Total \"inf\" is not a finite number" << accounts;
        QTest::newRow("import: a real of nan")
            << "shop" << QStringList{"import", "Invoice", "{in}"}
            << QByteArray("Inv:CstNo,Inv:Total\n2,nan\n") << 1
            << "row 2: refused: Inv:Total \"nan\" is not a finite number" << accounts;
        QTest::newRow("import: a phone number with a decimal place")
            << "shop" << QStringList{"import", "Customer", "{in}"}
            << QByteArray("Cst:No,Cst:Phone\n4,5551234567\n5,5551234567.5\n") << 1
            << "row 3: refused: Cst:Phone \"5551234567.5\" has 1 decimal place; dec(11,0) keeps "
               "none"
            << accounts;
        QTest::newRow("set: a real of -1e308")
            << "shop" << QStringList{"set", "Invoice", "Inv:No=1", "--to", "Inv:Total=-1e308"}
            << QByteArray() << 1 << "Inv:Total \"-1e308\" is out of range" << accounts;

        // Line ends and characters.
        QTest::newRow("import: CR-only line ends, a bad row among them")
            << "shop" << QStringList{"import", "Customer", "{in}"}
            << QByteArray("Cst:No,Cst:LName\r4,Dunn\rx,Eve\r") << 1
            << "row 3: refused: Cst:No \"x\" is not a whole number" << accounts;
        QTest::newRow("import: an escape character in a name")
            << "shop" << QStringList{"import", "Customer", "{in}"}
            << csvOfCustomers("4,Dunn\n5,\"E\x1b[2Jve\"\n") << 1 << "row 3: refused: Cst:LName"
            << accounts;
        QTest::newRow("import: a line break in a one-line field")
            << "shop" << QStringList{"import", "Customer", "{in}"}
            << csvOfCustomers("4,\"Du\nnn\"\n") << 1 << "holds a control character" << accounts;
        QTest::newRow("import: a zero byte in a name")
            << "shop" << QStringList{"import", "Customer", "{in}"}
            << csvOfCustomers(QByteArray("4,Du\0nn\n", 8)) << 1 << "holds a control character"
            << accounts;
        QTest::newRow("set: a bell in a name")
            << "shop" << QStringList{"set", "Customer", "Cst:No=1", "--to", "Cst:LName=A\x07"}
            << QByteArray() << 1 << "Cst:LName \"A\\x07\" holds a control character (U+0007)"
            << accounts;
        QTest::newRow("import: an escape in a memo")
            << "shop" << QStringList{"import", "Customer", "{in}"}
            << QByteArray("Cst:No,Cst:NOTES\n4,\"line 1\r\nline 2\"\n5,\"\x1b]0;x\x07\"\n") << 1
            << "row 3: refused: Cst:NOTES" << accounts;

        // The spreadsheet form marks text that would run as a formula; plain CSV is exact.
        QTest::newRow("export --bom: a formula in a name")
            << "formulas" << QStringList{"export", "Customer", "--bom"} << QByteArray() << 0
            << ",'=1+2," << all;
        QTest::newRow("export --bom: @ in a name")
            << "formulas" << QStringList{"export", "Customer", "--bom"} << QByteArray() << 0
            << ",'@SUM(A1)," << all;
        QTest::newRow("export --bom: - in a city")
            << "formulas" << QStringList{"export", "Customer", "--bom"} << QByteArray() << 0
            << ",'-2+3," << all;
        QTest::newRow("export --bom: + in a memo")
            << "formulas" << QStringList{"export", "Customer", "--bom"} << QByteArray() << 0
            << ",'+cmd" << all;
        QTest::newRow("export --bom: a negative price stays a number")
            << "formulas" << QStringList{"export", "Product", "--bom"} << QByteArray() << 0
            << ",-5.00" << all;
        QTest::newRow("plain export: a formula as it is stored")
            << "formulas" << QStringList{"export", "Customer"} << QByteArray() << 0 << ",=1+2,"
            << all;

        // An output is written only over a file of its own kind: a mistyped name must never
        // cost the shop a data file, its users or its settings.
        QTest::newRow("export --xlsx over a data file")
            << "shop" << QStringList{"export", "Customer", "--xlsx", "{in}"}
            << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\1') << 1
            << "is not a spreadsheet workbook and is left as it is" << all;
        QTest::newRow("export --xlsx over a settings file")
            << "shop" << QStringList{"export", "Customer", "--xlsx", "{in}"}
            << QByteArray("[Main]\nMaximized=1\n") << 1
            << "is not a spreadsheet workbook and is left as it is" << all;
        QTest::newRow("export --xlsx onto a folder")
            << "shop" << QStringList{"export", "Customer", "--xlsx", "{scratch}"} << QByteArray()
            << 1 << "is not a plain file" << all;

        // A tax rate is a fraction: 6 meant as 6 % would charge 600 % on every line.
        QTest::newRow("set: a tax rate of 6")
            << "shop" << QStringList{"set", "Company", "COM:RECID=1", "--to", "COM:TAXRATE1=6"}
            << QByteArray() << 1 << "COM:TAXRATE1 \"6\" is outside the range 0 to 1"
            << QStringList{"Company"};
        QTest::newRow("import: a negative tax rate")
            << "shop" << QStringList{"import", "Company", "{in}"}
            << QByteArray("COM:RECID,COM:TAXRATE2\n7,-0.01\n") << 1
            << "row 2: refused: COM:TAXRATE2 \"-0.01\" is outside the range 0 to 1"
            << QStringList{"Company"};

        // Input that is no CSV at all must be refused, not end the tool.
        QTest::newRow("import /dev/zero")
            << "shop" << QStringList{"import", "Customer", "/dev/zero"} << QByteArray() << 1
            << "row 1 is longer than any row of Customer" << all;
        QTest::newRow("import /dev/urandom")
            << "shop" << QStringList{"import", "Customer", "/dev/urandom"} << QByteArray() << 1
            << "nothing was imported" << all;
        QTest::newRow("import: a row longer than the layout")
            << "shop" << QStringList{"import", "Customer", "{in}"}
            << csvOfCustomers("4,Dunn\n5," + QByteArray(1 << 20, 'x') + "\n") << 1
            << "row 3 is longer than any row of Customer" << accounts;

        // A backup goes only into a new or empty folder or an earlier backup's; a restore takes
        // exactly the backup its list describes. On a server both are the server's own care.
        if (!testsOnServer()) {
            QTest::newRow("backup into the working folder itself")
                << "shop" << QStringList{"backup", "{dir}"} << QByteArray() << 1
                << "is the working folder itself" << all;
            QTest::newRow("backup with a blank folder name")
                << "shop" << QStringList{"backup", ""} << QByteArray() << 1
                << "No folder was named for the backup"
                << QStringList{"*", "file:Ostrevan-backup.ini", "file:Ostrevan.sec"};
            QTest::newRow("backup into another shop's working folder")
                << "shop" << QStringList{"backup", "{another shop}"} << QByteArray() << 1
                << "is the working folder of a shop" << QStringList{"*", "outside:{another shop}"};
            const QList<std::pair<QString, QString>> held{
                {"Ostrevan.sec", "holds the data of a shop (Ostrevan.sec)"},
                {storageName("Customer"), "holds the data of a shop"},
                {"Ostrevan.dsn", "is the working folder of a shop (it holds Ostrevan.dsn)"},
                {".Ostrevan.lck", "is the working folder of a shop (it holds .Ostrevan.lck)"},
                {"notes.txt", "is not empty and holds no backup"},
            };
            for (const auto &[name, says] : held) {
                const QString place = "{folder with " + name + "}";
                QTest::newRow(qPrintable("backup into a folder holding " + name))
                    << "shop" << QStringList{"backup", place} << QByteArray() << 1 << says
                    << QStringList{"*", "outside:" + place};
            }
            QTest::newRow("backup over a file")
                << "shop" << QStringList{"backup", "{in}"} << QByteArray() << 1
                << "is a file, not a folder" << QStringList{"*", "outside:{in}"};

            QTest::newRow("restore of a folder holding no backup")
                << "shop" << QStringList{"restore", "{scratch}"} << QByteArray() << 1
                << "holds no finished backup" << all;
            const QList<std::pair<QString, QString>> tampered{
                {"another shop's Customer file", "is not the file the backup took"},
                {"a link to another shop's Customer file", "is a link, not a file"},
                {"a file it does not list", "which its list does not name"},
                {"Customer taken out of its list", "has been altered since the backup was taken"},
                {"a changed count", "has been altered since the backup was taken"},
                {"changed bytes", "is not the file the backup took"},
            };
            for (const auto &[tamper, says] : tampered)
                QTest::newRow(qPrintable("restore of a backup with " + tamper))
                    << "shop" << QStringList{"restore", "{backup with " + tamper + "}"}
                    << QByteArray() << 1 << says << all;
        }
    }

    // Guards against a command that changes or loses a shop's data it was not meant to touch,
    // ends without a word of why, or reports a refusal as success.
    void hostile()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, says);
        QFETCH(QStringList, untouched);

        Shop shop;
        QVERIFY2(fixtures().contains(fixture), qPrintable(fixture));
        shop.data(fixtures().value(fixture));
        QTemporaryDir outside;
        const QString in = outside.filePath(QStringLiteral("in.csv"));
        QFile inFile(in);
        QVERIFY(inFile.open(QIODevice::WriteOnly));
        inFile.write(input);
        inFile.close();
        const QString scratch = outside.filePath(QStringLiteral("scratch"));
        QVERIFY(QDir().mkpath(scratch));
        QHash<QString, QString> places{
            {QStringLiteral("{dir}"), shop.path()},
            {QStringLiteral("{in}"), in},
            {QStringLiteral("{scratch}"), scratch},
        };
        // The places outside the shop that the row names, made for it.
        std::optional<Shop> other;
        if (!testsOnServer()) {
            other.emplace();
            other->data(anotherShop);
            places.insert(QStringLiteral("{another shop}"), other->path());
        }
        for (const QString &a : std::as_const(args) + untouched) {
            const QRegularExpressionMatch with =
                QRegularExpression(QStringLiteral("\\{folder with (.+)\\}")).match(a);
            if (with.hasMatch() && !places.contains(with.captured(0))) {
                const QString folder = outside.filePath(QStringLiteral("with ") + with.captured(1));
                QVERIFY(QDir().mkpath(folder));
                QFile held(QDir(folder).filePath(with.captured(1)));
                QVERIFY(held.open(QIODevice::WriteOnly));
                held.write("kept as it is");
                places.insert(with.captured(0), folder);
            }
            const QRegularExpressionMatch backup =
                QRegularExpression(QStringLiteral("\\{backup(?: with (.+))?\\}")).match(a);
            if (backup.hasMatch() && !places.contains(backup.captured(0))) {
                const QString folder = outside.filePath(QStringLiteral("backup"));
                const Run taken = runTool(shop.path(), {"--dir", shop.path(), "backup", folder});
                QVERIFY2(taken.status == 0, qPrintable(taken.said));
                shop.data([](Context &ctx) { QVERIFY(addCustomer(ctx, 4, "Dunn")); });
                if (!backup.captured(1).isEmpty()) {
                    QVERIFY2(backupTampers().contains(backup.captured(1)), qPrintable(a));
                    backupTampers().value(backup.captured(1))(folder, other->path());
                }
                places.insert(backup.captured(0), folder);
            }
        }
        QStringList line{QStringLiteral("--dir"), shop.path()};
        for (QString a : args) {
            for (auto it = places.begin(); it != places.end(); ++it)
                a.replace(it.key(), it.value());
            line.append(a);
        }

        const QStringList watched = Shop::expanded(untouched);
        const auto stateOf = [&](const QString &w) {
            return w.startsWith(QStringLiteral("outside:")) ? contentsOf(places.value(w.mid(8)))
                                                            : shop.state(w);
        };
        QHash<QString, QByteArray> before;
        for (const QString &w : watched)
            before.insert(w, stateOf(w));

        const Run r = runTool(shop.path(), line);
        QVERIFY2(r.status == status,
                 qPrintable(QStringLiteral("exit %1, said:\n%2").arg(r.status).arg(r.said)));
        QVERIFY2(r.said.contains(says),
                 qPrintable(QStringLiteral("missing «%1» in:\n%2").arg(says, r.said)));
        for (const QString &w : watched)
            QVERIFY2(stateOf(w) == before.value(w), qPrintable(w + QStringLiteral(" changed")));
    }

    // An import on the server holds its file only for the statement that stores the rows: a
    // station changing a record meanwhile goes on at once, and the import stays all or none.
    // The import is held halfway by giving it its rows through standard input in two parts.
    void import_othersKeepWriting()
    {
        if (!testsOnServer())
            QSKIP("a folder's file takes one writer at a time");
        Shop shop;
        shop.data(smallShop);
        const QString importer =
            QStringLiteral("importer%1").arg(QCoreApplication::applicationPid());
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("USER"), importer); // names the import's connection
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(OSTREVAN_DATA_TOOL),
                   {QStringLiteral("--dir"), shop.path(), QStringLiteral("import"),
                    QStringLiteral("Customer"), QStringLiteral("-")});
        QVERIFY(tool.waitForStarted());
        QByteArray first = "Cst:No,Cst:LName\n";
        for (int no = 10; no < 2010; ++no)
            first += QByteArray::number(no) + ",Imported\n";
        tool.write(first);
        QVERIFY(tool.waitForBytesWritten());

        // Waits until the import, its transaction open, waits for the rest of its rows.
        const PgSource src = testServerSource(shop.path());
        const QString watch = QStringLiteral("watch-import");
        {
            QSqlDatabase db = serverConnection(src, watch);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            const auto waiting = [&] {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                         "application_name LIKE ? AND state = 'idle in "
                                         "transaction' AND backend_xid IS NOT NULL"));
                q.addBindValue(QStringLiteral("% (") + importer + ')');
                return q.exec() && q.next() && q.value(0).toInt() == 1;
            };
            QTRY_VERIFY_WITH_TIMEOUT(waiting(), 60000);
        }
        QSqlDatabase::removeDatabase(watch);

        const Run set =
            runTool(shop.path(), {QStringLiteral("--dir"), shop.path(), QStringLiteral("set"),
                                  QStringLiteral("Customer"), QStringLiteral("Cst:No=2"),
                                  QStringLiteral("--to"), QStringLiteral("Cst:LName=Changed")});
        QVERIFY2(set.status == 0, qPrintable(set.said));

        // The last row but one repeats a number given earlier in the same import.
        tool.write("2010,Imported\n500,Again\n2011,Imported\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(120000));
        const QString said = QString::fromUtf8(tool.readAll() + tool.readAllStandardError());
        QVERIFY2(tool.exitCode() == 1, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("row 2003: Duplicate Key Error")), qPrintable(said));

        QStringList names;
        shop.data([&](Context &ctx) {
            FileManager &f = ctx.file(FileId::Customer);
            QVERIFY(f.open(false));
            f.setStart(Registry::instance().file(FileId::Customer).primaryKey());
            while (f.next())
                names.append(ctx.buffer<Customer>().LName.toString());
            f.close();
        });
        QCOMPARE(names, (QStringList{"Adams", "Changed", "Clark"}));
    }
};

QTEST_GUILESS_MAIN(TstHostile)
#include "tst_hostile.moc"
