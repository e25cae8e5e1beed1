// Measures the program's start-up, from the program-wide objects to the login window, on an empty
// working folder and on one whose data files hold a million records, and prints both times and
// their ratio (large folder / empty folder). Start-up must not do work that grows with the data:
// the ratio is expected to stay at or below 1.2.
//
// Build and run:
//     ninja -C build bench_startup && QT_QPA_PLATFORM=offscreen build/bench/bench_startup
// Options:
//     --rounds N    timed start-ups per folder (default 15), after one untimed one each
//     --records N   records in the large folder in all (default 1000000)
//     --keep        keep the folders and print where they are
//
// Three folders each hold a security store with one administrator, so that the login window
// opens rather than the first-run window: the empty folder holds nothing else, the folder of
// empty files holds the large folder's files without records, and the large folder's files are
// created by the data layer (so their layout is its own) and filled with plain SQLite bulk
// inserts. The folders live in /dev/shm when it exists, so that the disk's speed plays no part;
// the rounds take the folders in turn, the first folder turning round each time, so that warming
// caches favour none. Exits with 2 when the ratio is above 1.2.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "logindialog.h"
#include "main.h"
#include "program.h"
#include "recordcodec.h"
#include "registry.h"
#include "securitystore.h"

#include "benchsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

using bench::die;
using bench::FailingSink;
using bench::median;
using bench::minimum;
using bench::Plain;

// The last \p n characters of \p s: record numbers stay distinct in short text fields as long as
// the field can hold them.
std::string rightmost(const std::string &s, int n)
{
    if (n <= 0)
        return {};
    return int(s.size()) <= n ? s : s.substr(s.size() - size_t(n));
}

// Binds the values of record \p i of \p decl: every column gets one (they are NOT NULL), numbers
// that fit their field, text that fits its length, arrays as zeroed blobs of their size.
void bindRecord(sqlite3_stmt *st, const FileDecl &decl, const RecordCodec &codec, qint64 i,
                std::vector<std::string> &texts)
{
    texts.clear();
    texts.reserve(decl.fields.size() + decl.memos.size());
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_int64(st, 2, 1);
    const std::string number = std::to_string(i);
    for (int f = 0; f < decl.fields.size(); ++f) {
        const int col = codec.column(f);
        if (col < 0)
            continue;
        const FieldDecl &fd = decl.fields[f];
        const int param = col + 3;
        if (fd.count > 1) {
            sqlite3_bind_zeroblob(st, param, fd.size);
            continue;
        }
        switch (fd.kind) {
        case FieldKind::Byte:
            sqlite3_bind_int64(st, param, i % 2);
            break;
        case FieldKind::Short:
            sqlite3_bind_int64(st, param, i % 1000);
            break;
        case FieldKind::Date:
            // Days spread over ten years.
            sqlite3_bind_int64(st, param, 80000 + i % 3650);
            break;
        case FieldKind::Dec: {
            qint64 limit = 1;
            for (int d = 0; d < std::min(fd.length, 15); ++d)
                limit *= 10;
            sqlite3_bind_int64(st, param, i % limit);
            break;
        }
        case FieldKind::Real:
            sqlite3_bind_double(st, param, double(i) / 2);
            break;
        case FieldKind::Text:
            texts.push_back(rightmost(std::string(fd.name) + number, fd.length));
            sqlite3_bind_text(st, param, texts.back().data(), int(texts.back().size()),
                              SQLITE_STATIC);
            break;
        case FieldKind::CText:
            // The last byte holds the terminator.
            texts.push_back(rightmost(std::string(fd.name) + number, fd.length - 1));
            sqlite3_bind_text(st, param, texts.back().data(), int(texts.back().size()),
                              SQLITE_STATIC);
            break;
        default:
            sqlite3_bind_int64(st, param, i);
        }
    }
    for (int m = 0; m < decl.memos.size(); ++m) {
        texts.push_back("Notes on record " + number);
        sqlite3_bind_text(st, codec.memoColumn(m) + 3, texts.back().data(),
                          int(texts.back().size()), SQLITE_STATIC);
    }
}

// Writes \p count records (record numbers 1..count) into the store of \p id, which the data
// layer has created; the indexes are dropped for the load and rebuilt from their own SQL.
void fill(Database &db, FileId id, qint64 count)
{
    const FileDecl &decl = Registry::instance().storageFile(id);
    const RecordCodec &codec = db.codec(id);
    Plain p(db.storage().pathOf(decl.storageFileName()));
    p.exec("PRAGMA journal_mode=OFF");
    p.exec("PRAGMA synchronous=OFF");
    p.exec("PRAGMA cache_size=-262144");
    std::vector<std::string> indexes;
    sqlite3_stmt *list =
        p.prepare("SELECT sql FROM sqlite_master WHERE type='index' AND sql NOT NULL");
    std::vector<std::string> names;
    while (sqlite3_step(list) == SQLITE_ROW)
        indexes.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
    p.finalize(list);
    list = p.prepare("SELECT name FROM sqlite_master WHERE type='index' AND sql NOT NULL");
    while (sqlite3_step(list) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
    p.finalize(list);

    std::string sql = "INSERT INTO records(rid, _ver";
    std::string params = "?, ?";
    for (const ColumnDef &c : codec.layout().columns) {
        sql += ", \"" + c.name.toStdString() + '"';
        params += ", ?";
    }
    sql += ") VALUES(" + params + ')';

    p.exec("BEGIN");
    for (const std::string &n : names)
        p.exec("DROP INDEX \"" + n + '"');
    sqlite3_stmt *insert = p.prepare(sql);
    std::vector<std::string> texts;
    for (qint64 i = 1; i <= count; ++i) {
        bindRecord(insert, decl, codec, i, texts);
        p.done(insert, "insert");
    }
    p.finalize(insert);
    for (const std::string &ix : indexes)
        p.exec(ix);
    p.exec("COMMIT");
    p.exec("PRAGMA journal_mode=DELETE");
}

// A working folder with a security store holding one administrator.
void addAdministrator(const QString &folder)
{
    SecurityStore store(QDir(folder).filePath(Security::storeFileName()),
                        PasswordHasher::Cost::TestOnlyMinimum);
    if (!store.open().ok())
        die("cannot create the security store in " + folder.toStdString());
    if (!store.createFirstAdministrator(QStringLiteral("boss"), QStringLiteral("secret1")).ok())
        die("cannot create the administrator");
    store.close();
}

struct Share
{
    FileId id;
    qint64 records;
};

// The large folder: the files the frame reads (the company file, the translations) and the
// largest files of a busy shop, holding \p total records in all.
std::vector<Share> sharesOf(qint64 total)
{
    const qint64 translations = std::min<qint64>(10000, total / 100);
    const qint64 rest = total - 1 - translations;
    const qint64 customers = rest * 39 / 100;
    const qint64 orders = rest * 30 / 100;
    return {{FileId::Company, 1},
            {FileId::Translations, translations},
            {FileId::Customer, customers},
            {FileId::WorkOrderHeader, orders},
            {FileId::WorkOrderItem, rest - customers - orders}};
}

// Creates the files of \p shares in \p folder through the data layer, so that their layout is
// its own, and, when \p withRecords, fills them.
void buildFolder(const QString &folder, const std::vector<Share> &shares, bool withRecords)
{
    {
        Database db(folder);
        FailingSink sink;
        Context ctx(db, sink);
        for (const Share &s : shares) {
            const FileDecl &decl = Registry::instance().storageFile(s.id);
            // A file that ships with the program (the translations) is never created by an open:
            // it is made as the first run makes it.
            if (!decl.create) {
                StoreTable *table = nullptr;
                if (!db.storage()
                         .open(decl.storageFileName(), db.codec(s.id).layout(), true, &table)
                         .ok())
                    die("cannot create " + decl.storageFileName().toStdString());
                db.storage().close(decl.storageFileName());
            }
            if (!ctx.file(s.id).open())
                die("cannot open " + decl.label.toStdString());
            ctx.file(s.id).close();
        }
    }
    if (!withRecords)
        return;
    Database db(folder);
    for (const Share &s : shares)
        fill(db, s.id, s.records);
}

// Records when the frame and the login window are first shown, and whether the first-run window
// opened instead.
class ShowWatch final : public QObject
{
public:
    std::optional<Clock::time_point> frameShown, loginShown;
    QPointer<LoginDialog> login;
    bool otherDialog = false;

    void reset()
    {
        frameShown.reset();
        loginShown.reset();
        login.clear();
        otherDialog = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (!loginShown && qobject_cast<LoginDialog *>(watched)) {
                loginShown = Clock::now();
                login = qobject_cast<LoginDialog *>(watched);
            } else if (!frameShown && qobject_cast<Main *>(watched))
                frameShown = Clock::now();
            else if (qobject_cast<QDialog *>(watched) && !qobject_cast<LoginDialog *>(watched))
                otherDialog = true;
        }
        return false;
    }
};

struct Sample
{
    double toFrame = 0; ///< start to the frame shown (files, security store, frame built)
    double toLogin = 0; ///< start to the login window shown
    QList<int> messages;
};

// One start-up of the program over \p folder up to the login window, then its shut-down.
Sample startOnce(const QString &folder, ShowWatch &watch)
{
    watch.reset();
    Sample sample;
    CapturingMessageSink sink;
    const Clock::time_point start = Clock::now();
    {
        Program program(folder, sink, PasswordHasher::Cost::TestOnlyMinimum);
        Main *frame = program.startUp();
        // The login window opens within startUp(); the wait covers one that opens from the
        // event loop.
        while (!watch.loginShown && !watch.otherDialog && msBetween(start, Clock::now()) < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!watch.loginShown)
            die(watch.otherDialog
                    ? "another window opened instead of the login window in " + folder.toStdString()
                    : "no login window in " + folder.toStdString());
        sample.toLogin = msBetween(start, *watch.loginShown);
        sample.toFrame = watch.frameShown ? msBetween(start, *watch.frameShown) : 0;
        // Cancelling the login closes the frame, as it does for a user.
        QPointer<Main> open = frame;
        if (watch.login)
            watch.login->reject();
        if (open)
            open->close();
        program.shutDown();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    sample.messages = sink.numbers();
    return sample;
}

QString listOf(const QList<int> &numbers)
{
    QStringList s;
    for (int n : numbers)
        s << QString::number(n);
    return s.isEmpty() ? QStringLiteral("none") : s.join(QStringLiteral(", "));
}

// How long one read of every row of the large files takes, to show what a single scan during
// start-up would add.
double scanCost(const QString &folder, const std::vector<Share> &shares)
{
    const Clock::time_point start = Clock::now();
    for (const Share &s : shares) {
        Plain p(QDir(folder).filePath(Registry::instance().storageFile(s.id).storageFileName()));
        sqlite3_stmt *st = p.prepare("SELECT * FROM records");
        qint64 rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        p.finalize(st);
        if (rows != s.records)
            die("the large folder holds the wrong number of records");
    }
    return msBetween(start, Clock::now());
}

// The offscreen platform warns on every window it shows that it keeps no size hints.
QtMessageHandler qtHandler = nullptr;

void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QStringLiteral("propagateSizeHints")))
        return;
    if (qtHandler)
        qtHandler(type, context, text);
}

struct Folder
{
    const char *name;
    QString path;
    std::vector<double> toFrame, toLogin;
    QList<int> messages;
};

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    int rounds = 15;
    qint64 total = 1000000;
    bool keep = false;
    bench::Options("bench_startup")
        .number("--rounds", rounds,
                "timed start-ups per folder (default 15), after one untimed one each")
        .number("--records", total, "records in the large folder in all (default 1000000)")
        .flag("--keep", keep, "keep the folders and print where they are")
        .parse(argc, argv);
    rounds = std::max(1, rounds);
    total = std::max<qint64>(100, total);

    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir root(base + QStringLiteral("/ostrevan-bench-startup-XXXXXX"));
    if (!root.isValid())
        die("cannot create a temporary folder in " + base.toStdString());
    root.setAutoRemove(!keep);

    // The empty folder holds only the security store. The folder of empty files holds the same
    // files as the large one without their records: against it the ratio shows the records'
    // share alone, without the fixed cost of opening the translations file, which the empty
    // folder lacks (it reports the file missing instead).
    Folder folders[] = {{"empty folder", root.filePath(QStringLiteral("empty")), {}, {}, {}},
                        {"empty files", root.filePath(QStringLiteral("emptyfiles")), {}, {}, {}},
                        {"large folder", root.filePath(QStringLiteral("large")), {}, {}, {}}};
    Folder &empty = folders[0];
    Folder &emptyFiles = folders[1];
    Folder &large = folders[2];
    for (Folder &f : folders) {
        QDir().mkpath(f.path);
        addAdministrator(f.path);
    }
    const std::vector<Share> shares = sharesOf(total);
    const Clock::time_point buildStart = Clock::now();
    buildFolder(emptyFiles.path, shares, false);
    buildFolder(large.path, shares, true);
    std::printf("platform %s, folders in %s (built in %.1f s)\n",
                qgetenv("QT_QPA_PLATFORM").constData(), qPrintable(root.path()),
                msBetween(buildStart, Clock::now()) / 1000);
    std::printf("large folder:");
    qint64 check = 0;
    for (const Share &s : shares) {
        std::printf(" %s %lld", qPrintable(Registry::instance().file(s.id).label),
                    static_cast<long long>(s.records));
        check += s.records;
    }
    std::printf(" (%lld records)\n", static_cast<long long>(check));

    ShowWatch watch;
    app.installEventFilter(&watch);

    // One untimed start-up each pays for what happens once per process (fonts, styles, the
    // file declarations) and leaves the files each start-up creates.
    for (Folder &f : folders)
        f.messages = startOnce(f.path, watch).messages;
    std::printf("messages during start-up:");
    for (const Folder &f : folders)
        std::printf(" %s %s;", f.name, qPrintable(listOf(f.messages)));
    std::printf("\n");

    constexpr int FolderCount = int(std::size(folders));
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < FolderCount; ++k) {
            Folder &f = folders[(r + k) % FolderCount];
            const Sample s = startOnce(f.path, watch);
            f.toLogin.push_back(s.toLogin);
            f.toFrame.push_back(s.toFrame);
        }
    }

    const double scan = scanCost(large.path, shares);

    std::printf("\n%d start-ups per folder, ms    to the frame          to the login window\n",
                rounds);
    std::printf("                               median      min       median      min\n");
    for (const Folder &f : folders)
        std::printf("  %-26s %8.2f %8.2f     %8.2f %8.2f\n", f.name, median(f.toFrame),
                    minimum(f.toFrame), median(f.toLogin), minimum(f.toLogin));
    std::printf("ratio large/empty folder to the login window: %.3f (medians), %.3f (minimums)\n",
                median(large.toLogin) / median(empty.toLogin),
                minimum(large.toLogin) / minimum(empty.toLogin));
    std::printf("ratio large/empty files to the login window:  %.3f (medians), %.3f (minimums)\n",
                median(large.toLogin) / median(emptyFiles.toLogin),
                minimum(large.toLogin) / minimum(emptyFiles.toLogin));
    std::printf("for scale: one plain read of every record of the large folder takes %.0f ms\n",
                scan);
    // Start-up must not do work that grows with the data: the medians are held to 1.2.
    const bool meets =
        bench::verdict({"start-up to the login window, large / empty folder", median(large.toLogin),
                        median(empty.toLogin), 1, 1.2, bench::Judge::Ratio, "ms"});
    bench::verdict({"start-up to the login window, large / empty files", median(large.toLogin),
                    median(emptyFiles.toLogin), 1, std::nullopt, bench::Judge::Ratio, "ms"});
    std::printf("%s: start-up on %lld records is %s 1.2 times start-up on an empty folder\n",
                meets ? "PASS" : "FAIL", static_cast<long long>(check),
                meets ? "within" : "more than");
    return meets ? 0 : 2;
}
