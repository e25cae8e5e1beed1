/*
 * A window that previews a finished document and can print it or save it as PDF. The preview
 * widget asks for pages through paintPages(), which hands them to ReportRenderer. Printing takes
 * the same path, told apart by m_printing, which printPages() sets only around the print call. The
 * print and save dialogs do not block, and a second request raises the one already open.
 */
#include "reportpreview.h"

#include "message.h"
#include "printerchoice.h"
#include "reportrenderer.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGraphicsView>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QToolBar>

using namespace Qt::StringLiterals;

ReportPreview::ReportPreview(ReportDocument document, MessageSink &messages, QWidget *parent)
    : QMainWindow(parent)
    , m_document(std::move(document))
    , m_messages(messages)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setWindowTitle(m_document.title.isEmpty() ? tr("Print Preview") : m_document.title);
    // The printer chosen in "Printer Setup", before the paper: a new printer brings its own.
    PrinterChoice::applyTo(*m_printer);
    // Full-page mode puts the painter's origin at the paper's corner, where item coordinates
    // start.
    m_printer->setFullPage(true);
    m_printer->setPageLayout(m_document.page.pageLayout());
    m_printer->setDocName(m_document.title);

    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintPages);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);
    setCentralWidget(m_preview);

    auto *bar = addToolBar(tr("Preview"));
    bar->setObjectName(u"previewToolBar"_s);
    bar->setMovable(false);
    QAction *printAction = bar->addAction(tr("&Print..."), this, &ReportPreview::print);
    printAction->setShortcut(QKeySequence::Print);
    printAction->setObjectName(u"print"_s);
    QAction *pdf = bar->addAction(tr("Save as P&DF..."), this, &ReportPreview::saveAsPdf);
    pdf->setObjectName(u"saveAsPdf"_s);
    bar->addSeparator();
    QAction *in = bar->addAction(tr("Zoom &In"), this, &ReportPreview::zoomIn);
    in->setShortcut(QKeySequence::ZoomIn);
    in->setObjectName(u"zoomIn"_s);
    QAction *out = bar->addAction(tr("Zoom &Out"), this, &ReportPreview::zoomOut);
    out->setShortcut(QKeySequence::ZoomOut);
    out->setObjectName(u"zoomOut"_s);
    bar->addAction(tr("Fit &Width"), m_preview, &QPrintPreviewWidget::fitToWidth);
    bar->addAction(tr("&Whole Page"), m_preview, &QPrintPreviewWidget::fitInView);
    bar->addSeparator();
    // Previous and Next refresh the page label themselves after moving.
    bar->addAction(tr("P&revious Page"), this, [this] {
        m_preview->setCurrentPage(m_preview->currentPage() - 1);
        updatePageLabel();
    });
    bar->addAction(tr("&Next Page"), this, [this] {
        m_preview->setCurrentPage(m_preview->currentPage() + 1);
        updatePageLabel();
    });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_pageLabel);
    bar->addSeparator();
    QAction *close = bar->addAction(tr("&Close"), this, &QWidget::close);
    close->setObjectName(u"close"_s);
    // Esc closes the preview wherever its focus is, as it closes forms and lists.
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    // With this context the shortcut acts for any focused child. Adding the action to the window
    // puts it in the window's own widget tree, not only the toolbar's.
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(close);

    m_preview->fitToWidth();
    // Zooming to the width keeps the view's centre by default, which after a resize is the
    // middle of a page: the view keeps its top instead.
    if (auto *view = m_preview->findChild<QGraphicsView *>()) {
        view->setTransformationAnchor(QGraphicsView::NoAnchor);
        view->setResizeAnchor(QGraphicsView::NoAnchor);
    }
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::open()
{
    showMaximized();
    showPages();
}

void ReportPreview::showPages()
{
    // Regenerates the pages, goes to page 1 and scrolls both bars to their start, so the preview
    // opens at the top of the first page.
    m_preview->updatePreview();
    m_preview->setCurrentPage(1);
    if (auto *view = m_preview->findChild<QGraphicsView *>()) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    }
    updatePageLabel();
}

void ReportPreview::paintPages(QPrinter *printer)
{
    QPainter painter;
    // If the painter cannot start on the printer, nothing is painted.
    if (!painter.begin(printer))
        return;
    // The preview shows every page; only a print honours the range chosen in the dialog.
    ReportRenderer::paintDocument(painter, *printer, m_document, m_printing);
    painter.end();
}

void ReportPreview::updatePageLabel()
{
    m_pageLabel->setText(
        tr("Page %1 of %2").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void ReportPreview::zoomIn()
{
    m_preview->zoomIn();
}

void ReportPreview::zoomOut()
{
    m_preview->zoomOut();
}

void ReportPreview::print()
{
    if (m_printDialog) {
        m_printDialog->raise();
        return;
    }
    // Clearing the range makes each new dialog start from all pages rather than the range chosen
    // last time.
    m_printer->setFromTo(0, 0);
    auto *dialog = new QPrintDialog(m_printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Page numbers in the dialog run from 1 to the document's page count.
    dialog->setMinMax(1, int(m_document.pages.size()));
    dialog->setOption(QAbstractPrintDialog::PrintPageRange);
    m_printDialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this] {
        printPages();
        // The printer dialog may have changed the paper: show what will print.
        m_preview->updatePreview();
    });
    // open() shows the dialog without blocking, and the dialog deletes itself when it closes.
    dialog->open();
}

void ReportPreview::printPages()
{
    // The preview's print() requests the paint, which runs within the call, so only that paint
    // sees the flag set.
    m_printing = true;
    m_preview->print();
    m_printing = false;
}

void ReportPreview::saveAsPdf()
{
    if (m_saveDialog) {
        m_saveDialog->raise();
        return;
    }
    auto *dialog = new QFileDialog(this, tr("Save as PDF"), QString(), tr("PDF files (*.pdf)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .pdf added.
    dialog->setDefaultSuffix(u"pdf"_s);
    if (!m_document.title.isEmpty())
        dialog->selectFile(m_document.title + u".pdf"_s);
    m_saveDialog = dialog;
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &path) { writePdf(path); });
    dialog->open();
}

bool ReportPreview::writePdf(const QString &path)
{
    QString error;
    if (ReportRenderer::writePdf(m_document, path, &error))
        return true;
    Message m;
    m.title = tr("Save as PDF");
    // Turns the renderer's message into a sentence by raising its first letter and adding a full
    // stop.
    if (!error.isEmpty())
        error[0] = error[0].toUpper();
    m.text = error + u'.';
    m.icon = MessageIcon::Exclamation;
    m_messages.show(m);
    return false;
}

void ReportPreview::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // closed() is emitted only when the close was accepted, not when a handler refused it.
    if (event->isAccepted())
        Q_EMIT closed();
}
