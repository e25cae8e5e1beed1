// The data tool's maintenance commands: check, build, pack, repair, backup and restore.

#include "datatool.h"

#include "abandonedrecords.h"
#include "context.h"
#include "database.h"
#include "datacare.h"
#include "fileupgrade.h"
#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

// With no labels every keyed file is chosen; otherwise each label is looked up and added once, in
// the order first given. The first unknown label prints an error and returns false, and files
// appended before it stay in the list.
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

int DataTool::create(const QString &company)
{
    // Names the place in both messages below: the server's schema, or the native path of the data
    // folder.
    const QString where = m_database->storage().onServer()
                              ? QStringLiteral("the database server's schema")
                              : QDir::toNativeSeparators(m_database->folder());
    // Any data already present stops the command before a file is created, so existing files are
    // never replaced here.
    if (m_database->hasDataFiles()) {
        m_err << "ostrevan-data: " << where
              << " holds Ostrevan data already; nothing was created\n";
        return Refused;
    }
    QStringList created;
    const StoreStatus s = datacare::createFiles(*m_database, &created);
    // Printed before the status is checked, so a creation that fails part way still reports how
    // many files were made.
    m_out << "Created " << created.size() << " data files in " << where << ".\n";
    if (!s.ok()) {
        m_err << "ostrevan-data: " << s.text << '\n';
        return Refused;
    }
    // The company record is written only after every file was created without error.
    if (!company.isEmpty()) {
        if (!datacare::createCompany(*m_ctx, company))
            return Refused;
        m_out << "Company record 1 is " << quoted(company) << ".\n";
    }
    return Done;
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
    // Starts as the structural check's verdict; any abandoned record found below turns it false as
    // well.
    bool whole = datacare::check(*m_database, files, &problems);
    // Documents a station was adding when it ended: listed, and left for a user to keep or
    // delete from the document's list.
    for (const FileId id : std::as_const(files)) {
        if (!abandonedrecords::tracked(id))
            continue;
        const QList<FileId> involved = abandonedrecords::filesOf(id);
        // A tracked file is searched only when every file its abandoned records involve exists in
        // storage; otherwise it is skipped without a message.
        if (!std::all_of(involved.cbegin(), involved.cend(), [&](FileId f) {
                return m_database->storage().exists(Registry::instance().file(f).storageFileName());
            }))
            continue;
        QList<AbandonedRecord> found;
        // A search that fails is skipped, not reported as a problem.
        if (!abandonedrecords::find(*m_ctx, id, &found))
            continue;
        const FileDecl &decl = Registry::instance().file(id);
        for (const AbandonedRecord &r : std::as_const(found)) {
            problems.append(QStringLiteral("%1 (%2): record %3: %4 Open its list to keep it or "
                                           "delete it.")
                                .arg(decl.label, decl.storageFileName())
                                .arg(r.rowId)
                                .arg(abandonedrecords::describe(r)));
            whole = false;
        }
    }
    for (const QString &p : std::as_const(problems))
        m_out << p << '\n';
    // The count is of files checked, with "file" or "files" to match.
    if (whole)
        m_out << "No problems found in " << files.size()
              << (files.size() == 1 ? " file.\n" : " files.\n");
    return whole ? Done : Refused;
}

namespace {

// Runs \p op over \p files, saying what became of each; the storage names of missing files are
// skipped.
template <typename Op>
int eachFile(Database &database, const QList<int> &files, QTextStream &out, QTextStream &err,
             const char *done, Op op)
{
    // One failed file makes the whole run Refused, but the remaining files are still processed.
    int status = DataTool::Done;
    for (const int f : files) {
        const FileDecl &decl = Registry::instance().file(FileId(f));
        // A file with no storage prints nothing and leaves the status as it is.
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

// An unknown label ends the command as a usage error before any file is rebuilt.
int DataTool::build(const QStringList &labels)
{
    QList<int> files;
    if (!chosenFiles(labels, &files))
        return UsageError;
    return eachFile(*m_database, files, m_out, m_err, "keys rebuilt",
                    [&](FileId id) { return datacare::build(*m_database, id); });
}

// Same flow as build, with packing in place of the key rebuild.
int DataTool::pack(const QStringList &labels)
{
    QList<int> files;
    if (!chosenFiles(labels, &files))
        return UsageError;
    return eachFile(*m_database, files, m_out, m_err, "packed",
                    [&](FileId id) { return datacare::pack(*m_database, id); });
}

// Works on one labelled file only. A failed prepare returns before anything runs; only the
// Repaired outcome gives Done.
int DataTool::repair(const QString &label)
{
    FileId id;
    if (!datacare::keyedFile(label, &id)) {
        m_err << "ostrevan-data: no keyed data file is labelled " << label << '\n';
        return UsageError;
    }
    const FileDecl &decl = Registry::instance().file(id);
    datacare::RepairRun run(*m_database, *m_upgrade, id);
    if (const StoreStatus s = run.prepare(); !s.ok()) {
        m_err << decl.label << ": " << s.text << '\n';
        return Refused;
    }
    const datacare::RepairRun::Outcome outcome = run.run();
    // The run's own account is printed whatever the outcome.
    if (!run.said().isEmpty())
        m_out << run.said() << '\n';
    switch (outcome) {
    case datacare::RepairRun::Outcome::Repaired:
        return Done;
    // The file was changed, but the exit status still shows the loss.
    case datacare::RepairRun::Outcome::RepairedWithLoss:
        m_err << decl.label << ": repaired, but records were lost\n";
        return Refused;
    case datacare::RepairRun::Outcome::NotRepaired:
        break;
    }
    // NotRepaired breaks out of the switch to here, as would any outcome the switch does not list.
    m_err << decl.label << ": not repaired; the file is as it was\n";
    return Refused;
}

int DataTool::backup(const QString &target)
{
    QStringList report;
    // The report lines are printed before the status is checked, so progress made before a failure
    // is still shown.
    const StoreStatus s = datacare::backup(*m_database, target, {}, &report);
    for (const QString &line : std::as_const(report))
        m_out << line << '\n';
    if (!s.ok()) {
        m_err << "ostrevan-data: no backup was made: " << s.text << '\n';
        return Refused;
    }
    m_out << "Backup in " << QDir::toNativeSeparators(QDir(target).absolutePath())
          << " verified.\n";
    return Done;
}

// Uses only the folder name and the streams it is given, not the tool's open database or its own
// streams.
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
    out << "Restored from " << QDir::toNativeSeparators(QDir(source).absolutePath())
        << " and verified.\n";
    return Done;
}
