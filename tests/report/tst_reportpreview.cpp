// The print preview: opened maximised with every page, zoom, the printer dialog and the file
// dialog opened without waiting, printing a page range, saving as PDF and its failure.

#include "decimal.h"
#include "memoryreportsource.h"
#include "message.h"
#include "reportpaginator.h"
#include "reportpreview.h"

#include <QApplication>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Three pages, each with its page number in the footer.
ReportDocument threePages()
{
    ReportLayout l;
    l.title = u"Invoice"_s;
    l.defaultFont = {u"DejaVu Sans"_s, 10};
    l.page.body = QRect(500, 500, 7500, 1000);
    l.pageFooter.height = 200;
    l.pageFooter.add(ReportControl::pageNumber({0, 0, 2000, 200}));
    ReportBand detail;
    detail.height = 400;
    detail.add(ReportControl::field({0, 0, 3000, 300}, u"line"_s));
    l.details = {detail};
    QList<QVariantHash> records;
    for (int i = 1; i <= 6; ++i)
        records.append({{u"line"_s, u"Line %1"_s.arg(i)}});
    MemoryReportSource source(records);
    ReportPaginator paginator(l);
    while (source.next())
        paginator.add(source);
    return paginator.finish();
}

QString run(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(tool), arguments);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Guards against a preview that opens in a small window, leaves out pages, or is not
    // titled by its report.
    void opensMaximisedWithEveryPage()
    {
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        QCOMPARE(preview.document().pages.size(), 3);
        preview.open();
        QVERIFY(preview.windowState() & Qt::WindowMaximized);
        QCOMPARE(preview.windowTitle(), u"Invoice"_s);
        QCOMPARE(preview.previewWidget()->pageCount(), 3);
    }

    // Guards against a preview that opens scrolled past page 1's header (the view kept the
    // middle of the pages when the window was maximised).
    void opensAtTheTopOfPageOne()
    {
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        preview.resize(500, 300);
        preview.open();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *view = preview.previewWidget()->findChild<QGraphicsView *>();
        QVERIFY(view);
        // The window grows (maximised in the frame) after the pages were laid out.
        preview.showNormal();
        preview.resize(900, 700);
        QTRY_VERIFY(view->width() > 600);
        // Page 1's top edge, where its header is, shows near the top of the view.
        QVERIFY(view->verticalScrollBar()->maximum() > view->verticalScrollBar()->minimum());
        const int top = view->mapFromScene(QPointF(0, 0)).y();
        QVERIFY2(top >= 0 && top < view->viewport()->height() / 8,
                 qPrintable(QString::number(top)));
        QCOMPARE(preview.previewWidget()->currentPage(), 1);
    }

    // Guards against zoom controls that do nothing or go the wrong way.
    void zoomInAndOut()
    {
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        preview.open();
        const qreal start = preview.previewWidget()->zoomFactor();
        preview.zoomIn();
        const qreal larger = preview.previewWidget()->zoomFactor();
        QVERIFY(larger > start);
        preview.zoomOut();
        preview.zoomOut();
        QVERIFY(preview.previewWidget()->zoomFactor() < larger);
    }

    // Guards against a printer dialog run with exec() (a nested event loop that blocks the
    // caller) and against a second dialog stacked on the first.
    void printDialogOpensWithoutWaiting()
    {
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        preview.open();
        preview.print();
        QPointer<QPrintDialog> dialog = preview.printDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        preview.print();
        QCOMPARE(preview.printDialog(), dialog.data());
        dialog->reject();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(preview.printDialog(), nullptr);
    }

    // Guards against a print that ignores the page range chosen in the printer dialog, or a
    // preview that afterwards shows only that range.
    void printingHonoursThePageRange()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        preview.open();
        const QString path = m_dir.filePath(u"printed.pdf"_s);
        preview.printer()->setOutputFileName(path);
        preview.printer()->setFromTo(2, 2);
        preview.printPages();
        const QString text = run(u"pdftotext"_s, {path, u"-"_s});
        QVERIFY2(text.contains(u"Page 2"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"Page 1"_s) && !text.contains(u"Page 3"_s), qPrintable(text));
        preview.previewWidget()->updatePreview();
        QCOMPARE(preview.previewWidget()->pageCount(), 3);
    }

    // Guards against "Save as PDF" that blocks in a file dialog, writes nothing, or writes
    // only some pages.
    void saveAsPdfThroughItsDialog()
    {
        if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        preview.open();
        preview.saveAsPdf();
        QPointer<QFileDialog> dialog = preview.saveDialog();
        QVERIFY(dialog && dialog->isVisible());
        const QString path = m_dir.filePath(u"saved.pdf"_s);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(QFile::exists(path));
        QVERIFY(run(u"pdfinfo"_s, {path}).contains(QRegularExpression(u"Pages:\\s+3\\n"_s)));
        QVERIFY(sink.messages().isEmpty());
    }

    // Guards against a PDF that cannot be written failing without a word to the user.
    void unwritablePdfIsReported()
    {
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        const QString path = m_dir.filePath(u"no/such/folder/x.pdf"_s);
        QVERIFY(!preview.writePdf(path));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(sink.messages().at(0).title, u"Save as PDF"_s);
        QVERIFY(sink.messages().at(0).text.contains(path));
    }

    // Guards against a caller waiting for the preview forever: closing it must say so; and
    // against a preview that the keyboard cannot close (Esc did nothing).
    void closingSaysSo_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("close") << false;
        QTest::newRow("Esc") << true;
    }
    void closingSaysSo()
    {
        QFETCH(bool, byEsc);
        CapturingMessageSink sink;
        ReportPreview preview(threePages(), sink);
        QSignalSpy closed(&preview, &ReportPreview::closed);
        preview.open();
        if (byEsc) {
            QApplication::setActiveWindow(&preview);
            QVERIFY(QTest::qWaitForWindowActive(&preview));
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &preview, Qt::Key_Escape);
        } else {
            preview.close();
        }
        QCOMPARE(closed.size(), 1);
    }
};

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
