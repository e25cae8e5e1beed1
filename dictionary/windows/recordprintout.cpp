#include "recordprintout.h"

#include "context.h"
#include "filemanager.h"
#include "message.h"
#include "reportprocedure.h"
#include "reportprogresswindow.h"
#include "reportrun.h"

#include <algorithm>

using namespace Qt::StringLiterals;

RecordPrintout::RecordPrintout(const DocumentPrintout &document, Context &caller,
                               const ProcedureServices &services, QWidget *parent)
    : QObject(parent)
    , m_document(document)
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

void RecordPrintout::start()
{
    const DocumentPrintout &d = m_document;
    const qint32 number = d.heldNumber(m_ctx);
    if (m_ctx.file(d.header).decl().isAlias) {
        // The document as stored: the calling form has just stored it.
        if (!openFile(d.header))
            return;
        const Result found = d.readHeader(m_ctx, number);
        if (found.code() == Result::Code::NotFound) {
            // Another station deleted it since the form read it: say so rather than print
            // nothing.
            Message m;
            m.title = u"Print "_s + d.title;
            m.text = u"%1 is no longer on file.|Nothing was printed."_s.arg(d.named(number));
            m_ctx.messages().show(m);
        }
        if (!found) {
            answer(Response::Cancelled);
            return;
        }
    }
    d.readRecords(m_ctx);
    if (!openFile(d.lines))
        return;
    m_report = std::make_unique<DocumentReport>(m_ctx, d, number);
    m_procedure = std::make_unique<ReportProcedure>(d.procedure, m_ctx, m_services, m_parent);
    connect(m_procedure.get(), &ReportProcedure::finished, this, &RecordPrintout::answer);
    m_procedure->run()->setProgressTitle(d.progressTitle);
    // The preview and a PDF saved from it are named after the document.
    m_procedure->start(m_report->source(),
                       d.layoutFor(m_ctx, number, QDateTime::currentDateTime()));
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
