#pragma once

// Which store holds a working folder's data: the folder's own files, or the tables of one schema
// on a database server. A server is named by the data-source file "Ostrevan.dsn" in the working
// folder, or by the environment variable OSTREVAN_DATABASE, which wins over the file:
//
//     ; where this shop's data is kept
//     [Server]
//     URL=postgresql://ostrevan@db.example.com:5432/ostrevan?schema=shop
//
// Neither ever holds a password: the server's own password file (~/.pgpass, or the file named
// by PGPASSFILE) serves it, or the user types it when asked, and it is kept in memory only.

#include "pgsource.h"
#include "storage.h"

#include <QString>

#include <memory>
#include <optional>

struct DataSource
{
    enum class Kind : quint8 { Folder, Server };

    Kind kind = Kind::Folder;
    PgSource server;  ///< when kind is Server
    QString origin;   ///< where the server was named: the file's path or the variable's name

    /// "Ostrevan.dsn": the data-source file of a working folder.
    static QString fileName();
    /// "OSTREVAN_DATABASE": the environment variable that names a server, over the file.
    static QString variableName();

    /// The data source of \p folder, given \p variable as the value of the environment variable
    /// (empty: unset). Nothing when the file or the variable cannot be read: \p error then says
    /// what is wrong and names the file or the variable.
    static std::optional<DataSource> read(const QString &folder, const QString &variable,
                                          QString *error);
    /// The data source of \p folder as this process's environment names it.
    static std::optional<DataSource> of(const QString &folder, QString *error);

    bool onServer() const { return kind == Kind::Server; }
};

/// What came of opening a data source's store.
struct OpenedStore
{
    std::unique_ptr<StorageFolder> storage; ///< set when it opened
    /// The server asks for a password that neither its password file nor the source gave: ask
    /// the user, put it in the source's password and open again.
    bool needsPassword = false;
    /// Why it did not open, in words that name the server.
    QString problem;
};

/// Opens the store of \p source for the working folder \p folder: the folder's files (which
/// opens nothing yet), or a connection to the server, whose schema is created when missing.
/// Nothing is created in the folder or on the server when the server cannot be reached.
OpenedStore openStore(const QString &folder, const DataSource &source);

/// Opens the store of \p source as openStore() does, for a command-line program: when the server
/// asks for a password, it is asked for on the terminal with echo off (once). Nothing, with
/// \p problem saying why, when it cannot be opened or there is no terminal to ask on.
std::unique_ptr<StorageFolder> openStoreOnTerminal(const QString &folder, DataSource source,
                                                   QString *problem);
