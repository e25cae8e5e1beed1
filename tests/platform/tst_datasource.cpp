// Choosing the store of a working folder: its own files, or a server named by the data-source
// file or the environment variable.

#include "datasource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Writes \p text as the data-source file of \p dir; a null text writes none.
void writeDataSource(const QTemporaryDir &dir, const QString &text)
{
    if (text.isNull())
        return;
    QFile f(dir.filePath(DataSource::fileName()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

class TestDataSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheSource_data();
    void readsTheSource();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void unreachableServerIsNamedAndCreatesNothing();
};

void TestDataSource::readsTheSource_data()
{
    QTest::addColumn<QString>("file"); // null: no data-source file
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("fromVariable");

    const QString plain = u"[Server]\nURL=postgresql://shop@db.example:5433/ostrevan?schema=north\n"_s;
    // A folder without the file and without the variable must stay on its own files.
    QTest::newRow("no file: the folder's files") << QString() << QString() << false << QString()
                                                 << QString() << false;
    QTest::newRow("file names the server") << plain << QString() << true << u"db.example"_s
                                           << u"north"_s << false;
    // The variable must win, even over a file that could not be read.
    QTest::newRow("variable wins over the file")
        << plain << u"postgresql://shop@other.example/ostrevan?schema=south"_s << true
        << u"other.example"_s << u"south"_s << true;
    QTest::newRow("variable wins over a broken file")
        << u"this is not a data source"_s << u"postgresql://shop@other.example/ostrevan"_s << true
        << u"other.example"_s << u"ostrevan"_s << true;
    QTest::newRow("empty variable leaves the file") << plain << u"  "_s << true << u"db.example"_s
                                                    << u"north"_s << false;
    // Files written by hand on Windows: a byte-order mark, CR LF line ends, comments, quotes.
    QTest::newRow("hand-written file")
        << u"\uFEFF; where the data is\r\n# kept\r\n\r\n[server]\r\n  url = \"postgresql://shop@db.example/ostrevan?schema=north\"\r\n"_s
        << QString() << true << u"db.example"_s << u"north"_s << false;
}

void TestDataSource::readsTheSource()
{
    QFETCH(QString, file);
    QFETCH(QString, variable);
    QFETCH(bool, onServer);
    QFETCH(QString, host);
    QFETCH(QString, schema);
    QFETCH(bool, fromVariable);
    QTemporaryDir dir;
    writeDataSource(dir, file);
    QString error;
    const std::optional<DataSource> source = DataSource::read(dir.path(), variable, &error);
    QVERIFY2(source, qPrintable(error));
    QCOMPARE(source->onServer(), onServer);
    if (!onServer)
        return;
    QCOMPARE(source->server.host, host);
    QCOMPARE(source->server.schema, schema);
    QCOMPARE(source->origin.endsWith(DataSource::fileName()), !fromVariable);
    QVERIFY(source->server.password.isEmpty());
}

void TestDataSource::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QStringList>("said"); // words the refusal must hold

    const QString dsn = DataSource::fileName();
    // A password must never be kept in the working folder, however it is written.
    QTest::newRow("password line") << u"[Server]\nURL=postgresql://shop@db/ostrevan\nPassword=secret\n"_s
                                   << QString() << QStringList{dsn, u"line 3"_s, u"password"_s};
    QTest::newRow("password in the URL") << u"[Server]\nURL=postgresql://shop:secret@db/ostrevan\n"_s
                                         << QString() << QStringList{dsn, u"password"_s};
    QTest::newRow("password in the query") << u"[Server]\nURL=postgresql://shop@db/ostrevan?password=x\n"_s
                                           << QString() << QStringList{dsn, u"password"_s};
    QTest::newRow("password in the variable") << QString() << u"postgresql://shop:secret@db/ostrevan"_s
                                              << QStringList{DataSource::variableName(), u"password"_s};
    // A mistyped server must not send the shop back to the folder's files unnoticed.
    QTest::newRow("not a URL") << u"[Server]\nURL=db.example:5432\n"_s << QString()
                               << QStringList{dsn, u"postgresql://"_s};
    QTest::newRow("no database") << u"[Server]\nURL=postgresql://shop@db/\n"_s << QString()
                                 << QStringList{dsn, u"database"_s};
    QTest::newRow("bad variable") << QString() << u"mysql://shop@db/ostrevan"_s
                                  << QStringList{DataSource::variableName()};
    QTest::newRow("empty file") << QString(u""_s) << QString() << QStringList{dsn, u"names no server"_s};
    QTest::newRow("no section") << u"URL=postgresql://shop@db/ostrevan\n"_s << QString()
                                << QStringList{dsn, u"line 1"_s, u"[Server]"_s};
    QTest::newRow("unknown name") << u"[Server]\nHost=db\n"_s << QString()
                                  << QStringList{dsn, u"line 2"_s, u"Host"_s};
    QTest::newRow("other section") << u"[Placement]\n"_s << QString()
                                   << QStringList{dsn, u"line 1"_s, u"[Placement]"_s};
    QTest::newRow("not name=value") << u"[Server]\npostgresql://shop@db/ostrevan\n"_s << QString()
                                    << QStringList{dsn, u"line 2"_s};
    QTest::newRow("URL twice") << u"[Server]\nURL=postgresql://a@db/x\nURL=postgresql://b@db/x\n"_s
                               << QString() << QStringList{dsn, u"line 3"_s, u"twice"_s};
}

void TestDataSource::refusesWhatItCannotRead()
{
    QFETCH(QString, file);
    QFETCH(QString, variable);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    writeDataSource(dir, file);
    QString error;
    QVERIFY(!DataSource::read(dir.path(), variable, &error));
    for (const QString &word : std::as_const(said))
        QVERIFY2(error.contains(word, Qt::CaseInsensitive), qPrintable(error));
}

// A server that cannot be reached must be named in the refusal, and nothing may be created in
// the working folder on the way.
void TestDataSource::unreachableServerIsNamedAndCreatesNothing()
{
    QTemporaryDir dir;
    QString error;
    // Port 1 on the loopback answers nobody.
    const std::optional<DataSource> source =
        DataSource::read(dir.path(), u"postgresql://shop@127.0.0.1:1/ostrevan?schema=north"_s, &error);
    QVERIFY2(source, qPrintable(error));
    const OpenedStore opened = openStore(dir.path(), *source);
    QVERIFY(!opened.storage);
    QVERIFY(!opened.needsPassword);
    QVERIFY2(opened.problem.contains(u"127.0.0.1:1"_s), qPrintable(opened.problem));
    QVERIFY2(opened.problem.contains(DataSource::variableName()), qPrintable(opened.problem));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TestDataSource)
#include "tst_datasource.moc"
