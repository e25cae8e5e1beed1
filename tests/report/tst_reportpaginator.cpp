// Laying report bands out on pages: the order of page, group and detail bands, page breaks,
// group breaks with footers that print the last record of their group, exact totals per
// group, page and report, and the report's own record-to-record values.

#include "decimal.h"
#include "memoryreportsource.h"
#include "reportpaginator.h"
#include "reporttotal.h"

#include <QDate>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QVariant money(const char *text)
{
    return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(text)));
}

QVariantHash line(const QString &type, const QString &desc, const char *amount)
{
    return {{u"type"_s, type}, {u"desc"_s, desc}, {u"amount"_s, money(amount)}};
}

ReportControl::Formatter prefixed(const QString &prefix)
{
    return [prefix](const QVariant &v) { return prefix + ReportControl::defaultText(v); };
}

// A page whose body is 1200 high: page header 200 and page footer 100 flow inside it, so
// bands have 900 from y 200 to 1100. Groups by type; details 200 high.
ReportLayout linesLayout()
{
    ReportLayout l;
    l.title = u"Lines"_s;
    l.page.body = QRect(500, 1000, 7500, 1200);
    l.pageHeader.height = 200;
    l.pageHeader.add(ReportControl::text({0, 0, 2000, 150}, u"HEADER"_s));
    l.pageFooter.height = 100;
    l.pageFooter.add(ReportControl::pageNumber({6000, 0, 1000, 100}));

    ReportGroup byType;
    byType.breakField = u"type"_s;
    byType.header.height = 100;
    byType.header.add(
        ReportControl::field({0, 0, 2000, 100}, u"type"_s).formatted(prefixed(u"Type "_s)));
    byType.footer.height = 100;
    byType.footer.add(
        ReportControl::field({0, 0, 2000, 100}, u"type"_s).formatted(prefixed(u"Sub "_s)));
    byType.footer.add(
        ReportControl::field({2000, 0, 1000, 100}, u"desc"_s).formatted(prefixed(u"last "_s)));
    byType.footer.add(ReportControl::field({4000, 0, 1000, 100}, u"amount"_s).summed());
    l.groups.append(byType);

    ReportBand detail;
    detail.height = 200;
    detail.add(ReportControl::field({0, 0, 3000, 200}, u"desc"_s));
    l.details.append(detail);

    l.reportFooter.height = 100;
    l.reportFooter.add(ReportControl::field({0, 0, 2000, 100}, u"amount"_s)
                           .summed(ReportTotalScope::Report)
                           .formatted(prefixed(u"Total "_s)));
    return l;
}

QList<QVariantHash> fiveLines()
{
    return {line(u"A"_s, u"a1"_s, "1.10"), line(u"A"_s, u"a2"_s, "2.20"),
            line(u"B"_s, u"b1"_s, "0.10"), line(u"B"_s, u"b2"_s, "0.20"),
            line(u"B"_s, u"b3"_s, "0.30")};
}

ReportDocument run(const ReportLayout &layout, QList<QVariantHash> records)
{
    MemoryReportSource source(std::move(records));
    ReportPaginator paginator(layout);
    while (source.next())
        paginator.add(source);
    return paginator.finish();
}

// Each page as its texts in printing order, joined by '|'.
QStringList pageTexts(const ReportDocument &doc)
{
    QStringList pages;
    for (const ReportPage &page : doc.pages) {
        QStringList texts;
        for (const ReportItem &item : page.items) {
            if (item.kind == ReportItem::Kind::Text)
                texts.append(item.text);
        }
        pages.append(texts.join(u'|'));
    }
    return pages;
}

const ReportItem *findText(const ReportPage &page, const QString &text)
{
    for (const ReportItem &item : page.items) {
        if (item.kind == ReportItem::Kind::Text && item.text == text)
            return &item;
    }
    return nullptr;
}

} // namespace

class TestReportPaginator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against bands out of order, a page header printed once only, a page footer
    // missing or misnumbered, a band squeezed in below the footer's place instead of starting
    // a new page, a group footer printing the next group's record, group totals that do not
    // restart, and sums that drift as doubles do (0.1 + 0.2 + 0.3).
    void bandsFlowAcrossPages()
    {
        const ReportDocument doc = run(linesLayout(), fiveLines());
        QCOMPARE(pageTexts(doc),
                 QStringList({u"HEADER|Type A|a1|a2|Sub A|last a2|3.30|Type B|b1|Page 1"_s,
                              u"HEADER|b2|b3|Sub B|last b3|0.60|Total 3.90|Page 2"_s}));
        QCOMPARE(doc.pages.at(0).number, 1);
        QCOMPARE(doc.pages.at(1).number, 2);
        QCOMPARE(doc.title, u"Lines"_s);
    }

    // Guards against a group running onto a further page without its continued header (the
    // column headings of a long document), that header printed on the group's first page,
    // or printed on a page holding only the footers of groups already ended.
    void continuedHeaderRepeatsOnFurtherPages()
    {
        ReportLayout l = linesLayout();
        l.groups[0].continuedHeader.height = 100;
        l.groups[0].continuedHeader.add(
            ReportControl::field({0, 0, 2000, 100}, u"type"_s).formatted(prefixed(u"More "_s)));
        QList<QVariantHash> lines = fiveLines();
        lines.append(line(u"B"_s, u"b4"_s, "0.40"));
        lines.append(line(u"B"_s, u"b5"_s, "0.50"));
        lines.append(line(u"B"_s, u"b6"_s, "0.60"));
        QCOMPARE(pageTexts(run(l, lines)),
                 QStringList({u"HEADER|Type A|a1|a2|Sub A|last a2|3.30|Type B|b1|Page 1"_s,
                              u"HEADER|More B|b2|b3|b4|b5|Page 2"_s,
                              u"HEADER|More B|b6|Sub B|last b6|2.10|Total 5.40|Page 3"_s}));
    }

    // Guards against bands placed by the wrong origin: the page header must take the top of
    // the body, the bands follow it, and the page footer sits at the bottom of the body.
    void flowingBandsArePlacedInTheBody()
    {
        const ReportDocument doc = run(linesLayout(), fiveLines());
        const ReportPage &second = doc.pages.at(1);
        QCOMPARE(findText(second, u"HEADER"_s)->rect, QRect(500, 1000, 2000, 150));
        QCOMPARE(findText(second, u"b2"_s)->rect, QRect(500, 1200, 3000, 200));
        QCOMPARE(findText(second, u"b3"_s)->rect, QRect(500, 1400, 3000, 200));
        QCOMPARE(findText(second, u"Page 2"_s)->rect, QRect(6500, 2100, 1000, 100));
    }

    // Guards against fixed page header and footer areas being ignored or taking room from
    // the body: with them, the bands start at the body's top and may use all of its height.
    void fixedHeaderAndFooterAreas()
    {
        ReportLayout l = linesLayout();
        l.page.header = QRect(250, 250, 8000, 300);
        l.page.footer = QRect(250, 10500, 8000, 250);
        l.page.body = QRect(500, 1000, 7500, 900);
        const ReportDocument doc = run(l, fiveLines());
        const ReportPage &first = doc.pages.at(0);
        QCOMPARE(findText(first, u"HEADER"_s)->rect.topLeft(), QPoint(250, 250));
        QCOMPARE(findText(first, u"Type A"_s)->rect.topLeft(), QPoint(500, 1000));
        QCOMPARE(findText(first, u"Page 1"_s)->rect.topLeft(), QPoint(6250, 10500));
        // 900 holds Type A, a1, a2, Sub A (600) and Type B with b1 (300).
        QCOMPARE(pageTexts(doc).first(),
                 u"HEADER|Type A|a1|a2|Sub A|last a2|3.30|Type B|b1|Page 1"_s);
    }

    // Guards against a group header left alone at the foot of a page with its first line on
    // the next, and against a header pushed over when it and its line still fit.
    void groupHeaderKeepsWithItsFirstDetail_data()
    {
        QTest::addColumn<int>("bodyHeight");
        QTest::addColumn<QStringList>("pages");
        // Header 200 and footer 100 leave bodyHeight - 300 for bands; A's group takes 500.
        QTest::newRow("header and line fit exactly")
            << 1200
            << QStringList({u"HEADER|Type A|a1|a2|Sub A|last a2|3.30|Type B|b1|Page 1"_s,
                            u"HEADER|b2|b3|Sub B|last b3|0.60|Total 3.90|Page 2"_s});
        QTest::newRow("header fits, its line does not")
            << 1150
            << QStringList({u"HEADER|Type A|a1|a2|Sub A|last a2|3.30|Page 1"_s,
                            u"HEADER|Type B|b1|b2|b3|Sub B|last b3|0.60|Page 2"_s,
                            u"HEADER|Total 3.90|Page 3"_s});
    }
    void groupHeaderKeepsWithItsFirstDetail()
    {
        QFETCH(int, bodyHeight);
        QFETCH(QStringList, pages);
        ReportLayout l = linesLayout();
        l.page.body.setHeight(bodyHeight);
        QCOMPARE(pageTexts(run(l, fiveLines())), pages);
    }

    // Guards against a page total that counts a record on the page before the one its line
    // prints on, or that does not restart on a new page.
    void pageTotalsRestartOnEveryPage()
    {
        ReportLayout l = linesLayout();
        l.pageFooter.add(ReportControl::field({0, 0, 2000, 100}, u"amount"_s)
                             .summed(ReportTotalScope::Page)
                             .formatted(prefixed(u"Page total "_s)));
        l.pageFooter.add(ReportControl::field({3000, 0, 1000, 100}, QString())
                             .counted(ReportTotalScope::Page)
                             .formatted(prefixed(u"lines "_s)));
        const QStringList pages = pageTexts(run(l, fiveLines()));
        QVERIFY2(pages.at(0).endsWith(u"Page 1|Page total 3.40|lines 3"_s),
                 qPrintable(pages.at(0)));
        QVERIFY2(pages.at(1).endsWith(u"Page 2|Page total 0.50|lines 2"_s),
                 qPrintable(pages.at(1)));
    }

    // Guards against an inner group that carries on when only the outer break value changes:
    // the inner group must end and start again with the outer one.
    void outerBreakEndsInnerGroups()
    {
        ReportLayout l;
        l.page.body = QRect(0, 0, 8000, 10000);
        ReportGroup order;
        order.breakField = u"order"_s;
        order.header.height = 100;
        order.header.add(
            ReportControl::field({0, 0, 1000, 100}, u"order"_s).formatted(prefixed(u"Order "_s)));
        order.footer.height = 100;
        order.footer.add(ReportControl::field({0, 0, 1000, 100}, u"amount"_s)
                             .summed()
                             .formatted(prefixed(u"order sum "_s)));
        ReportGroup type;
        type.breakField = u"type"_s;
        type.header.height = 100;
        type.header.add(ReportControl::field({0, 0, 1000, 100}, u"type"_s));
        type.footer.height = 100;
        type.footer.add(ReportControl::field({0, 0, 1000, 100}, u"amount"_s)
                            .summed()
                            .formatted(prefixed(u"type sum "_s)));
        l.groups = {order, type};
        ReportBand detail;
        detail.height = 100;
        detail.add(ReportControl::field({0, 0, 1000, 100}, u"desc"_s));
        l.details = {detail};

        QVariantHash r1 = line(u"A"_s, u"x"_s, "1.00");
        r1.insert(u"order"_s, 1);
        QVariantHash r2 = line(u"A"_s, u"y"_s, "2.00");
        r2.insert(u"order"_s, 2);
        QVariantHash r3 = line(u"B"_s, u"z"_s, "4.00");
        r3.insert(u"order"_s, 2);
        QCOMPARE(pageTexts(run(l, {r1, r2, r3})),
                 QStringList({u"Order 1|A|x|type sum 1.00|order sum 1.00|Order 2|A|y|"
                              u"type sum 2.00|B|z|type sum 4.00|order sum 6.00"_s}));
    }

    // Guards against the per-record step running before the ending group's footer has
    // printed: a footer must show what the report kept for its own group, as a work order's
    // type footer shows the figure kept from its last line.
    void beforeDetailRunsAfterTheFootersOfTheEndingGroup()
    {
        ReportLayout l = linesLayout();
        auto kept = std::make_shared<QString>();
        l.beforeDetail = [kept](const ReportValues &r) {
            *kept = u"kept "_s + r.value(u"desc"_s).toString();
        };
        l.groups[0].footer.controls = {ReportControl::computed(
            {0, 0, 2000, 100}, [kept](const ReportValues &) { return *kept; })};
        l.reportFooter = {};
        const QStringList pages = pageTexts(run(l, fiveLines()));
        QCOMPARE(pages.join(u'|'), u"HEADER|Type A|a1|a2|kept a2|Type B|b1|Page 1|"
                                   u"HEADER|b2|b3|kept b3|Page 2"_s);
    }

    // Guards against a page started for a band that asks for a new page when nothing but the
    // page header is on it yet (a blank first page), and against the request being ignored.
    void newPageBeforeAGroup()
    {
        ReportLayout l = linesLayout();
        l.page.body.setHeight(10000);
        l.groups[0].header.newPageBefore = true;
        const QStringList pages = pageTexts(run(l, fiveLines()));
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.at(0).startsWith(u"HEADER|Type A|a1"_s));
        QVERIFY(pages.at(1).startsWith(u"HEADER|Type B|b1"_s));
    }

    // Guards against detail bands printed for records they do not accept, and against
    // records left out of the totals because no detail printed them.
    void detailsPrintOnlyWhenTheyAccept()
    {
        ReportLayout l = linesLayout();
        l.page.body.setHeight(10000);
        l.details[0].printWhen = [](const ReportValues &r) {
            return r.value(u"desc"_s).toString() != u"b2"_s;
        };
        const QString all = pageTexts(run(l, fiveLines())).join(u'|');
        QVERIFY2(!all.contains(u"|b2|"_s), qPrintable(all));
        QVERIFY2(all.contains(u"|b1|b3|Sub B|last b3|0.60|"_s), qPrintable(all));
    }

    // Guards against pages made for a run without records: the caller must see no pages.
    void noRecordsGiveNoPages()
    {
        const ReportDocument doc = run(linesLayout(), {});
        QVERIFY(doc.isEmpty());
    }

    // Guards against sums that lose exactness or their kind: Decimal amounts exact to the
    // cent, whole numbers staying whole, text that reads as a number, and blanks ignored.
    void totalAddsValues_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<int>("typeId");
        const int decimal = QMetaType::fromType<Decimal>().id();
        QTest::newRow("decimals stay exact")
            << QVariantList{money("0.10"), money("0.20"), money("0.30")} << u"0.60"_s << decimal;
        QTest::newRow("large decimals") << QVariantList{money("9999999999.99"), money("0.01")}
                                        << u"10000000000.00"_s << decimal;
        QTest::newRow("negatives")
            << QVariantList{money("5.00"), money("-7.25")} << u"-2.25"_s << decimal;
        QTest::newRow("whole numbers")
            << QVariantList{3, qint64(4), 5u} << u"12"_s << int(QMetaType::LongLong);
        QTest::newRow("whole numbers then a decimal")
            << QVariantList{2, money("0.50")} << u"2.50"_s << decimal;
        QTest::newRow("text numbers and blanks")
            << QVariantList{u"12"_s, u"  "_s, u"3.5"_s, QVariant()} << u"15.5"_s << decimal;
        QTest::newRow("nothing added") << QVariantList{} << u"0"_s << int(QMetaType::LongLong);
    }
    void totalAddsValues()
    {
        QFETCH(QVariantList, values);
        QFETCH(QString, sum);
        QFETCH(int, typeId);
        ReportTotal total;
        for (const QVariant &v : values)
            total.add(v);
        QCOMPARE(total.sum().typeId(), typeId);
        QCOMPARE(ReportControl::defaultText(total.sum()), sum);
        QCOMPARE(total.records(), values.size());
        total.reset();
        QCOMPARE(ReportControl::defaultText(total.sum()), u"0"_s);
    }

    // Guards against padded text fields printing their padding (which pushes right-aligned
    // text off its edge) and a Decimal printing as an empty string.
    void defaultTextOfValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded text") << QVariant(u"Parts     "_s) << u"Parts"_s;
        QTest::newRow("leading spaces kept") << QVariant(u"  x "_s) << u"  x"_s;
        QTest::newRow("decimal") << money("-12.50") << u"-12.50"_s;
        QTest::newRow("integer") << QVariant(42) << u"42"_s;
        QTest::newRow("nothing") << QVariant() << QString();
    }
    void defaultTextOfValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ReportControl::defaultText(value), text);
    }

    // Guards against a control that shows a value past its picture: money without its dollar
    // sign and commas, a day number printed as digits, a blank date printed as a date, text
    // not cut to its picture, a page number without its layout, or a value of another kind
    // than the picture's (a whole-number quantity, a double, a QDate, a phone kept as typed
    // text) refused.
    void picturesFormatValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("text");
        const int day = int(QDate(2024, 3, 5).toJulianDay());
        QTest::newRow("money") << money("1234.5") << u"n$-10.2"_s << u"$1,234.50"_s;
        QTest::newRow("negative money") << money("-7.25") << u"n$-13.2"_s << u"-$7.25"_s;
        QTest::newRow("whole number") << QVariant(12) << u"n-14"_s << u"12"_s;
        QTest::newRow("double rounded once") << QVariant(2.675) << u"n10.2"_s << u"2.68"_s;
        QTest::newRow("zero blank") << money("0.00") << u"n$-10.2B"_s << QString();
        QTest::newRow("nothing as zero") << QVariant() << u"n$10.2"_s << u"$0.00"_s;
        QTest::newRow("day number") << QVariant(day) << u"d2"_s << u"03/05/2024"_s;
        QTest::newRow("QDate") << QVariant(QDate(2024, 3, 5)) << u"d1"_s << u"3/5/24"_s;
        QTest::newRow("no date blank") << QVariant(0) << u"d2B"_s << QString();
        QTest::newRow("text cut") << QVariant(u"1HGCM82633A004352"_s) << u"s5"_s << u"1HGCM"_s;
        QTest::newRow("padded text") << QVariant(u"Parts   "_s) << u"s30"_s << u"Parts"_s;
        QTest::newRow("number through text") << QVariant(12) << u"s5"_s << u"12"_s;
        QTest::newRow("phone") << QVariant(qint64(2015550100)) << u"P(###)###-####P"_s
                               << u"(201)555-0100"_s;
        QTest::newRow("phone kept as typed")
            << QVariant(u"(201) 555-0100"_s) << u"K(###) ###-####K"_s << u"(201) 555-0100"_s;
        QTest::newRow("phone typed bare")
            << QVariant(u"2015550100"_s) << u"P(###)###-####PB"_s << u"(201)555-0100"_s;
        QTest::newRow("phone left blank")
            << QVariant(u"          "_s) << u"P(###)###-####PB"_s << QString();
        QTest::newRow("page number") << QVariant(3) << u"pPage <<#p"_s << u"Page   3"_s;
    }
    void picturesFormatValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, picture);
        QFETCH(QString, text);
        ReportControl c = ReportControl::field({}, u"x"_s).pictured(picture);
        QCOMPARE(c.textFor(value), text);
    }

    // Guards against a page number control that ignores its picture.
    void pageNumberThroughAPicture()
    {
        ReportLayout l = linesLayout();
        l.pageFooter.controls = {
            ReportControl::pageNumber({0, 0, 1000, 100}).pictured(u"pPage <<#p")};
        const QStringList pages = pageTexts(run(l, fiveLines()));
        QVERIFY(pages.at(0).endsWith(u"|Page   1"_s));
        QVERIFY(pages.at(1).endsWith(u"|Page   2"_s));
    }
};

QTEST_GUILESS_MAIN(TestReportPaginator)
#include "tst_reportpaginator.moc"
