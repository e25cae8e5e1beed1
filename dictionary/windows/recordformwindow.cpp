#include "recordformwindow.h"

#include "context.h"
#include "recordform.h"
#include "relationmanager.h"

RecordFormWindow::RecordFormWindow(const QString &procedure, FileId file, Context &ctx,
                                   const ProcedureServices &services, QWidget *parent)
    : FormWindow(procedure, ctx, *services.settings, *services.errors,
                 std::make_unique<RecordBinding>(ctx, file), parent)
    , m_ctx(ctx)
    , m_file(file)
{
    connect(this, &FormWindow::finished, this, [this] {
        release();
        close();
    });
}

RecordFormWindow::~RecordFormWindow()
{
    release();
}

void RecordFormWindow::start()
{
    if (!m_ctx.relations(m_file).open()) {
        // Nothing was shown: the caller still gets its answer.
        m_ctx.response = Response::Cancelled;
        Q_EMIT finished(Response::Cancelled);
        return;
    }
    m_filesOpen = true;
    open();
}

void RecordFormWindow::release()
{
    if (m_filesOpen) {
        m_ctx.relations(m_file).close();
        m_filesOpen = false;
    }
}
