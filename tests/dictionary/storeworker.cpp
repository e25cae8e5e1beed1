// A second station for the reliability tests: works on a working folder through the data layer
// from its own process, and prints every message the data layer shows it to stdout, one line
// each, so that the test sees whatever the user of that station would have seen. It keeps its
// data where the test that started it does (teststore.h): the folder's files, or the folder's
// schema on the test server.
//
//   storeworker insert <folder> <count>       waits for a line on stdin, then adds <count>
//                                             numbered accounts, each stored at once
//   storeworker delete <folder> <first> <last> [pause-before|pause-after <name part>]
//                                             [commit-pause before|after]
//                                             [die-after <microseconds>]
//                                             deletes work orders <first>..<last> with their
//                                             lines, saying "deleting <n>" before each; with a
//                                             pause, stops for good (saying "pausing at <file>")
//                                             just before or after the store deletes a file whose
//                                             name contains <name part>, so that the test can
//                                             kill it at that exact step of a commit (the files
//                                             of a folder only); with commit-pause, stops for good
//                                             (saying "pausing at commit") just before or after
//                                             the store commits a transaction, whatever the store;
//                                             with
//                                             die-after, kills itself that long after the first
//                                             "deleting" (timed inside the process, so the moments
//                                             are not blurred by the scheduling of another one)
//   storeworker update <folder> <no> <name>   reads account <no>, says "read", waits for a line
//                                             on stdin, then stores <name> as its last name

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "relationmanager.h"
#include "teststore.h"
#include "workersay.h"
#include "workorderfiles.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

// The store's own file system layer with one change: deleting a chosen file (a journal, which
// is how the store makes a commit final and then tidies up) holds the process still.
namespace pausing {

sqlite3_vfs vfs;
int (*realDelete)(sqlite3_vfs *, const char *, int) = nullptr;
QByteArray namePart;
bool afterDeleting = false;

[[noreturn]] void hold(const char *path)
{
    say(QStringLiteral("pausing at %1").arg(QString::fromUtf8(path)));
    for (;;)
        QThread::sleep(60);
}

int deleteFile(sqlite3_vfs *v, const char *path, int syncDir)
{
    const bool chosen = QByteArrayView(path).contains(namePart);
    if (chosen && !afterDeleting)
        hold(path);
    const int rc = realDelete(v, path, syncDir);
    if (chosen && afterDeleting)
        hold(path);
    return rc;
}

void install(const QString &when, const QString &part)
{
    sqlite3_vfs *standard = sqlite3_vfs_find(nullptr);
    vfs = *standard;
    vfs.zName = "ostrevan-pausing";
    realDelete = standard->xDelete;
    vfs.xDelete = deleteFile;
    namePart = part.toUtf8();
    afterDeleting = when == QLatin1String("pause-after");
    sqlite3_vfs_register(&vfs, 1);
}

} // namespace pausing

// The store with one change: its commit, the step that makes a transaction over several files
// final, holds the process still just before or just after it.
class PausingStorage final : public StorageFolder
{
public:
    PausingStorage(std::unique_ptr<StorageFolder> inner, bool after)
        : StorageFolder(inner->folder()), m_inner(std::move(inner)), m_after(after)
    {
    }

    QString pathOf(const QString &f) const override { return m_inner->pathOf(f); }
    bool exists(const QString &f) const override { return m_inner->exists(f); }
    bool onServer() const override { return m_inner->onServer(); }
    StoreStatus open(const QString &f, const TableLayout &l, bool create, StoreTable **t) override
    {
        return m_inner->open(f, l, create, t);
    }
    void close(const QString &f) override { m_inner->close(f); }
    StoreStatus rebuildKeys(const QString &f, const TableLayout &l) override
    {
        return m_inner->rebuildKeys(f, l);
    }
    StoreStatus openExclusive(const QString &f, const TableLayout &l, bool create,
                              StoreTable **t) override
    {
        return m_inner->openExclusive(f, l, create, t);
    }
    bool isExclusive(const QString &f) const override { return m_inner->isExclusive(f); }
    StoreHolders holders(const QString &f) const override { return m_inner->holders(f); }
    int layoutVersion(const QString &f) const override { return m_inner->layoutVersion(f); }
    StoreStatus rebuildKey(const QString &f, int index, const StoreProgress &p) override
    {
        return m_inner->rebuildKey(f, index, p);
    }
    StoreStatus pack(const QString &f) override { return m_inner->pack(f); }
    StoreStatus freshen(const QString &f) override { return m_inner->freshen(f); }
    void setOpenObserver(StoreOpenObserver o) override { m_inner->setOpenObserver(std::move(o)); }
    StoreStatus begin(const QStringList &files, int waitMs) override
    {
        return m_inner->begin(files, waitMs);
    }
    StoreTable *table(const QString &f) override { return m_inner->table(f); }
    StoreStatus commit() override
    {
        if (!m_after)
            pausing::hold("commit");
        const StoreStatus s = m_inner->commit();
        if (m_after)
            pausing::hold("commit");
        return s;
    }
    void rollback() override { m_inner->rollback(); }
    bool inTransaction() const override { return m_inner->inTransaction(); }
    StoreStatus readTransaction(const QString &f, const std::function<StoreStatus()> &w) override
    {
        return m_inner->readTransaction(f, w);
    }
    StoreStatus writeTransaction(const QString &f, const std::function<StoreStatus()> &w) override
    {
        return m_inner->writeTransaction(f, w);
    }

private:
    std::unique_ptr<StorageFolder> m_inner;
    bool m_after;
};

void waitForGo()
{
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        std::exit(3);
}

int insertAccounts(Context &ctx, int count)
{
    FileManager &cst = ctx.file<Customer>();
    if (!cst.open())
        return 1;
    say(QStringLiteral("ready"));
    waitForGo();
    for (int i = 0; i < count; ++i) {
        if (!cst.prime())
            return 1;
        ctx.buffer<Customer>().LName = QStringLiteral("Station %1").arg(QCoreApplication::applicationPid());
        if (!cst.insert())
            return 1;
    }
    cst.close();
    return 0;
}

// Ends the process at once, as a kill from outside would: no destructor, no flush, no unlock.
[[noreturn]] void dieNow()
{
#ifdef Q_OS_UNIX
    ::kill(::getpid(), SIGKILL);
#endif
    std::_Exit(9);
}

int deleteWorkOrders(Context &ctx, int first, int last, qint64 dieAfterUs)
{
    RelationManager &woh = ctx.relations<WorkOrderHeader>();
    if (!woh.open())
        return 1;
    FileManager &f = ctx.file<WorkOrderHeader>();
    const int primaryKey = f.decl().primaryKey();
    say(QStringLiteral("ready"));
    for (int no = first; no <= last; ++no) {
        ctx.buffer<WorkOrderHeader>().WorkOrderNo = no;
        if (!f.fetch(primaryKey))
            return 1;
        say(QStringLiteral("deleting %1").arg(no));
        if (no == first && dieAfterUs >= 0)
            std::thread([dieAfterUs] {
                std::this_thread::sleep_for(std::chrono::microseconds(dieAfterUs));
                dieNow();
            }).detach();
        if (!woh.remove())
            return 1;
    }
    woh.close();
    return 0;
}

int updateAccount(Context &ctx, int no, const QString &name)
{
    RelationManager &cst = ctx.relations<Customer>();
    if (!cst.open())
        return 1;
    FileManager &f = ctx.file<Customer>();
    ctx.buffer<Customer>().No = no;
    if (!f.fetch(f.decl().primaryKey()))
        return 1;
    say(QStringLiteral("read"));
    waitForGo();
    ctx.buffer<Customer>().LName = name;
    cst.update();
    cst.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fputs("usage: storeworker insert|delete|update <folder> ...\n", stderr);
        return 2;
    }
    qint64 dieAfterUs = -1;
    QString commitPause;
    for (int i = 5; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("die-after"))
            dieAfterUs = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("commit-pause"))
            commitPause = args[i + 1];
        else
            pausing::install(args[i], args[i + 1]);
    }
    std::unique_ptr<StorageFolder> storage = testStorage(args[2]);
    if (!commitPause.isEmpty())
        storage = std::make_unique<PausingStorage>(std::move(storage),
                                                   commitPause == QLatin1String("after"));
    Database db(std::move(storage));
    PrintingMessageSink sink;
    int rc = 2;
    {
        Context ctx(db, sink);
        if (args[1] == QLatin1String("insert"))
            rc = insertAccounts(ctx, args[3].toInt());
        else if (args[1] == QLatin1String("delete") && args.size() >= 5)
            rc = deleteWorkOrders(ctx, args[3].toInt(), args[4].toInt(), dieAfterUs);
        else if (args[1] == QLatin1String("update") && args.size() >= 5)
            rc = updateAccount(ctx, args[3].toInt(), args[4]);
    }
    return rc;
}
