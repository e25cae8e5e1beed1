#pragma once

// The data tool run as a process on a shop's working folder, the way administrators and
// scripts run it. A test that includes this defines OSTREVAN_DATA_TOOL, the tool's path.

#include "context.h"
#include "database.h"
#include "teststore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

/// What a run of the tool ended with and said.
struct ToolRun
{
    int status = -1; ///< the exit status; -1 when the tool did not end by itself
    QString out;
    QString err;
};

/// Runs the data tool in \p workingFolder with \p args (the whole command line after the
/// program's name), its standard input closed at once.
inline ToolRun runDataTool(const QString &workingFolder, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(workingFolder);
    p.start(QStringLiteral(OSTREVAN_DATA_TOOL), args);
    if (!p.waitForStarted())
        return {};
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        p.kill();
    ToolRun r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

/// A shop's working folder on the store of this run; on the server its data-source file names
/// the schema, as a shop's folder does.
class ToolShop
{
public:
    ToolShop()
    {
        if (testsOnServer()) {
            QFile dsn(path() + QStringLiteral("/Ostrevan.dsn"));
            if (dsn.open(QIODevice::WriteOnly))
                dsn.write("[Server]\nURL=" + testServerSource(path()).url().toUtf8() + '\n');
        }
    }

    QString path() const { return m_dir.path(); }

    /// Calls \p work with a context over the shop's stores, as a station of its own.
    template <typename Work> void data(Work &&work) const
    {
        Database db(testStorage(path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        work(ctx);
    }

private:
    QTemporaryDir m_dir;
};
