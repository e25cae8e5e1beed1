/*
 * Runs one store transaction over a list of files. begin() opens each file and starts the
 * transaction on their distinct store names; commit() or rollback() ends it, and both paths close
 * all the files. The destructor rolls back a transaction that is still active.
 */
#include "filetransaction.h"

#include "context.h"
#include "database.h"
#include "filemanager.h"

#include <QStringList>

namespace {

// As long as an update waits for another station before it gives up.
constexpr int WaitMs = 2000;

} // namespace

FileTransaction::FileTransaction(Context &ctx, QList<FileId> files)
    : m_ctx(ctx)
    , m_files(std::move(files))
{
}

FileTransaction::~FileTransaction()
{
    if (m_active)
        rollback();
}

Result FileTransaction::begin()
{
    Q_ASSERT(!m_active && !m_files.isEmpty());
    QList<FileId> opened;
    QStringList names;
    for (FileId id : m_files) {
        FileManager &f = m_ctx.file(id);
        if (Result r = f.open(); !r) {
            // When an open fails, the files opened so far are closed and that open's result is
            // returned.
            for (FileId o : opened)
                m_ctx.file(o).close();
            return r;
        }
        opened.append(id);
        // Several files can share one store, so each store name is passed only once.
        if (!names.contains(f.storageFileName()))
            names.append(f.storageFileName());
    }
    const StoreStatus st = m_ctx.database().storage().begin(names, WaitMs);
    if (!st.ok()) {
        for (FileId o : opened)
            m_ctx.file(o).close();
        // Reported through the first file's manager as message 24, carrying the store's text.
        return m_ctx.file(m_files.first()).fail(24, st.text);
    }
    m_active = true;
    return Result::ok();
}

Result FileTransaction::commit()
{
    Q_ASSERT(m_active);
    const StoreStatus st = m_ctx.database().storage().commit();
    if (!st.ok()) {
        // The store has rolled the whole transaction back.
        for (FileId id : m_files) {
            // The buffers keep their values but are no longer tied to stored records, and each
            // file's reservation is cleared.
            m_ctx.file(id).forgetCurrent();
            m_ctx.file(id).setReserved(false);
        }
        end();
        return m_ctx.file(m_files.first()).fail(24, st.text);
    }
    end();
    return Result::ok();
}

void FileTransaction::rollback()
{
    Q_ASSERT(m_active);
    m_ctx.database().storage().rollback();
    for (FileId id : m_files) {
        m_ctx.file(id).forgetCurrent();
        m_ctx.file(id).setReserved(false);
    }
    end();
}

void FileTransaction::end()
{
    m_active = false;
    for (FileId id : m_files)
        m_ctx.file(id).close();
}
