// The money of a work order: line amounts, the six subtotals by type and the total, with values
// that do not fit their fields refused by name.

#include "workorderamounts.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

Decimal dec(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d)
        qFatal("test value %s does not parse", qPrintable(text));
    return *d;
}

// "P 59.97 4.20 0.00": a line of the given kind (P parts, S service, B blank, else the text
// after the letter up to the first space, '_' standing for a space) with TOTAL, TAX1, TAX2.
WorkOrderItem line(const QString &written)
{
    const QStringList parts = written.split(u' ');
    WorkOrderItem item{};
    const QString kind = parts.at(0);
    QString type;
    if (kind == u"P")
        type = PartsAndMaterials.toString();
    else if (kind == u"S")
        type = ServiceAndLabor.toString();
    else if (kind != u"B")
        type = QString(kind).replace(u'_', u' ');
    if (type.isEmpty())
        item.TYPE.clear();
    else
        item.TYPE = type;
    if (!item.TOTAL.set(dec(parts.at(1))) || !item.TAX1.set(dec(parts.at(2))) ||
        !item.TAX2.set(dec(parts.at(3))))
        qFatal("test line %s does not fit", qPrintable(written));
    return item;
}

QString sixSums(const WorkOrderSubtotals &s)
{
    return QStringList{s.pmSubtotal.toString(2), s.pmTax.toString(2), s.pmTax2.toString(2),
                       s.slSubtotal.toString(2), s.slTax.toString(2), s.slTax2.toString(2)}
        .join(u' ');
}

} // namespace

Q_DECLARE_METATYPE(AmountField)

class TestWorkOrderAmounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineAmounts_data();
    void lineAmounts();
    void subtotals_data();
    void subtotals();
    void total_data();
    void total();
    void serviceLineRaisesTotalByItsAmountAndTax();
};

// Guards against amounts rounded twice or the wrong way, taxes ignoring their do-not-tax flag,
// and values that overflow their field being clipped or wrapped instead of refused.
void TestWorkOrderAmounts::lineAmounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<qint32>("qty");
    QTest::addColumn<QString>("rate1");
    QTest::addColumn<QString>("rate2");
    QTest::addColumn<bool>("noTax1");
    QTest::addColumn<bool>("noTax2");
    QTest::addColumn<QString>("expected"); // "total tax1 tax2", or "refused" for an overflow
    QTest::addColumn<AmountField>("refusedField");

    const auto none = AmountField::Total;
    QTest::newRow("19.99 x 3 at 0.07")
        << u"19.99"_s << 3 << u"0.07"_s << u"0"_s << false << false << u"59.97 4.20 0.00"_s << none;
    QTest::newRow("both rates") << u"19.99"_s << 3 << u"0.07"_s << u"0.01500"_s << false << false
                                << u"59.97 4.20 0.90"_s << none;
    QTest::newRow("service 2 x 40.00")
        << u"40.00"_s << 2 << u"0.07"_s << u"0"_s << false << false << u"80.00 5.60 0.00"_s << none;
    QTest::newRow("do not tax 1") << u"19.99"_s << 3 << u"0.07"_s << u"0.01500"_s << true << false
                                  << u"59.97 0.00 0.90"_s << none;
    QTest::newRow("do not tax 2") << u"19.99"_s << 3 << u"0.07"_s << u"0.01500"_s << false << true
                                  << u"59.97 4.20 0.00"_s << none;
    // 8.98 x 0.005 = 0.0449: once rounded 0.04; rounded via 3 places it would become 0.05.
    QTest::newRow("rounded once") << u"8.98"_s << 1 << u"0.00500"_s << u"0"_s << false << false
                                  << u"8.98 0.04 0.00"_s << none;
    QTest::newRow("half away from zero")
        << u"0.05"_s << 1 << u"0.1"_s << u"0"_s << false << false << u"0.05 0.01 0.00"_s << none;
    QTest::newRow("negative half away from zero")
        << u"0.05"_s << -1 << u"0.1"_s << u"0"_s << false << false << u"-0.05 -0.01 0.00"_s << none;
    QTest::newRow("zero quantity")
        << u"19.99"_s << 0 << u"0.07"_s << u"0"_s << false << false << u"0.00 0.00 0.00"_s << none;
    QTest::newRow("extended at its largest") << u"9999999.99"_s << 1 << u"0"_s << u"0"_s << false
                                             << false << u"9999999.99 0.00 0.00"_s << none;
    QTest::newRow("extended past dec(9,2)") << u"9999999.99"_s << 2 << u"0"_s << u"0"_s << false
                                            << false << u"refused"_s << AmountField::LineTotal;
    QTest::newRow("negative extended past dec(9,2)")
        << u"-5000000.00"_s << 2 << u"0"_s << u"0"_s << false << false << u"refused"_s
        << AmountField::LineTotal;
    QTest::newRow("largest quantity")
        << u"9999999.99"_s << std::numeric_limits<qint32>::max() << u"0.07"_s << u"0"_s << false
        << false << u"refused"_s << AmountField::LineTotal;
    QTest::newRow("tax 1 past dec(7,2)") << u"2000000.00"_s << 1 << u"0.07"_s << u"0"_s << false
                                         << false << u"refused"_s << AmountField::LineTax1;
    QTest::newRow("tax 2 past dec(7,2)") << u"2000000.00"_s << 1 << u"0"_s << u"0.07"_s << false
                                         << false << u"refused"_s << AmountField::LineTax2;
    QTest::newRow("untaxed large amount fits")
        << u"2000000.00"_s << 1 << u"0.07"_s << u"0"_s << true << false << u"2000000.00 0.00 0.00"_s
        << none;
}

void TestWorkOrderAmounts::lineAmounts()
{
    QFETCH(QString, price);
    QFETCH(qint32, qty);
    QFETCH(QString, rate1);
    QFETCH(QString, rate2);
    QFETCH(bool, noTax1);
    QFETCH(bool, noTax2);
    QFETCH(QString, expected);
    QFETCH(AmountField, refusedField);

    const AmountResult<LineAmounts> r =
        computeLineAmounts(dec(price), qty, dec(rate1), dec(rate2), noTax1, noTax2);
    if (expected == u"refused") {
        QVERIFY(!r);
        QCOMPARE(r.overflow().field, refusedField);
        // The message names the field by its prompt, never by its name in the file.
        QVERIFY2(!r.overflow().text().contains(r.overflow().fieldName()) &&
                     r.overflow().text().startsWith(r.overflow().caption()),
                 qPrintable(r.overflow().text()));
        QVERIFY(r.overflow().text().contains(r.overflow().caption()));
        return;
    }
    QVERIFY2(r, qPrintable(r.overflow().text()));
    QCOMPARE(
        QStringList({r->total.toString(2), r->tax1.toString(2), r->tax2.toString(2)}).join(u' '),
        expected);

    // What is computed is what gets stored: the 2-place fields hold the same figures.
    WorkOrderItem item{};
    storeLineAmounts(item, r.value());
    QCOMPARE(item.TOTAL.value(), r->total);
    QCOMPARE(item.TAX1.value(), r->tax1);
    QCOMPARE(item.TAX2.value(), r->tax2);
}

// Guards against lines counted in the wrong subtotal (padding, case, blank or unknown types),
// inexact sums, and a sum past its header field being stored clipped.
void TestWorkOrderAmounts::subtotals_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected"); // pm, pm tax, pm tax 2, sl, sl tax, sl tax 2
    QTest::addColumn<AmountField>("refusedField");

    const auto none = AmountField::Total;
    QTest::newRow("no lines") << QStringList() << u"0.00 0.00 0.00 0.00 0.00 0.00"_s << none;
    QTest::newRow("one of each") << QStringList{u"P 59.97 4.20 0.00"_s, u"S 80.00 5.60 0.00"_s}
                                 << u"59.97 4.20 0.00 80.00 5.60 0.00"_s << none;
    QTest::newRow("parts, labour, parts")
        << QStringList{u"P 10.00 0.70 0.10"_s, u"S 80.00 5.60 0.00"_s, u"P 0.01 0.00 0.01"_s}
        << u"10.01 0.70 0.11 80.00 5.60 0.00"_s << none;
    QTest::newRow("blank and other types count nowhere")
        << QStringList{u"B 100.00 7.00 1.00"_s, u"Parts 5.00 1.00 1.00"_s,
                       u"parts_and_materials 5.00 1.00 1.00"_s,
                       u"_Parts_and_Materials 5.00 1.00 1.00"_s, u"S 1.00 0.07 0.00"_s}
        << u"0.00 0.00 0.00 1.00 0.07 0.00"_s << none;
    QTest::newRow("cents add up exactly")
        << QStringList(10, u"P 0.10 0.01 0.00"_s) << u"1.00 0.10 0.00 0.00 0.00 0.00"_s << none;
    QTest::newRow("credits and charges")
        << QStringList{u"S 80.00 5.60 0.00"_s, u"S -30.00 -2.10 0.00"_s}
        << u"0.00 0.00 0.00 50.00 3.50 0.00"_s << none;
    QTest::newRow("parts subtotal past dec(9,2)")
        << QStringList{u"P 9999999.99 0.00 0.00"_s, u"P 0.01 0.00 0.00"_s} << u"refused"_s
        << AmountField::PmSubtotal;
    QTest::newRow("service tax past dec(7,2)")
        << QStringList{u"S 1.00 99999.99 0.00"_s, u"S 1.00 0.01 0.00"_s} << u"refused"_s
        << AmountField::SlTax;
    QTest::newRow("service tax 2 past dec(7,2)")
        << QStringList{u"S 1.00 0.00 -99999.99"_s, u"S 1.00 0.00 -0.01"_s} << u"refused"_s
        << AmountField::SlTax2;
}

void TestWorkOrderAmounts::subtotals()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    QFETCH(AmountField, refusedField);

    QList<WorkOrderItem> items;
    for (const QString &l : lines)
        items.append(line(l));
    const AmountResult<WorkOrderSubtotals> r = computeSubtotals(items);
    if (expected == u"refused") {
        QVERIFY(!r);
        QCOMPARE(r.overflow().field, refusedField);
        return;
    }
    QVERIFY2(r, qPrintable(r.overflow().text()));
    QCOMPARE(sixSums(r.value()), expected);

    WorkOrderHeader header{};
    storeSubtotals(header, r.value());
    QCOMPARE(sixSums(storedSubtotals(header)), expected);
}

// Guards against a term of the total left out or added with the wrong sign, a negative total
// being refused or clipped, and a total past dec(9,2) being stored.
void TestWorkOrderAmounts::total_data()
{
    QTest::addColumn<QString>("sums"); // pm, pm tax, pm tax 2, sl, sl tax, sl tax 2
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fees only") << u"0 0 0 0 0 0"_s << u"12.50"_s << u"3.00"_s << u"0"_s
                               << u"15.50"_s;
    QTest::newRow("every term once")
        << u"100 7 1 200 14 2"_s << u"10"_s << u"5"_s << u"1"_s << u"338.00"_s;
    QTest::newRow("credit larger than all charges")
        << u"59.97 4.20 0 0 0 0"_s << u"10.00"_s << u"2.50"_s << u"500.00"_s << u"-423.33"_s;
    QTest::newRow("total at its largest")
        << u"9999999.99 0 0 0 0 0"_s << u"0"_s << u"0"_s << u"0"_s << u"9999999.99"_s;
    QTest::newRow("total past dec(9,2)")
        << u"9999999.99 0 0 0 0 0"_s << u"0.01"_s << u"0"_s << u"0"_s << u"refused"_s;
    QTest::newRow("negative total at its largest")
        << u"0 0 0 0 0 0"_s << u"0"_s << u"0"_s << u"9999999.99"_s << u"-9999999.99"_s;
}

void TestWorkOrderAmounts::total()
{
    QFETCH(QString, sums);
    QFETCH(QString, shop);
    QFETCH(QString, environment);
    QFETCH(QString, credit);
    QFETCH(QString, expected);

    const QStringList s = sums.split(u' ');
    const WorkOrderSubtotals subtotals{dec(s[0]), dec(s[1]), dec(s[2]),
                                       dec(s[3]), dec(s[4]), dec(s[5])};
    const AmountResult<Decimal> r =
        computeTotal(subtotals, dec(shop), dec(environment), dec(credit));
    if (expected == u"refused") {
        QVERIFY(!r);
        QCOMPARE(r.overflow().field, AmountField::Total);
        return;
    }
    QVERIFY2(r, qPrintable(r.overflow().text()));
    QCOMPARE(r.value().toString(2), expected);
}

// Guards against the header total not following its lines: a service line of 2 x 40.00 with
// 5.60 tax, added to a work order with fees, raises the total by exactly 85.60.
void TestWorkOrderAmounts::serviceLineRaisesTotalByItsAmountAndTax()
{
    WorkOrderHeader header{};
    QVERIFY(header.Other.set(dec(u"12.50"_s)));
    QVERIFY(header.Environment_Fees.set(dec(u"3.00"_s)));
    QList<WorkOrderItem> lines{line(u"P 59.97 4.20 0.00"_s)};
    storeSubtotals(header, computeSubtotals(lines).value());
    const Decimal before = computeTotal(header).value();

    WorkOrderItem service{};
    service.TYPE = ServiceAndLabor.toString();
    service.QTY = 2;
    QVERIFY(service.PRICE.set(dec(u"40.00"_s)));
    const AmountResult<LineAmounts> amounts =
        computeLineAmounts(service, dec(u"0.07"_s), Decimal());
    QVERIFY(amounts);
    storeLineAmounts(service, amounts.value());
    lines.append(service);
    storeSubtotals(header, computeSubtotals(lines).value());

    QCOMPARE(header.SL_Subtotal.value().toString(2), u"80.00"_s);
    QCOMPARE(header.SL_Tax.value().toString(2), u"5.60"_s);
    QCOMPARE((computeTotal(header).value() - before).toString(2), u"85.60"_s);
}

QTEST_GUILESS_MAIN(TestWorkOrderAmounts)
#include "tst_workorderamounts.moc"
