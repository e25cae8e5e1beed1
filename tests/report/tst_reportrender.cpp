// Painting report pages: the text a PDF holds for a report of two pages, where right-aligned
// and centred texts land, text boxes that wrap and cut without printing outside their box,
// and the fonts each control asks for.

#include "decimal.h"
#include "memoryreportsource.h"
#include "pdftext.h"
#include "reportpaginator.h"
#include "reportrenderer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The family the printouts are drawn with; it prints in the installed face (see ReportFont).
const QString Family = u"Arial"_s;

QVariant money(const char *text)
{
    return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(text)));
}

QVariantHash workLine(const QString &type, const QString &desc, int qty, const char *price,
                      const char *total)
{
    return {{u"type"_s, type},
            {u"desc"_s, desc},
            {u"qty"_s, qty},
            {u"price"_s, money(price)},
            {u"total"_s, money(total)},
            {u"customer"_s, u"Jane Doe                      "_s}};
}

// A small work order: page header and footer in fixed places, the order's header and footer
// once, a group per line type with headings, a rule and subtotals. Its body holds the Parts
// group but not the Labor group, which goes to page 2.
ReportLayout workOrderLayout()
{
    ReportLayout l;
    l.title = u"Work Order"_s;
    l.defaultFont = {Family, 8};
    l.page.header = QRect(250, 250, 8000, 302);
    l.page.body = QRect(250, 1020, 8000, 2000);
    l.page.footer = QRect(250, 10500, 8000, 250);
    l.pageHeader.height = 302;
    l.pageHeader.add(ReportControl::text({0, 0, 8000, 302}, u"Work Order"_s)
                         .withFont({Family, 12, true})
                         .aligned(Qt::AlignHCenter | Qt::AlignTop));
    l.pageFooter.height = 250;
    l.pageFooter.add(ReportControl::text({115, 52, 1500, 190}, u"Printed for the test"_s));
    l.pageFooter.add(ReportControl::pageNumber({6950, 52, 1000, 190}));

    const auto right = Qt::AlignRight | Qt::AlignTop;
    ReportGroup order;
    order.header.height = 400;
    order.header.add(
        ReportControl::text({42, 83, 1000, 200}, u"Customer:"_s).withFont({Family, 9, true}));
    order.header.add(ReportControl::field({1100, 83, 3000, 200}, u"customer"_s));
    order.footer.height = 300;
    order.footer.add(
        ReportControl::text({5000, 50, 1500, 200}, u"Total:"_s).withFont({Family, 10, true}));
    order.footer.add(ReportControl::field({6500, 50, 1300, 200}, u"total"_s)
                         .summed()
                         .aligned(right)
                         .withFont({Family, 10, true}));

    ReportGroup type;
    type.breakField = u"type"_s;
    type.header.height = 427;
    type.header.add(
        ReportControl::field({31, 31, 3000, 200}, u"type"_s).withFont({Family, 8, true}));
    type.header.add(ReportControl::text({490, 230, 1500, 170}, u"Description"_s));
    type.header.add(ReportControl::text({3417, 230, 500, 170}, u"Qty"_s));
    type.header.add(ReportControl::text({4800, 230, 600, 170}, u"Price"_s));
    type.header.add(ReportControl::text({7333, 230, 500, 170}, u"Total"_s));
    type.header.add(ReportControl::rule(198, 410, 7740));
    type.footer.height = 292;
    type.footer.add(ReportControl::rule(31, 20, 7906));
    type.footer.add(ReportControl::text({31, 62, 1500, 200}, u"Sub Totals:"_s));
    type.footer.add(
        ReportControl::field({6800, 62, 1000, 200}, u"total"_s).summed().aligned(right));
    l.groups = {order, type};

    ReportBand detail;
    detail.height = 229;
    detail.add(ReportControl::field({490, 0, 2800, 229}, u"desc"_s));
    detail.add(ReportControl::field({3300, 0, 400, 229}, u"qty"_s).aligned(right));
    detail.add(ReportControl::field({4400, 0, 1000, 229}, u"price"_s).aligned(right));
    detail.add(ReportControl::field({6800, 0, 1000, 229}, u"total"_s).aligned(right));
    l.details = {detail};
    return l;
}

QList<QVariantHash> workLines()
{
    return {workLine(u"Parts and Materials"_s, u"Oil element"_s, 1, "8.95", "8.95"),
            workLine(u"Parts and Materials"_s, u"Motor oil 5W-30"_s, 5, "4.10", "20.50"),
            workLine(u"Parts and Materials"_s, u"Wiper blades"_s, 2, "11.25", "22.50"),
            workLine(u"Service and Labor"_s, u"Oil change"_s, 1, "25.00", "25.00"),
            workLine(u"Service and Labor"_s, u"Brake inspection"_s, 1, "1234.50", "1234.50")};
}

ReportDocument paginate(const ReportLayout &layout, QList<QVariantHash> records)
{
    MemoryReportSource source(std::move(records));
    ReportPaginator paginator(layout);
    while (source.next())
        paginator.add(source);
    return paginator.finish();
}

struct Word
{
    QString text;
    qreal xMin;
    qreal xMax;
    int page;
};

// The words of a PDF with their horizontal extent in points, from pdftotext -bbox.
QList<Word> pdfWords(const QString &pdf)
{
    const QString html = poppler(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    static const QRegularExpression word(
        uR"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"_s);
    QList<Word> words;
    int page = 0;
    for (const QString &l : html.split(u'\n')) {
        if (l.contains(u"<page "_s))
            ++page;
        const auto m = word.match(l);
        if (m.hasMatch())
            words.append({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble(), page});
    }
    return words;
}

qreal points(int mils)
{
    return mils * 72.0 / 1000.0;
}

} // namespace

class TestReportRender : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writePdf(const ReportDocument &doc, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        if (!ReportRenderer::writePdf(doc, path))
            return QString();
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Guards against a printed report whose bands come out in the wrong order or on the wrong
    // page: page header repeated on both pages, the order's header once at the start, each
    // type's header and subtotal around its lines, the order's total once at the end, "Page 1"
    // and "Page 2" in the footers, totals exact.
    void pdfTextShowsBandsInOrder()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const ReportDocument doc = paginate(workOrderLayout(), workLines());
        QCOMPARE(doc.pages.size(), 2);
        const QString pdf = writePdf(doc, u"bands.pdf"_s);
        QVERIFY(!pdf.isEmpty());
        const QString text =
            normalisedLayoutText(poppler(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s}));

        QFile golden(QStringLiteral(OSTREVAN_REPORT_GOLDEN) + u"/bands_two_pages.txt"_s);
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const QString expected = QString::fromUtf8(golden.readAll());
        if (text != expected)
            qWarning().noquote() << "Printed text:\n" << text;
        QCOMPARE(text, expected);
    }

    // Guards against amounts that are not right-aligned in their boxes (so columns of figures
    // do not line up), a caption that is not centred across the page, and left-aligned text
    // that does not start at its place: positions measured in the PDF itself.
    void textLandsWhereItsAlignmentSays()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = writePdf(paginate(workOrderLayout(), workLines()), u"align.pdf"_s);
        const QList<Word> words = pdfWords(pdf);
        QVERIFY(!words.isEmpty());

        // The Total column's boxes end at x = 250 + 6800 + 1000.
        const qreal totalEdge = points(250 + 6800 + 1000);
        const QStringList amounts{u"8.95"_s,  u"20.50"_s,   u"22.50"_s,   u"51.95"_s,
                                  u"25.00"_s, u"1234.50"_s, u"1259.50"_s, u"1311.45"_s};
        int found = 0;
        for (const Word &w : words) {
            if (!amounts.contains(w.text) || w.xMin < points(250 + 6500))
                continue;
            ++found;
            QVERIFY2(qAbs(w.xMax - totalEdge) < 1.0,
                     qPrintable(u"%1 ends at %2, not %3"_s.arg(w.text).arg(w.xMax).arg(totalEdge)));
        }
        QCOMPARE(found, amounts.size());

        for (const Word &w : words) {
            if (w.text == u"Oil" || w.text == u"Wiper")
                QVERIFY(qAbs(w.xMin - points(250 + 490)) < 1.0);
        }

        qreal left = -1;
        qreal right = -1;
        for (const Word &w : words) {
            if (w.page == 2 && w.text == u"Work")
                left = w.xMin;
            if (w.page == 2 && w.text == u"Order" && right < 0)
                right = w.xMax;
        }
        QVERIFY(left > 0 && right > left);
        QVERIFY2(qAbs((left + right) / 2 - points(250 + 4000)) < 1.5,
                 qPrintable(u"centred at %1"_s.arg((left + right) / 2)));
    }

    // Guards against wrapping that breaks inside words, keeps lines that fall below the box,
    // loses the first line of a box lower than a line, lets a word longer than the box run
    // past its edge, or does not cut a single-line text at its right edge.
    void linesThatFitTheirBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widest"); // the widest text the box is meant to hold
        QTest::addColumn<int>("lines");      // how many lines the box is high; 0: less than one
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QStringList>("printed");

        QTest::newRow("fits on one line")
            << u"alpha beta"_s << u"alpha beta"_s << 1 << true << QStringList{u"alpha beta"_s};
        QTest::newRow("wraps between words") << u"alpha beta gamma"_s << u"alpha beta"_s << 3
                                             << true << QStringList{u"alpha beta"_s, u"gamma"_s};
        QTest::newRow("cuts lines below the box")
            << u"aaa bbb aaa bbb aaa bbb"_s << u"aaa bbb"_s << 2 << true
            << QStringList{u"aaa bbb"_s, u"aaa bbb"_s};
        QTest::newRow("breaks a word longer than the box")
            << u"abcdefghijklmnop"_s << u"abcdefgh"_s << 2 << true
            << QStringList{u"abcdefgh"_s, u"ijklmnop"_s};
        QTest::newRow("keeps line breaks") << u"one\ntwo\r\nthree"_s << u"three"_s << 3 << true
                                           << QStringList{u"one"_s, u"two"_s, u"three"_s};
        QTest::newRow("first line even in a box too low")
            << u"alpha beta"_s << u"alpha beta gamma"_s << 0 << true
            << QStringList{u"alpha beta"_s};
        QTest::newRow("single line cut at the right edge")
            << u"alpha beta gamma"_s << u"alpha be"_s << 3 << false << QStringList{u"alpha be"_s};
        QTest::newRow("single line without its padding")
            << u"Parts        "_s << u"Parts"_s << 1 << false << QStringList{u"Parts"_s};
    }
    void linesThatFitTheirBox()
    {
        QFETCH(QString, text);
        QFETCH(QString, widest);
        QFETCH(int, lines);
        QFETCH(bool, wrap);
        QFETCH(QStringList, printed);

        QImage device(10, 10, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(1000 / 0.0254));
        device.setDotsPerMeterY(qRound(1000 / 0.0254));
        const QFont font(ReportFont{Family, 8}.toFont(), &device);
        const QFontMetricsF metrics(font, &device);
        // Half a narrow letter of room beyond the widest text, so rounding decides nothing.
        const qreal width = metrics.horizontalAdvance(widest) + metrics.horizontalAdvance(u'i') / 2;
        const qreal height = lines == 0 ? metrics.height() / 2
                                        : metrics.height() + (lines - 1) * metrics.lineSpacing();
        QCOMPARE(ReportRenderer::fittingLines(text, font, &device, width, height, wrap), printed);
    }

    // Guards against text that spills out of its box onto the controls around it: a wrapped
    // box with far more text than it holds and a single line far wider than its box leave
    // every pixel outside their boxes white, and both boxes show text.
    void nothingPrintsOutsideItsBox()
    {
        ReportLayout l;
        l.defaultFont = {Family, 10};
        l.page.body = QRect(500, 500, 7500, 3000);
        ReportBand band;
        band.height = 3000;
        const QRect wrapped(500, 200, 2500, 700);
        const QRect single(4000, 200, 1500, 300);
        QString lorem;
        for (int i = 0; i < 40; ++i)
            lorem += u"Lorem ipsum dolor sit amet, consectetur adipiscing elit. "_s;
        band.add(ReportControl::text(wrapped, lorem).wrapped());
        band.add(ReportControl::text(single, lorem).withFont({Family, 10, true, true}));
        l.details = {band};
        const ReportDocument doc = paginate(l, {QVariantHash()});

        const int dpi = 100;
        const QImage image = ReportRenderer::pageImage(doc, 0, dpi);
        auto pixels = [dpi](QRect mils) {
            const QPoint origin(500, 500);
            const QRect r = mils.translated(origin);
            return QRect(QPoint(r.left() * dpi / 1000, r.top() * dpi / 1000),
                         QPoint((r.right() + 1) * dpi / 1000, (r.bottom() + 1) * dpi / 1000));
        };
        const QRect a = pixels(wrapped);
        const QRect b = pixels(single);
        int inA = 0;
        int inB = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) > 200)
                    continue;
                if (a.contains(x, y))
                    ++inA;
                else if (b.contains(x, y))
                    ++inB;
                else
                    QFAIL(qPrintable(u"ink at %1,%2 outside the text boxes"_s.arg(x).arg(y)));
            }
        }
        QVERIFY(inA > 100);
        QVERIFY(inB > 20);
    }

    // Guards against a control's own font being dropped for the report's default font: the
    // bold caption and the bold italic text must reach the PDF in those faces of the installed
    // face, whichever family the layout names.
    void controlFontsReachThePdf()
    {
        if (QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty())
            QSKIP("pdffonts (poppler-utils) is not installed");
        ReportLayout l;
        l.defaultFont = {u"MS Sans Serif"_s, 8};
        ReportBand band;
        band.height = 1000;
        band.add(ReportControl::text({0, 0, 3000, 300}, u"Plain"_s));
        band.add(ReportControl::text({0, 300, 3000, 300}, u"Bold"_s).withFont({Family, 12, true}));
        band.add(
            ReportControl::text({0, 600, 3000, 300}, u"Both"_s).withFont({Family, 10, true, true}));
        l.details = {band};
        const QString pdf = writePdf(paginate(l, {QVariantHash()}), u"fonts.pdf"_s);
        const QString fonts = poppler(u"pdffonts"_s, {pdf});
        QVERIFY2(fonts.contains(QRegularExpression(u"LiberationSans-Bold\\s"_s)),
                 qPrintable(fonts));
        QVERIFY2(fonts.contains(QRegularExpression(u"LiberationSans-BoldItalic\\s"_s)),
                 qPrintable(fonts));
        QVERIFY2(fonts.contains(QRegularExpression(u"LiberationSans(-Regular)?\\s"_s)),
                 qPrintable(fonts));
    }

    // Guards against a PDF written with the wrong paper: the layout's landscape Letter must
    // come out 11 by 8.5 inches.
    void pdfHasTheLayoutsPaper()
    {
        if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        ReportLayout l = workOrderLayout();
        l.page.orientation = QPageLayout::Landscape;
        const QString pdf = writePdf(paginate(l, workLines()), u"paper.pdf"_s);
        const QString info = poppler(u"pdfinfo"_s, {pdf});
        QVERIFY2(info.contains(QRegularExpression(u"Page size:\\s+792 x 612 pts"_s)),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(u"Pages:\\s+2\\n"_s)), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(u"Title:\\s+Work Order"_s)), qPrintable(info));
    }

    // Guards against a PDF that silently is not written: a file in a missing folder fails.
    void unwritablePdfFails()
    {
        const ReportDocument doc = paginate(workOrderLayout(), workLines());
        QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
        QVERIFY(!ReportRenderer::writePdf(doc, m_dir.filePath(u"missing/x.pdf"_s)));
    }
};

QTEST_MAIN(TestReportRender)
#include "tst_reportrender.moc"
