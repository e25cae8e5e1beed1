#pragma once

#include "documentprintout.h"
#include "filedecl.h"
#include "procedurechain.h"
#include "procedureservices.h"
#include "reportlayout.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class Context;
class ReportProcedure;
class ReportSource;
class QWidget;

/// The common part of a printout procedure over stored records, called on its caller's chain:
/// it opens the files its report reads for as long as it runs, runs a ReportProcedure over the
/// report's source with a progress window into the print preview, and answers finished() once,
/// after closing those files: completed when the preview is closed, cancelled when the run is
/// cancelled, has no records, or a file cannot be opened.
class RecordPrintout : public QObject
{
    Q_OBJECT

public:
    ~RecordPrintout() override;

    ReportProcedure *procedure() const { return m_procedure.get(); }

    /// Reads the document the caller holds (see DocumentPrintout::header), then its further
    /// records, opens the lines and starts the run; answers cancelled at once when a file
    /// cannot be opened or the document cannot be read (after the storage layer's message),
    /// saying so when another station has deleted the document meanwhile.
    void start();

Q_SIGNALS:
    void finished(Response response);

protected:
    /// Prints \p document, which must outlive the printout.
    RecordPrintout(const DocumentPrintout &document, Context &caller,
                   const ProcedureServices &services, QWidget *parent);
    RecordPrintout(const QString &procedure, Context &caller, const ProcedureServices &services,
                   QWidget *parent);

    Context &context() const { return m_ctx; }
    /// Opens \p file until the printout answers; false after the storage layer's message,
    /// having answered cancelled.
    bool openFile(FileId file);
    /// Runs the printout of \p report (kept until the printout ends) with \p layout; the
    /// progress window is titled \p progressTitle.
    template <typename Report>
    void run(std::unique_ptr<Report> report, ReportLayout layout, const QString &progressTitle)
    {
        ReportSource &source = report->source();
        m_report = std::shared_ptr<void>(std::move(report));
        startRun(source, std::move(layout), progressTitle);
    }
    void answer(Response response);

private:
    void startRun(ReportSource &source, ReportLayout layout, const QString &progressTitle);
    void closeFiles();

    const DocumentPrintout *m_document = nullptr;
    QString m_name;
    Context &m_ctx;
    ProcedureServices m_services;
    QPointer<QWidget> m_parent;
    QList<FileId> m_open;
    // The report outlives the procedure reading its source: members end in reverse order.
    std::shared_ptr<void> m_report;
    std::unique_ptr<ReportProcedure> m_procedure;
    bool m_answered = false;
};
