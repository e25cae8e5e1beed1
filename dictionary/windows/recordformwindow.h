#pragma once

#include "filedecl.h"
#include "formwindow.h"
#include "procedureservices.h"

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

protected:
    RecordFormWindow(const QString &procedure, FileId file, Context &ctx,
                     const ProcedureServices &services, QWidget *parent = nullptr);

private:
    void release();

    Context &m_ctx;
    FileId m_file;
    bool m_filesOpen = false;
};
