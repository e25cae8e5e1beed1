#include "recordprintout.h"

#include "context.h"
#include "filemanager.h"
#include "reportprocedure.h"
#include "reportprogresswindow.h"
#include "reportrun.h"

#include <algorithm>

RecordPrintout::RecordPrintout(const QString &procedure, Context &caller,
                               const ProcedureServices &services, QWidget *parent)
    : QObject(parent)
    , m_name(procedure)
    , m_ctx(caller)
    , m_services(services)
    , m_parent(parent)
{
}

RecordPrintout::~RecordPrintout()
{
    m_procedure.reset();
    closeFiles();
}

bool RecordPrintout::openFile(FileId file)
{
    if (!m_ctx.file(file).open()) {
        answer(Response::Cancelled);
        return false;
    }
    m_open.append(file);
    return true;
}

void RecordPrintout::startRun(ReportSource &source, ReportLayout layout,
                              const QString &progressTitle)
{
    m_procedure = std::make_unique<ReportProcedure>(m_name, m_ctx, m_services, m_parent);
    connect(m_procedure.get(), &ReportProcedure::finished, this, &RecordPrintout::answer);
    m_procedure->run()->setProgressTitle(progressTitle);
    m_procedure->start(source, std::move(layout));
}

void RecordPrintout::closeFiles()
{
    // Closed in the reverse order of opening.
    std::for_each(m_open.rbegin(), m_open.rend(), [this](FileId f) { m_ctx.file(f).close(); });
    m_open.clear();
}

void RecordPrintout::answer(Response response)
{
    if (m_answered)
        return;
    m_answered = true;
    closeFiles();
    m_ctx.response = response;
    Q_EMIT finished(response);
}
