// The program as a process: when start-up ends early it must end, with a failure status,
// rather than stay behind without a window.

#include "masterfiles.h"
#include "securitystore.h"
#include "shopfolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstProgramExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataWithoutUsableSecurityStore_data()
    {
        QTest::addColumn<bool>("emptyStore");
        QTest::newRow("store deleted") << false;
        QTest::newRow("store emptied to 0 bytes") << true;
    }
    // Guards against the process living on without a window (and so without a way to end it)
    // after start-up refused a folder, and against it ending with status 0.
    void dataWithoutUsableSecurityStore()
    {
        QFETCH(bool, emptyStore);
        ShopFolder shop;
        shop.add<Company>([](Company &c) { c.NAME = QStringLiteral("Real Shop"); });
        shop.ctx.file<Company>().close();
        const QTemporaryDir &dir = shop.dir;
        if (emptyStore) {
            QFile f(dir.filePath(SecurityStore::fileName()));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(OSTREVAN_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const bool ended = program.waitForFinished(10000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, "the program was still running after 10 seconds");
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("ostrevan-data reset-admin LOGIN")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TstProgramExit)
#include "tst_programexit.moc"
