#pragma once

// Where a database server holds a shop's stores: the server, database, login and schema, as
// written in a URL "postgresql://LOGIN@HOST:PORT/DATABASE?schema=NAME". A password is never
// part of it: it comes from the server's own password file (~/.pgpass) or from a prompt, and is
// held in memory only.

#include <QString>

#include <optional>

struct PgSource
{
    QString host = QStringLiteral("localhost");
    int port = 5432;
    QString database;
    QString user;
    QString schema = QStringLiteral("ostrevan");
    QString sslmode;  ///< empty: the client library's default
    QString password; ///< typed at a prompt; empty: the password file, or none

    /// Reads \p url; \p error says what is wrong when it cannot be read or names a password.
    static std::optional<PgSource> fromUrl(const QString &url, QString *error);
    /// The URL that names this source, without any password.
    QString url() const;
    /// "schema NAME of DATABASE on HOST:PORT", for messages and the maintenance window.
    QString describe() const;
};
