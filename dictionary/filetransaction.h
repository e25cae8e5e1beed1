#pragma once

// One atomic transaction over several files of a context: what their file managers insert
// (numbering included) while it is open is stored together at commit() or not at all.

#include "filedecl.h"
#include "messages.h"

#include <QList>

class Context;

class FileTransaction final
{
public:
    FileTransaction(Context &ctx, QList<FileId> files);
    /// Rolls back what commit() did not store.
    ~FileTransaction();
    FileTransaction(const FileTransaction &) = delete;
    FileTransaction &operator=(const FileTransaction &) = delete;

    /// Opens the files and begins the transaction over their stores, waiting a little for
    /// other stations. Shows message 24 (and opens nothing) when the transaction cannot begin.
    Result begin();
    /// Stores everything written since begin(); on failure nothing is stored and message 24 is
    /// shown. Closes the files either way.
    Result commit();
    /// Drops everything written since begin(); the files' buffers keep their values but no
    /// longer stand for stored records. Closes the files.
    void rollback();

    bool isActive() const { return m_active; }

private:
    void end();

    Context &m_ctx;
    QList<FileId> m_files;
    bool m_active = false;
};
