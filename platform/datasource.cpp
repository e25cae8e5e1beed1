/*
 * Works out where a working folder's data lives and opens that store. read() uses the environment
 * variable when it is not blank, otherwise the folder's data-source file, parsed strictly by
 * urlOfFile(), and passes the URL to PgSource::fromUrl(); a missing file means the folder's own
 * files. openStore() then makes a SqliteFolder, or connects a PgFolder. When that connection
 * fails, wantsPassword() asks the server whether a missing password was the cause, so that
 * openStoreOnTerminal() can ask once on the terminal and open again.
 */
#include "datasource.h"

#include "pgstore.h"
#include "sqlitestore.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <libpq-fe.h>

namespace {

// A data-source file is a few lines; anything much bigger is not one.
constexpr qint64 MostBytes = 64 * 1024;

// Given for any Password= line, even one before [Server], because that check comes before the
// section check.
const QString passwordAdvice = QStringLiteral(
    "a password is never written in the working folder: keep it in the server's password file "
    "(~/.pgpass), or type it when asked");

// Reads the file strictly: a line that is not understood is an error rather than silently
// ignored, because a mistyped server would otherwise send the shop back to the folder's files.
std::optional<QString> urlOfFile(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot be read (%1)").arg(file.errorString());
        return std::nullopt;
    }
    if (file.size() > MostBytes) {
        *why = QStringLiteral("is too big to be a data-source file");
        return std::nullopt;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    bool inServer = false;
    std::optional<QString> url;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // Drops a byte order mark that an editor may put before the first line, so that "[Server]"
        // still compares equal.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        // Blank lines and lines starting with ';' or '#' are skipped anywhere, inside the section
        // or not.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const QString at = QStringLiteral("line %1: ").arg(i + 1);
        // Only [Server] is accepted, in any letter case; repeating it just stays in the section.
        if (line.startsWith(u'[')) {
            if (line.compare(QStringLiteral("[Server]"), Qt::CaseInsensitive) != 0) {
                *why = at + QStringLiteral("only the section [Server] is known, not %1").arg(line);
                return std::nullopt;
            }
            inServer = true;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // An index of 0 or less refuses both a line without '=' and one with an empty name, such
        // as "=x".
        if (eq <= 0) {
            *why = at + QStringLiteral("\"%1\" is not NAME=VALUE").arg(line);
            return std::nullopt;
        }
        const QString name = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (name.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0) {
            *why = at + passwordAdvice;
            return std::nullopt;
        }
        if (!inServer) {
            *why = at + QStringLiteral("%1 must come after the line [Server]").arg(name);
            return std::nullopt;
        }
        if (name.compare(QStringLiteral("URL"), Qt::CaseInsensitive) != 0) {
            *why = at + QStringLiteral("\"%1\" is not known; the server is named by URL=").arg(name);
            return std::nullopt;
        }
        // A second URL line is an error rather than replacing the first.
        if (url) {
            *why = at + QStringLiteral("URL is given twice");
            return std::nullopt;
        }
        url = value;
    }
    if (!url) {
        *why = QStringLiteral("names no server: it needs the lines [Server] and "
                              "URL=postgresql://LOGIN@HOST:PORT/DATABASE");
        return std::nullopt;
    }
    return url;
}

// Asks the server whether it wants a password that neither the source nor the server's password
// file gave; the store's own connection only says that the login failed.
bool wantsPassword(const PgSource &s)
{
    // A password already given means the failure had another cause.
    if (!s.password.isEmpty())
        return false;
    // connect_timeout of 10 keeps the probe from waiting on an unreachable host for longer than
    // ten seconds.
    QList<QByteArray> keys{"host", "port", "dbname", "user", "connect_timeout"};
    QList<QByteArray> values{s.host.toUtf8(), QByteArray::number(s.port), s.database.toUtf8(),
                             s.user.toUtf8(), "10"};
    if (!s.sslmode.isEmpty()) {
        keys.append("sslmode");
        values.append(s.sslmode.toUtf8());
    }
    QList<const char *> k;
    QList<const char *> v;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // An empty user is left to the client library's default (the system login).
        if (values[i].isEmpty())
            continue;
        k.append(keys[i].constData());
        v.append(values[i].constData());
    }
    // libpq reads keyword and value arrays up to a null entry. The pointers point into keys and
    // values, which live until the function returns.
    k.append(nullptr);
    v.append(nullptr);
    PGconn *conn = PQconnectdbParams(k.constData(), v.constData(), 0);
    // A probe that connects returns false, because then a password was not what was missing.
    const bool wants = PQstatus(conn) != CONNECTION_OK && PQconnectionNeedsPassword(conn);
    // The probe's connection object is always released, whether it connected or not.
    PQfinish(conn);
    return wants;
}

} // namespace

QString DataSource::fileName()
{
    return QStringLiteral("Ostrevan.dsn");
}

QString DataSource::variableName()
{
    return QStringLiteral("OSTREVAN_DATABASE");
}

std::optional<DataSource> DataSource::read(const QString &folder, const QString &variable,
                                           QString *error)
{
    DataSource source;
    QString url;
    // A variable of only spaces counts as unset, so the file is read instead.
    if (!variable.trimmed().isEmpty()) {
        source.origin = variableName();
        url = variable;
    } else {
        const QString path = QDir(folder).absoluteFilePath(fileName());
        // With neither variable nor file, origin stays empty and kind stays Folder.
        if (!QFileInfo::exists(path))
            return source; // the folder's own files
        source.origin = QDir::toNativeSeparators(path);
        QString why;
        const std::optional<QString> named = urlOfFile(path, &why);
        if (!named) {
            if (error)
                *error = QStringLiteral("The data-source file %1 %2.").arg(source.origin, why);
            return std::nullopt;
        }
        url = *named;
    }
    QString why;
    std::optional<PgSource> server = PgSource::fromUrl(url, &why);
    if (!server) {
        if (error) {
            // Origin equals the variable's name only when the variable gave the URL; otherwise it
            // holds the file's path.
            const QString where = source.origin == variableName()
                                      ? QStringLiteral("The environment variable %1").arg(variableName())
                                      : QStringLiteral("The data-source file %1").arg(source.origin);
            *error = QStringLiteral("%1 does not name a server: %2").arg(where, why);
        }
        return std::nullopt;
    }
    source.kind = Kind::Server;
    source.server = *server;
    return source;
}

std::optional<DataSource> DataSource::of(const QString &folder, QString *error)
{
    // An unset variable reads as empty, which read() treats as no variable.
    return read(folder, qEnvironmentVariable("OSTREVAN_DATABASE"), error);
}

OpenedStore openStore(const QString &folder, const DataSource &source)
{
    OpenedStore opened;
    if (!source.onServer()) {
        opened.storage = std::make_unique<SqliteFolder>(folder);
        return opened;
    }
    auto server = std::make_unique<PgFolder>(folder, source.server);
    const StoreStatus s = server->connect();
    if (s.ok()) {
        opened.storage = std::move(server);
        return opened;
    }
    // A second connection, used only to learn whether the server wanted a password the source did
    // not give.
    opened.needsPassword = wantsPassword(source.server);
    opened.problem = QStringLiteral("The database server (%1, named in %2) cannot be used: %3")
                         .arg(source.server.describe(), source.origin, s.text);
    return opened;
}

std::unique_ptr<StorageFolder> openStoreOnTerminal(const QString &folder, DataSource source,
                                                   QString *problem)
{
    OpenedStore opened = openStore(folder, source);
    // Only one retry is made; when it fails too, problem comes from the second attempt.
    if (opened.needsPassword) {
        if (!terminal::interactive()) {
            *problem = opened.problem +
                       QStringLiteral(" Put the password in the server's password file (~/.pgpass) "
                                      "to run without a terminal.");
            return nullptr;
        }
        std::fprintf(stderr, "Password of %s for %s: ", qPrintable(source.server.user),
                     qPrintable(source.server.describe()));
        std::fflush(stderr);
        // The password is read with echo off and kept only in this copy of the source.
        source.server.password = terminal::readLine(true);
        opened = openStore(folder, source);
    }
    // Problem is written only on failure; on success the caller's string is left untouched.
    if (!opened.storage)
        *problem = opened.problem;
    return std::move(opened.storage);
}
