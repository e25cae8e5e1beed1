#pragma once

#include "filedecl.h"
#include "formwindow.h"
#include "procedureservices.h"

#include <memory>
#include <vector>

class ChildList;
class Context;

/// A form procedure's window over the record buffer of one file in its chain's context: it
/// opens the file with its related files when it opens and closes them when it answers.
class RecordFormWindow : public FormWindow
{
    Q_OBJECT

public:
    ~RecordFormWindow() override;

    Context &context() const { return m_ctx; }

    /// Opens the file with its relations, then the form; when the file cannot be opened the
    /// form answers cancelled after the file's message.
    void start();

    /// Adds a list of \p file's records in a child slot at this place of the form; its rows
    /// are loaded (in its first sort order) when the form opens. The form owns it.
    ChildList &addChildList(FileId file);

protected:
    RecordFormWindow(const QString &procedure, FileId file, Context &ctx,
                     const ProcedureServices &services, QWidget *parent = nullptr);

private:
    void release();

    Context &m_ctx;
    FileId m_file;
    bool m_filesOpen = false;
    std::vector<std::unique_ptr<ChildList>> m_children;
};
