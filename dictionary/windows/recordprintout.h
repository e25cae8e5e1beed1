#pragma once

#include "documentprintout.h"
#include "filedecl.h"
#include "procedurechain.h"
#include "procedureservices.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class Context;
class ReportProcedure;
class QWidget;

/// The printout procedure of a document (see DocumentPrintout), called on its caller's chain:
/// it reads the document, opens the files its report reads for as long as it runs, runs a
/// ReportProcedure over the lines with a progress window into the print preview, and answers
/// finished() once, after closing those files: completed when the preview is closed, cancelled
/// when the run is cancelled, has no records, or a file cannot be opened. A printout derives
/// from it only to give the procedure its class name and its document.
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
    /// Prints \p document, which must outlive the printout, on \p caller's chain.
    RecordPrintout(const DocumentPrintout &document, Context &caller,
                   const ProcedureServices &services, QWidget *parent);

private:
    /// Opens \p file until the printout answers; false after the storage layer's message,
    /// having answered cancelled.
    bool openFile(FileId file);
    void answer(Response response);
    void closeFiles();

    const DocumentPrintout &m_document;
    Context &m_ctx;
    ProcedureServices m_services;
    QPointer<QWidget> m_parent;
    QList<FileId> m_open;
    // The report outlives the procedure reading its source: members end in reverse order.
    std::unique_ptr<DocumentReport> m_report;
    std::unique_ptr<ReportProcedure> m_procedure;
    bool m_answered = false;
};
