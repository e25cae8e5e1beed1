#pragma once

// A procedure chain's context: its own instance of every data file (record buffer, open count,
// file manager, relation manager) and its request and response codes. Procedures called by
// one another share the context, and so its buffers; other chains have contexts of their own.

#include "filedecl.h"
#include "procedurechain.h"

#include <array>
#include <memory>

class Database;
class FileManager;
class RelationManager;

class Context final : public ProcedureChain
{
public:
    /// Creates the file instances of every declared file, all closed.
    Context(Database &database, MessageSink &messages);
    /// Closes whatever is still open, so that no store stays open for a context that is gone.
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    Database &database() const { return m_database; }

    FileManager &file(FileId id) { return *m_files[int(id)]; }
    RelationManager &relations(FileId id) { return *m_relations[int(id)]; }

    /// The record buffer of the file whose record struct is \p R (for example Customer).
    template <typename R> R &buffer() { return *reinterpret_cast<R *>(recordOf(R::fileId)); }
    template <typename R> FileManager &file() { return file(R::fileId); }
    template <typename R> RelationManager &relations() { return relations(R::fileId); }

    /// A number for each open-with-relations pass, so a file reached twice in one pass is opened
    /// once.
    int nextOpenPass() { return ++m_openPass; }

private:
    unsigned char *recordOf(FileId id);

    Database &m_database;
    std::array<std::unique_ptr<FileManager>, FileCount> m_files;
    std::array<std::unique_ptr<RelationManager>, FileCount> m_relations;
    int m_openPass = 0;
};
