#include "database.h"

#include "registry.h"

Database::Database(const QString &folder) : m_storage(folder)
{
    const Registry &r = Registry::instance();
    // An alias stores its records as its file does, under the file's key names, so that the
    // store opens the same whichever of the two opens it first.
    for (int i = 0; i < FileCount; ++i)
        m_codecs[i] = std::make_unique<RecordCodec>(r.storageFile(FileId(i)));
}

Database::~Database() = default;
