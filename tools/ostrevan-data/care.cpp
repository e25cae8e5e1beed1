// The data tool's maintenance commands: check, build, pack, repair, backup and restore.

#include "datatool.h"

#include "datacare.h"
#include "database.h"
#include "fileupgrade.h"
#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

bool DataTool::chosenFiles(const QStringList &labels, QList<int> *files)
{
    if (labels.isEmpty()) {
        for (const FileId id : datacare::keyedFiles())
            files->append(int(id));
        return true;
    }
    for (const QString &label : labels) {
        FileId id;
        if (!datacare::keyedFile(label, &id)) {
            m_err << "ostrevan-data: no keyed data file is labelled " << label << '\n';
            return false;
        }
        if (!files->contains(int(id)))
            files->append(int(id));
    }
    return true;
}

int DataTool::check(const QStringList &labels)
{
    QList<int> chosen;
    if (!chosenFiles(labels, &chosen))
        return UsageError;
    QList<FileId> files;
    for (const int f : chosen)
        files.append(FileId(f));
    QStringList problems;
    const bool whole = datacare::check(*m_database, files, &problems);
    for (const QString &p : std::as_const(problems))
        m_out << p << '\n';
    if (whole)
        m_out << "No problems found in " << files.size() << (files.size() == 1 ? " file.\n" : " files.\n");
    return whole ? Done : Refused;
}

namespace {

// Runs \p op over \p files, saying what became of each; the storage names of missing files are
// skipped.
template <typename Op>
int eachFile(Database &database, const QList<int> &files, QTextStream &out, QTextStream &err,
             const char *done, Op op)
{
    int status = DataTool::Done;
    for (const int f : files) {
        const FileDecl &decl = Registry::instance().file(FileId(f));
        if (!database.storage().exists(decl.storageFileName()))
            continue;
        const StoreStatus s = op(FileId(f));
        if (s.ok()) {
            out << decl.label << ": " << done << '\n';
        } else {
            err << decl.label << ": " << s.text << '\n';
            status = DataTool::Refused;
        }
    }
    return status;
}

} // namespace

int DataTool::build(const QStringList &labels)
{
    QList<int> files;
    if (!chosenFiles(labels, &files))
        return UsageError;
    return eachFile(*m_database, files, m_out, m_err, "keys rebuilt",
                    [&](FileId id) { return datacare::build(*m_database, id); });
}

int DataTool::pack(const QStringList &labels)
{
    QList<int> files;
    if (!chosenFiles(labels, &files))
        return UsageError;
    return eachFile(*m_database, files, m_out, m_err, "packed",
                    [&](FileId id) { return datacare::pack(*m_database, id); });
}

int DataTool::repair(const QString &label)
{
    FileId id;
    if (!datacare::keyedFile(label, &id)) {
        m_err << "ostrevan-data: no keyed data file is labelled " << label << '\n';
        return UsageError;
    }
    const FileDecl &decl = Registry::instance().file(id);
    QString error;
    const QString status = m_upgrade->makeTPE(id, &error);
    if (status == QLatin1String("1") || status == QLatin1String("2") || status == QLatin1String("3")) {
        m_err << decl.label << ": the example file cannot be written"
              << (error.isEmpty() ? QString() : QStringLiteral(": ") + error) << '\n';
        return Refused;
    }
    QStringList args = QProcess::splitCommand(datacare::repairCommand(decl.storageFileName()));
    const QString program = datacare::repairProgram();
    args.removeFirst();
    if (program.isEmpty()) {
        m_err << "ostrevan-data: the repair program tpsfix cannot be found\n";
        return Refused;
    }
    QProcess fix;
    fix.setWorkingDirectory(m_database->folder());
    fix.setProcessChannelMode(QProcess::MergedChannels);
    fix.start(program, args);
    if (!fix.waitForStarted() || !fix.waitForFinished(-1)) {
        m_err << "ostrevan-data: tpsfix could not be run: " << fix.errorString() << '\n';
        return Refused;
    }
    m_out << QString::fromLocal8Bit(fix.readAll());
    QFile::remove(m_database->storage().pathOf(QFileInfo(decl.storageFileName()).completeBaseName() +
                                               QStringLiteral(".tpe")));
    return fix.exitStatus() == QProcess::NormalExit && fix.exitCode() == 0 ? Done : Refused;
}

int DataTool::backup(const QString &target)
{
    QStringList report;
    const StoreStatus s = datacare::backup(*m_database, target, {}, &report);
    for (const QString &line : std::as_const(report))
        m_out << line << '\n';
    if (!s.ok()) {
        m_err << "ostrevan-data: no backup was made: " << s.text << '\n';
        return Refused;
    }
    m_out << "Backup in " << QDir::toNativeSeparators(QDir(target).absolutePath()) << " verified.\n";
    return Done;
}

int DataTool::restore(const QString &folder, const QString &source, QTextStream &out,
                      QTextStream &err)
{
    QStringList report;
    const StoreStatus s = datacare::restore(folder, source, &report);
    for (const QString &line : std::as_const(report))
        out << line << '\n';
    if (!s.ok()) {
        err << "ostrevan-data: nothing was restored: " << s.text << '\n';
        return Refused;
    }
    out << "Restored from " << QDir::toNativeSeparators(QDir(source).absolutePath()) << " and verified.\n";
    return Done;
}
