/*
 * Drives a report run on a procedure chain. start() sets the page size from reportPaper and starts
 * ReportRun with the progress window, and the run's outcome decides what follows. A finished run
 * closes the progress window and opens the preview, while a cancelled or empty run closes it and
 * answers cancelled. answer() emits finished() at most once and stores the response in the chain.
 */
#include "reportprocedure.h"

#include "reportpaper.h"
#include "reportpreview.h"
#include "reportprogresswindow.h"
#include "reportrun.h"
#include "windowplacement.h"

#include <QPrintPreviewWidget>

using namespace Qt::StringLiterals;

ReportProcedure::ReportProcedure(const QString &procedure, ProcedureChain &caller,
                                 const ProcedureServices &services, QWidget *parent)
    : QObject(parent)
    , m_procedure(procedure)
    , m_chain(caller)
    , m_services(services)
    , m_parent(parent)
    , m_window(procedure, caller, *services.settings, *services.errors)
    , m_run(std::make_unique<ReportRun>())
{
    // Each outcome tells the progress window it is closing before the preview opens or the answer
    // goes out.
    connect(m_run.get(), &ReportRun::finished, this, [this](const ReportDocument &document) {
        m_window.closing();
        showPreview(document);
    });
    connect(m_run.get(), &ReportRun::cancelled, this, [this] {
        m_window.closing();
        answer(Response::Cancelled);
    });
    connect(m_run.get(), &ReportRun::empty, this, [this] {
        m_window.closing();
        answer(Response::Cancelled);
    });
}

ReportProcedure::~ReportProcedure()
{
    // m_preview is a QPointer, so a preview already deleted reads as null here and is not deleted
    // twice.
    if (m_preview)
        delete m_preview.data();
}

ReportPreview *ReportProcedure::preview() const
{
    return m_preview.data();
}

void ReportProcedure::start(ReportSource &source, ReportLayout layout)
{
    // The layout is taken by value, so changing its page size leaves the caller's layout
    // untouched.
    layout.page.pageSize = reportPaper(layout.page.pageSize);
    m_run->setProgressParent(m_parent);
    m_run->start(source, layout, m_chain.messages());
    m_window.opened(m_run->progressWindow(), false);
}

void ReportProcedure::showPreview(const ReportDocument &document)
{
    auto *preview = new ReportPreview(document, m_chain.messages(), m_parent);
    m_preview = preview;
    const QString section = m_procedure + u" Preview"_s;
    // Closing the preview saves its placement under the section name and is the only path that
    // answers completed.
    connect(preview, &ReportPreview::closed, this, [this, preview, section] {
        WindowPlacement::save(*m_services.settings, section, ProcedureWindow::placed(preview),
                              true);
        answer(Response::Completed);
    });
    m_services.showWindow(preview);
    QWidget *placed = ProcedureWindow::placed(preview);
    // With no saved placement the preview opens maximised. A restored placement is moved onto the
    // visible desktop.
    if (!WindowPlacement::restore(*m_services.settings, section, placed, true))
        placed->showMaximized();
    else
        WindowPlacement::ensureVisibleOnDesktop(placed);
    preview->showPages();
}

void ReportProcedure::answer(Response response)
{
    if (m_answered)
        return;
    m_answered = true;
    m_chain.response = response;
    Q_EMIT finished(response);
}
