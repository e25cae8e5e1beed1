// Moving a shop between the SQLite files of its working folder and a database server.

#include "datatool.h"

#include "database.h"
#include "datasource.h"
#include "migration.h"
#include "sqlitestore.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Files smaller than this are copied without a word on the way.
constexpr qint64 ProgressFrom = 20000;

// A line on standard error at every tenth of a big file.
migration::Progress progressOn(QTextStream &err)
{
    // The last label and tenth reported are kept in shared storage, so every copy of the returned
    // function sees the same state. A line is written only when the file or its tenth changes.
    auto lastTenth = std::make_shared<std::pair<QString, qint64>>();
    return [&err, lastTenth](const QString &label, qint64 done, qint64 total) {
        // Small files give no lines. This check also keeps total above zero for the division
        // below.
        if (total < ProgressFrom)
            return;
        // Example: 4500 done of 20000 gives 45000 / 20000 = 2, and the next line comes only when
        // done reaches 6000 (tenth 3).
        const qint64 tenth = done * 10 / total;
        if (lastTenth->first == label && lastTenth->second == tenth)
            return;
        *lastTenth = {label, tenth};
        err << label << ": " << done << " of " << total << " records copied\n";
        err.flush();
    };
}

// Labels and storage names are padded to the widest of each, and counts are right-justified in 10
// characters, so the rows line up.
void summary(const QList<migration::CopiedFile> &copied, QTextStream &out)
{
    qsizetype labelWidth = 0;
    qsizetype nameWidth = 0;
    qint64 total = 0;
    for (const auto &f : copied) {
        labelWidth = std::max(labelWidth, f.label.size());
        nameWidth = std::max(nameWidth, f.storageName.size());
        total += f.records;
    }
    for (const auto &f : copied)
        out << f.label.leftJustified(labelWidth) << "  " << f.storageName.leftJustified(nameWidth)
            << "  " << QString::number(f.records).rightJustified(10) << '\n';
    out << "Total: " << total << (total == 1 ? " record" : " records") << " in " << copied.size()
        << (copied.size() == 1 ? " file" : " files") << ", every count verified.\n";
}

// The server's schema with the program's declarations; nullptr after saying why it cannot be used.
std::unique_ptr<Database> serverDatabase(const QString &folder, const DataSource &server,
                                         QTextStream &err)
{
    // openStoreOnTerminal() leaves the reason in problem when it returns null.
    QString problem;
    std::unique_ptr<StorageFolder> storage = openStoreOnTerminal(folder, server, &problem);
    if (!storage) {
        err << "ostrevan-data: " << problem << '\n';
        return nullptr;
    }
    auto database = std::make_unique<Database>(std::move(storage));
    // The file declarations are added to the server database, as they are to each SQLite side, so
    // both sides know the same files.
    migration::declareFiles(*database);
    return database;
}

int migrateTo(const QString &folder, const DataSource &server, QTextStream &out, QTextStream &err)
{
    // The checks come in order: the folder has data files, the server opens, and the server holds
    // no records. Only after all three is anything copied.
    Database files(std::make_unique<SqliteFolder>(folder));
    migration::declareFiles(files);
    if (!files.hasDataFiles()) {
        err << "ostrevan-data: no Ostrevan data files in " << QDir::toNativeSeparators(folder)
            << " to copy; use --dir\n";
        return DataTool::UsageError;
    }
    std::unique_ptr<Database> opened = serverDatabase(folder, server, err);
    if (!opened)
        return DataTool::Refused;
    Database &target = *opened;
    QStringList occupied;
    // occupied receives the names of the target's files that already hold records.
    migration::filesWithRecords(target, &occupied);
    if (!occupied.isEmpty()) {
        err << "ostrevan-data: " << server.server.describe() << " already holds records ("
            << occupied.join(QStringLiteral(", "))
            << "); nothing was written. Migrate into an empty schema.\n";
        return DataTool::UsageError;
    }
    QList<migration::CopiedFile> copied;
    const StoreStatus s = migration::copyAll(files, target, progressOn(err), &copied);
    if (!s.ok()) {
        err << "ostrevan-data: nothing was written to the server: " << s.text << '\n';
        return DataTool::Refused;
    }
    summary(copied, out);
    // Tells the user the lines of the data source file that would make the working folder use the
    // server.
    out << "Copied into " << server.server.describe() << ". To work there, write "
        << DataSource::fileName() << " in the working folder with the lines:\n    [Server]\n    URL="
        << server.server.url() << '\n';
    return DataTool::Done;
}

int migrateFrom(const QString &folder, const DataSource &server, QTextStream &out,
                QTextStream &err)
{
    // A temporary Database serves only this check and is destroyed at the end of the statement.
    if (Database(std::make_unique<SqliteFolder>(folder)).hasDataFiles()) {
        err << "ostrevan-data: " << QDir::toNativeSeparators(folder)
            << " already holds data files; nothing was written. Migrate into a folder without "
               "them.\n";
        return DataTool::UsageError;
    }
    std::unique_ptr<Database> opened = serverDatabase(folder, server, err);
    if (!opened)
        return DataTool::Refused;
    Database &source = *opened;
    if (!source.hasDataFiles()) {
        err << "ostrevan-data: " << server.server.describe() << " holds no Ostrevan data\n";
        return DataTool::UsageError;
    }
    // Written aside first and put in place only once every file is complete and counted, so
    // that a stopped migration leaves no partial data files in the working folder.
    const QString staging = QDir(folder).absoluteFilePath(QStringLiteral("Ostrevan.migrating"));
    // Removes what an earlier stopped migration left, so the copy starts into an empty folder.
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging)) {
        err << "ostrevan-data: the staging folder " << QDir::toNativeSeparators(staging)
            << " cannot be made; nothing was written\n";
        return DataTool::Refused;
    }
    QList<migration::CopiedFile> copied;
    StoreStatus s;
    {
        // Kept in its own block, so the staged database is destroyed before putInPlace() moves its
        // files.
        Database staged(std::make_unique<SqliteFolder>(staging));
        migration::declareFiles(staged);
        s = migration::copyAll(source, staged, progressOn(err), &copied);
    }
    // putInPlace() runs only after a successful copy. The staging folder is removed in either
    // case.
    if (s.ok())
        s = migration::putInPlace(staging, folder, copied);
    QDir(staging).removeRecursively();
    if (!s.ok()) {
        err << "ostrevan-data: nothing was written to the working folder: " << s.text << '\n';
        return DataTool::Refused;
    }
    summary(copied, out);
    out << "Copied into " << QDir::toNativeSeparators(folder) << '.';
    // A data source file left in the folder still names the server, and it is reported here.
    if (QFileInfo::exists(QDir(folder).absoluteFilePath(DataSource::fileName())))
        out << " The folder's " << DataSource::fileName()
            << " still names the server: remove it to work on these files.";
    out << '\n';
    return DataTool::Done;
}

} // namespace

// words must be exactly two, either --to URL or --from URL. value(0) gives an empty string on an
// empty list, so the first test cannot read past the end.
int DataTool::migrate(const QString &folder, const QStringList &words, QTextStream &out,
                      QTextStream &err)
{
    const bool to = words.value(0) == QLatin1StringView("--to");
    if (words.size() != 2 || (!to && words[0] != QLatin1StringView("--from"))) {
        err << "ostrevan-data: migrate takes --to URL or --from URL\n\n" << usage();
        return UsageError;
    }
    QString why;
    // fromUrl() leaves the reason in why when it gives no server.
    const std::optional<PgSource> server = PgSource::fromUrl(words[1], &why);
    if (!server) {
        err << "ostrevan-data: " << why << "\n\n" << usage();
        return UsageError;
    }
    DataSource source;
    source.kind = DataSource::Kind::Server;
    source.server = *server;
    source.origin = QStringLiteral("the migrate command");
    return to ? migrateTo(folder, source, out, err) : migrateFrom(folder, source, out, err);
}
