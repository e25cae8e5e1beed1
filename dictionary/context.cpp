/*
 * Gives the context one file manager and one relation manager for each declared file, and closes
 * every open file when it ends.
 */
#include "context.h"

#include "filemanager.h"
#include "registry.h"
#include "relationmanager.h"

Context::Context(Database &database, MessageSink &messages)
    : ProcedureChain(messages), m_database(database)
{
    const Registry &r = Registry::instance();
    for (int i = 0; i < FileCount; ++i) {
        m_files[i] = std::make_unique<FileManager>(*this, r.file(FileId(i)));
        m_relations[i] = std::make_unique<RelationManager>(*this, FileId(i));
    }
}

Context::~Context()
{
    // A file opened several times is closed until isOpen answers false.
    for (auto &f : m_files)
        while (f->isOpen())
            f->close();
}

unsigned char *Context::recordOf(FileId id)
{
    return m_files[int(id)]->record();
}
