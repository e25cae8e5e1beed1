// Opening the working folder's store at start-up: the folder's files, a broken data source
// refused with a message, and a server's password taken from its password file or asked for in
// a window without a nested event loop.

#include "message.h"
#include "storesignin.h"
#include "teststore.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace {

class Messages final : public MessageSink
{
public:
    bool show(const Message &m) override
    {
        shown.append(m.text);
        return false;
    }
    QStringList shown;
};

struct Answer
{
    bool given = false;
    std::unique_ptr<StorageFolder> storage;

    StoreSignIn::Done taker()
    {
        return [this](std::unique_ptr<StorageFolder> s) {
            given = true;
            storage = std::move(s);
        };
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs \p sql as the server's superuser (who logs in from the loopback without a password).
QString asSuperuser(const QByteArray &sql)
{
    const PgSource s = PgSource::fromUrl(qEnvironmentVariable("OSTREVAN_TEST_PG"), nullptr).value_or(PgSource{});
    const QByteArray port = QByteArray::number(s.port);
    const QByteArray host = s.host.toUtf8();
    const QByteArray db = s.database.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", nullptr};
    const char *values[] = {host.constData(), port.constData(), db.constData(), "postgres", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    QString error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        PGresult *r = PQexec(conn, sql.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQerrorMessage(conn));
        PQclear(r);
    }
    PQfinish(conn);
    return error;
}

} // namespace

class TestStoreSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderWithoutDataSource();
    void brokenDataSourceIsRefused();
    void passwordFromThePasswordFileOrTheWindow_data();
    void passwordFromThePasswordFileOrTheWindow();
};

// A folder without a data source must open its own files at once, without a window.
void TestStoreSignIn::folderWithoutDataSource()
{
    QTemporaryDir dir;
    Messages messages;
    StoreSignIn signIn(dir.path(), messages);
    Answer answer;
    signIn.start(answer.taker());
    QVERIFY(answer.given);
    QVERIFY(answer.storage);
    QVERIFY(!answer.storage->onServer());
    QVERIFY(!signIn.window());
    QVERIFY(messages.shown.isEmpty());
}

// A data source that cannot be read must stop the start-up with a message naming the file,
// never fall back to the folder's own files.
void TestStoreSignIn::brokenDataSourceIsRefused()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"Ostrevan.dsn"_s), "[Server]\nURL=postgresql://shop:secret@db/ostrevan\n");
    Messages messages;
    StoreSignIn signIn(dir.path(), messages);
    Answer answer;
    signIn.start(answer.taker());
    QVERIFY(answer.given);
    QVERIFY(!answer.storage);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].contains(u"Ostrevan.dsn"_s), qPrintable(messages.shown[0]));
    QCOMPARE(entries(dir.path()), QStringList{u"Ostrevan.dsn"_s});
}

void TestStoreSignIn::passwordFromThePasswordFileOrTheWindow_data()
{
    QTest::addColumn<bool>("inPasswordFile");
    QTest::newRow("password file") << true;
    QTest::newRow("asked in the window") << false;
}

// A login that needs a password must take it from the server's password file without asking,
// else ask in the window: a wrong one is refused there with the window kept open, the right
// one opens the server's store, and nothing of it is written into the working folder.
void TestStoreSignIn::passwordFromThePasswordFileOrTheWindow()
{
    QFETCH(bool, inPasswordFile);
    if (qEnvironmentVariableIsEmpty("OSTREVAN_TEST_PG"))
        QSKIP("needs a database server: set OSTREVAN_TEST_PG (scripts/test.sh does)");
    QTemporaryDir dir;
    QTemporaryDir home;
    const QString login = u"clerk_%1"_s.arg(QRandomGenerator::global()->generate());
    const QByteArray password = "Tr0ub4dor-&3";
    const QString made = asSuperuser("CREATE ROLE " + login.toUtf8() + " LOGIN PASSWORD '" + password +
                                     "'; GRANT CREATE ON DATABASE " +
                                     testServerSource(dir.path()).database.toUtf8() + " TO " +
                                     login.toUtf8());
    QVERIFY2(made.isEmpty(), qPrintable(made));

    PgSource server = testServerSource(dir.path());
    server.user = login;
    writeFile(dir.filePath(u"Ostrevan.dsn"_s), "[Server]\nURL=" + server.url().toUtf8() + '\n');
    const QString passFile = home.filePath(u"pgpass"_s);
    if (inPasswordFile) {
        writeFile(passFile, server.host.toUtf8() + ':' + QByteArray::number(server.port) + ':' +
                                server.database.toUtf8() + ':' + login.toUtf8() + ':' + password + '\n');
        QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    qputenv("PGPASSFILE", passFile.toUtf8());

    Messages messages;
    StoreSignIn signIn(dir.path(), messages);
    Answer answer;
    signIn.start(answer.taker());
    if (!inPasswordFile) {
        QVERIFY(!answer.given);
        QWidget *window = signIn.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        auto *field = window->findChild<QLineEdit *>(u"Password"_s);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        auto *connect = window->findChild<QPushButton *>(u"Connect"_s);
        QTest::keyClicks(field, u"wrong"_s);
        connect->click();
        QVERIFY(!answer.given);
        QVERIFY(signIn.window());
        QVERIFY(window->findChild<QLabel *>(u"Refusal"_s)->isVisibleTo(window));
        QVERIFY(field->text().isEmpty());
        QTest::keyClicks(field, QString::fromUtf8(password));
        QTest::keyClick(field, Qt::Key_Return);
    }
    QVERIFY(answer.given);
    QVERIFY2(answer.storage, qPrintable(messages.shown.join(u'\n')));
    QVERIFY(answer.storage->onServer());
    QVERIFY(messages.shown.isEmpty());
    QTRY_VERIFY(!signIn.window());
    // The password lives in memory only.
    for (const QString &name : entries(dir.path())) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            QVERIFY2(!f.readAll().contains(password), qPrintable(name));
    }
    qunsetenv("PGPASSFILE");
}

QTEST_MAIN(TestStoreSignIn)
#include "tst_storesignin.moc"
