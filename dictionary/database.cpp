#include "database.h"

#include "registry.h"
#include "sqlitestore.h"

#include <algorithm>

Database::Database(const QString &folder) : Database(std::make_unique<SqliteFolder>(folder)) {}

Database::Database(std::unique_ptr<StorageFolder> storage) : m_storage(std::move(storage))
{
    const Registry &r = Registry::instance();
    // An alias stores its records as its file does, under the file's key names, so that the
    // store opens the same whichever of the two opens it first.
    for (int i = 0; i < FileCount; ++i)
        m_codecs[i] = std::make_unique<RecordCodec>(r.storageFile(FileId(i)));
}

Database::~Database() = default;

namespace {

// The storage names of the declared keyed files, each once (aliases share their file's).
QStringList keyedStorageNames()
{
    const Registry &r = Registry::instance();
    QStringList names;
    for (int i = 0; i < FileCount; ++i) {
        const FileDecl &decl = r.file(FileId(i));
        if (decl.kind != StoreKind::Keyed || decl.isAlias)
            continue;
        names.append(decl.storageFileName());
    }
    return names;
}

} // namespace

bool Database::hasDataFiles() const
{
    const QStringList names = keyedStorageNames();
    return std::any_of(names.cbegin(), names.cend(),
                       [this](const QString &n) { return m_storage->exists(n); });
}

bool Database::holdsRecords()
{
    const Registry &r = Registry::instance();
    for (int i = 0; i < FileCount; ++i) {
        const FileDecl &decl = r.file(FileId(i));
        if (decl.kind != StoreKind::Keyed || decl.isAlias)
            continue;
        const QString name = decl.storageFileName();
        if (!m_storage->exists(name))
            continue;
        StoreTable *table = nullptr;
        const StoreStatus opened = m_storage->open(name, codec(decl.id).layout(), false, &table);
        if (!opened.ok() && opened.code != StoreCode::ReadOnly)
            return true;
        bool any = false;
        const StoreStatus read = table->scan(-1, {}, false, 0, true, true, 1,
                                             [&](const RowReader &, qint64, qint64) {
            any = true;
            return false;
        });
        m_storage->close(name);
        if (any || !read.ok())
            return true;
    }
    return false;
}
