#include "database.h"

#include "registry.h"

Database::Database(const QString &folder) : m_storage(folder)
{
    const Registry &r = Registry::instance();
    for (int i = 0; i < FileCount; ++i)
        m_codecs[i] = std::make_unique<RecordCodec>(r.file(FileId(i)));
}

Database::~Database() = default;
