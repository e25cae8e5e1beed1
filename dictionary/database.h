#pragma once

// The data files of one working folder, shared by every context of the process.

#include "filedecl.h"
#include "recordcodec.h"
#include "storage.h"

#include <array>
#include <memory>

class Database final
{
public:
    /// Works on the files of \p folder; nothing is opened until a context opens a file.
    explicit Database(const QString &folder);
    /// Works on the stores of \p storage (a folder's files or a server's tables).
    explicit Database(std::unique_ptr<StorageFolder> storage);
    ~Database();

    const QString &folder() const { return m_storage->folder(); }
    StorageFolder &storage() { return *m_storage; }
    /// How records of \p id are stored (an alias uses its file's).
    const RecordCodec &codec(FileId id) const { return *m_codecs[int(id)]; }

    /// How records of \p id are stored, for the file declarations made before any file opens.
    RecordCodec &declaredCodec(FileId id) { return *m_codecs[int(id)]; }

    /// True when the storage file of any declared keyed file exists in the folder.
    bool hasDataFiles() const;
    /// True when any data file of the folder holds a record, or exists but cannot be read (a
    /// damaged file is never taken for an empty one). Creates nothing.
    bool holdsRecords();

private:
    std::unique_ptr<StorageFolder> m_storage;
    std::array<std::unique_ptr<RecordCodec>, FileCount> m_codecs;
};
