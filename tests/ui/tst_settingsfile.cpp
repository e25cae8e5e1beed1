// The settings file: its exact text form, the index section the settings manager keeps, and
// several stations changing it at once (the other stations are separate processes).

#include "settingsfile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString WorkerPath = QStringLiteral(OSTREVAN_SETTINGSWORKER);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A change to apply in a test row: set (value given) or remove (value null).
struct Change
{
    QString section, key, value;
};

} // namespace

Q_DECLARE_METATYPE(QList<Change>)

class TestSettingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("Ostrevan.INI"));
    }

    // Guards against the file text drifting from the INI form other tools read: reordered
    // sections or keys, lost case, values quoted or trimmed wrongly, notes dropped.
    void changesKeepTheFileForm_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<Change>>("changes");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file") << QByteArray()
                                  << QList<Change>{{u"Main"_s, u"Maximize"_s, u"No"_s},
                                                   {u"Main"_s, u"XPos"_s, u"12"_s}}
                                  << QByteArray("[Main]\r\nMaximize=No\r\nXPos=12\r\n");
        QTest::newRow("order and case kept, new key appended")
            << QByteArray("[BrowseInvoice]\r\nYPos=3\r\nxpos=4\r\n[Main]\r\nMaximize=No\r\n")
            << QList<Change>{{u"browseinvoice"_s, u"XPOS"_s, u"40"_s},
                             {u"BrowseInvoice"_s, u"Width"_s, u"300"_s}}
            << QByteArray("[BrowseInvoice]\r\nYPos=3\r\nxpos=40\r\nWidth=300\r\n[Main]\r\nMaximize="
                          "No\r\n");
        QTest::newRow("new section appended")
            << QByteArray("[Main]\r\nMaximize=No\r\n")
            << QList<Change>{{u"UpdateInvoice"_s, u"Minimize"_s, u"Yes"_s}}
            << QByteArray("[Main]\r\nMaximize=No\r\n[UpdateInvoice]\r\nMinimize=Yes\r\n");
        QTest::newRow("remove") << QByteArray("[Main]\r\nXPos=1\r\nYPos=2\r\n")
                                << QList<Change>{{u"Main"_s, u"xpos"_s, QString()}}
                                << QByteArray("[Main]\r\nYPos=2\r\n");
        QTest::newRow("removing a missing key leaves the text alone")
            << QByteArray("[Main]\r\nXPos=1\r\n")
            << QList<Change>{{u"Other"_s, u"XPos"_s, QString()}}
            << QByteArray("[Main]\r\nXPos=1\r\n");
        QTest::newRow("values taken as written")
            << QByteArray() << QList<Change>{{u"S"_s, u"Title"_s, u"\"a=b\", c;d"_s}}
            << QByteArray("[S]\r\nTitle=\"a=b\", c;d\r\n");
        QTest::newRow("line breaks cannot split a line")
            << QByteArray() << QList<Change>{{u"S"_s, u"K"_s, u"one\ntwo"_s}}
            << QByteArray("[S]\r\nK=one two\r\n");
        QTest::newRow("LF file, notes and blank lines")
            << QByteArray("; note\n[Main]\nXPos = 5\n\n; keep me\n[Other]\nA=1\n")
            << QList<Change>{{u"Main"_s, u"YPos"_s, u"6"_s}}
            << QByteArray(
                   "; note\r\n[Main]\r\nXPos=5\r\nYPos=6\r\n; keep me\r\n[Other]\r\nA=1\r\n");
        QTest::newRow("section written twice continues the first")
            << QByteArray("[A]\r\nX=1\r\n[B]\r\nY=2\r\n[A]\r\nZ=3\r\n")
            << QList<Change>{{u"A"_s, u"W"_s, u"4"_s}}
            << QByteArray("[A]\r\nX=1\r\nZ=3\r\nW=4\r\n[B]\r\nY=2\r\n");
    }
    void changesKeepTheFileForm()
    {
        QFETCH(QByteArray, before);
        QFETCH(QList<Change>, changes);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            writeAll(m_path, before);
        {
            SettingsFile settings(m_path);
            for (const Change &c : changes) {
                if (c.value.isNull())
                    QVERIFY(settings.remove(c.section, c.key));
                else
                    QVERIFY(settings.setValue(c.section, c.key, c.value));
            }
            QCOMPARE(readAll(m_path), after);
        }
    }

    // Guards against lookups that depend on case or spacing, and against a missing key that
    // cannot be told from an empty one.
    void valuesAreFoundAsWritten_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");

        QTest::newRow("exact") << u"Main"_s << u"XPos"_s << true << u"10"_s;
        QTest::newRow("other case") << u"MAIN"_s << u"xpos"_s << true << u"10"_s;
        QTest::newRow("spaces around") << u"Spaced"_s << u"Key"_s << true << u"a b"_s;
        QTest::newRow("empty value") << u"Main"_s << u"Empty"_s << true << u""_s;
        QTest::newRow("missing key") << u"Main"_s << u"Width"_s << false << u""_s;
        QTest::newRow("missing section") << u"Nope"_s << u"XPos"_s << false << u""_s;
    }
    void valuesAreFoundAsWritten()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, present);
        QFETCH(QString, value);
        writeAll(m_path, "[Main]\r\nXPos=10\r\nEmpty=\r\n[ Spaced ]\r\n  Key =  a b  \r\n");
        SettingsFile settings(m_path);
        bool found = !present;
        QCOMPARE(settings.value(section, key, &found), value);
        QCOMPARE(found, present);
    }

    // Guards against a missing file being created or damaged by reads alone, and against the
    // index section not being left behind by a program that ran once.
    void firstRunLeavesAnEmptyIndex()
    {
        {
            SettingsFile settings(m_path);
            bool present = true;
            QVERIFY(settings.value(QStringLiteral("Main"), QStringLiteral("Maximize"), &present)
                        .isEmpty());
            QVERIFY(!present);
            QVERIFY(!QFile::exists(m_path));
        }
        QCOMPARE(readAll(m_path), QByteArray("[__Dont_Touch_Me__]\r\nSectors=0\r\n"));
    }

    // Guards against a file of other settings (the lists' column layouts) growing an index
    // section, or being written when nothing was set.
    void fileWithoutIndex()
    {
        {
            SettingsFile formats(m_path, SettingsFile::Index::None);
            QVERIFY(!QFile::exists(m_path));
        }
        QVERIFY(!QFile::exists(m_path));
        {
            SettingsFile formats(m_path, SettingsFile::Index::None);
            QVERIFY(formats.setValue(QStringLiteral("ListFormat BrowseEmployee"),
                                     QStringLiteral("Narrow"), QStringLiteral("1")));
        }
        QCOMPARE(readAll(m_path), QByteArray("[ListFormat BrowseEmployee]\r\nNarrow=1\r\n"));
    }

    // Guards against index entries lost between runs, texts not cut to 100 characters, and
    // entries of a longer earlier index left behind after it shrank.
    void indexIsReadAndWrittenBack()
    {
        writeAll(m_path, "[Main]\r\nXPos=1\r\n[__Dont_Touch_Me__]\r\nSectors=3\r\n"
                         "Sectors_1=BrowseCustomer,Query1,a,b\r\nSectors_2=x,y,z\r\n"
                         "Sectors_3=p\r\n");
        {
            SettingsFile settings(m_path);
            const QList<SettingsFile::IndexEntry> index = settings.indexEntries();
            QCOMPARE(index.size(), 3);
            QCOMPARE(index[0],
                     (SettingsFile::IndexEntry{u"BrowseCustomer"_s, u"Query1"_s, u"a,b"_s}));
            QCOMPARE(index[1], (SettingsFile::IndexEntry{u"x"_s, u"y"_s, u"z"_s}));
            QCOMPARE(index[2], (SettingsFile::IndexEntry{u"p"_s, u""_s, u""_s}));
            settings.setIndexEntries({{QString(120, u'a'), u"y"_s, u"z"_s}});
        }
        QCOMPARE(readAll(m_path), "[Main]\r\nXPos=1\r\n[__Dont_Touch_Me__]\r\nSectors=1\r\n"
                                  "Sectors_1=" +
                                      QByteArray(100, 'a') + ",y,z\r\n");
        SettingsFile again(m_path);
        QCOMPARE(again.indexEntries().size(), 1);
    }

    // Guards against a damaged count making the manager invent or hunt for entries.
    void damagedIndexCountIsBounded()
    {
        writeAll(m_path, "[__Dont_Touch_Me__]\r\nSectors=2000000000\r\nSectors_1=a,b,c\r\n");
        SettingsFile settings(m_path);
        QVERIFY(settings.indexEntries().size() <= 2);
    }

    // Guards against lost keys and half-written files when two stations change the settings
    // file at the same moment, each reading it, changing it and writing it back.
    void twoStationsWritingAtOnce_data()
    {
        QTest::addColumn<QString>("secondSection");
        QTest::newRow("different sections") << u"BrowseInvoice"_s;
        QTest::newRow("same section") << u"BrowseWorkOrder"_s;
    }
    void twoStationsWritingAtOnce()
    {
        QFETCH(QString, secondSection);
        constexpr int count = 100;
        const QString firstSection = QStringLiteral("BrowseWorkOrder");
        QProcess first, second;
        first.start(WorkerPath, {u"write"_s, m_path, firstSection, u"A"_s, QString::number(count)});
        second.start(WorkerPath,
                     {u"write"_s, m_path, secondSection, u"B"_s, QString::number(count)});
        QVERIFY(first.waitForStarted());
        QVERIFY(second.waitForStarted());
        // QProcess writes to a child only while waiting on that child, so both are sent off
        // before either is waited for.
        first.write("go\n");
        second.write("go\n");
        QVERIFY(first.waitForBytesWritten());
        QVERIFY(second.waitForBytesWritten());
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);

        SettingsFile settings(m_path);
        const IniDocument doc = settings.snapshot();
        // Every line of the file is a section header or a key, and each key is where it belongs.
        const QList<QByteArray> lines = readAll(m_path).split('\n');
        for (const QByteArray &line : lines) {
            QVERIFY2(line.isEmpty() || line.endsWith('\r'), line.constData());
            QVERIFY2(line.isEmpty() || line.startsWith('[') || line.contains('='),
                     line.constData());
        }
        for (int n = 1; n <= count; ++n) {
            const QString a = QStringLiteral("A%1").arg(n);
            const QString b = QStringLiteral("B%1").arg(n);
            QCOMPARE(doc.value(firstSection, a), firstSection + u'/' + a);
            QCOMPARE(doc.value(secondSection, b), secondSection + u'/' + b);
        }
        QCOMPARE(doc.value(QStringLiteral("__Dont_Touch_Me__"), QStringLiteral("Sectors")),
                 QStringLiteral("0"));
        // Nothing left behind: no lock file, no temporary file.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"Ostrevan.INI"_s});
    }

    // Guards against a station that stopped while holding the lock blocking every other one:
    // a lock of an ended process, or one older than 10 seconds, is taken over.
    void leftoverLockIsTakenOver_data()
    {
        QTest::addColumn<bool>("killedStation");
        QTest::newRow("station killed while holding the lock") << true;
        QTest::newRow("lock of another computer, 20 seconds old") << false;
    }
    void leftoverLockIsTakenOver()
    {
        QFETCH(bool, killedStation);
        const QString lockPath = m_path + QStringLiteral(".lock");
        if (killedStation) {
            QProcess holder;
            holder.start(WorkerPath, {u"hold"_s, m_path});
            QVERIFY(holder.waitForReadyRead(10000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
            holder.kill();
            QVERIFY(holder.waitForFinished());
        } else {
            writeAll(lockPath, "4242\nOstrevan\nsome-other-station\n");
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-20),
                                     QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::exists(lockPath));
        QElapsedTimer timer;
        timer.start();
        SettingsFile settings(m_path);
        QVERIFY(
            settings.setValue(QStringLiteral("Main"), QStringLiteral("XPos"), QStringLiteral("7")));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(settings.value(QStringLiteral("Main"), QStringLiteral("XPos")),
                 QStringLiteral("7"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
