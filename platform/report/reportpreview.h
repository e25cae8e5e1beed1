#pragma once

#include "reportdocument.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <QPrintDialog>

#include <memory>

class MessageSink;
class QAction;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;

/// The print preview of a finished report: the pages at a chosen zoom, and from there printing
/// (through the printer dialog) and saving as PDF. Dialogs open without waiting for them, so no
/// nested event loop runs; the window sends closed() when it closes.
class ReportPreview final : public QMainWindow
{
    Q_OBJECT

public:
    /// \p messages shows a PDF that cannot be written.
    ReportPreview(ReportDocument document, MessageSink &messages, QWidget *parent = nullptr);
    ~ReportPreview() override;

    /// Shows the window maximised, at the top of page 1.
    void open();
    /// Lays the pages out again and shows the top of page 1; a later resize (the window
    /// maximised) keeps the view where it is.
    void showPages();

    const ReportDocument &document() const { return m_document; }
    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    QPrinter *printer() const { return m_printer.get(); }

    void zoomIn();
    void zoomOut();
    /// Opens the printer dialog and returns; the pages in its range print when it is accepted.
    void print();
    /// Prints the pages in the printer's page ranges (every page when it has none) on the
    /// printer that print() set up.
    void printPages();
    /// The printer dialog while it is open.
    QPrintDialog *printDialog() const { return m_printDialog; }
    /// Asks for a file name and returns; the PDF is written when a name is chosen.
    void saveAsPdf();
    /// The file dialog of saveAsPdf() while it is open.
    QFileDialog *saveDialog() const { return m_saveDialog; }
    /// Writes every page to \p path; shows "Save as PDF" / "The file ... could not be
    /// written." and returns false when the file cannot be written.
    bool writePdf(const QString &path);

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void paintPages(QPrinter *printer);
    void updatePageLabel();

    ReportDocument m_document;
    MessageSink &m_messages;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview;
    QLabel *m_pageLabel;
    QPointer<QPrintDialog> m_printDialog;
    QPointer<QFileDialog> m_saveDialog;
    bool m_printing = false;
};
