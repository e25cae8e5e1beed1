#pragma once

#include "procedureservices.h"
#include "procedurewindow.h"
#include "procedurechain.h"
#include "reportdocument.h"
#include "reportlayout.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ReportPreview;
class ReportRun;
class ReportSource;
class QWidget;

/// A printout procedure called on its caller's chain: it processes a report source with a
/// progress window, then shows the pages in the print preview, from which the user prints or
/// saves a PDF. The progress window's placement is kept under the procedure's name and the
/// preview's under "<procedure> Preview"; the preview opens maximised until the user places
/// it. It answers finished() once: completed when the preview is closed, cancelled when the
/// run is cancelled, fails to read, or has no records (after "No Records").
class ReportProcedure final : public QObject
{
    Q_OBJECT

public:
    ReportProcedure(const QString &procedure, ProcedureChain &caller,
                    const ProcedureServices &services, QWidget *parent = nullptr);
    ~ReportProcedure() override;

    /// Starts processing \p source with \p layout, laid out on the printer's paper
    /// (reportPaper), and returns at once; \p source must outlive the answer.
    void start(ReportSource &source, ReportLayout layout);

    ReportRun *run() const { return m_run.get(); }
    /// The preview once the pages are ready; null before and after it is closed.
    ReportPreview *preview() const;

Q_SIGNALS:
    void finished(Response response);

private:
    void showPreview(const ReportDocument &document);
    void answer(Response response);

    QString m_procedure;
    ProcedureChain &m_chain;
    ProcedureServices m_services;
    QPointer<QWidget> m_parent;
    ProcedureWindow m_window;
    std::unique_ptr<ReportRun> m_run;
    QPointer<ReportPreview> m_preview;
    bool m_answered = false;
};
