// The money of a purchase order: a line's extended amount, taxes, core charge and total, the
// order's sums from its lines and the order total, all exact and rounded once.

#include "purchaseamounts.h"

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

} // namespace

class TestPurchaseAmounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against taxes worked out in double precision (an exact half cent rounding down),
    // the core charge left out of the total or taxed, a tax that ignores its "Do Not Tax" box,
    // and a return line whose amounts lose their sign.
    void lineAmounts_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("core");
        QTest::addColumn<QString>("rate1");
        QTest::addColumn<QString>("rate2");
        QTest::addColumn<bool>("noTax1");
        QTest::addColumn<bool>("noTax2");
        QTest::addColumn<QString>("extended");
        QTest::addColumn<QString>("tax1");
        QTest::addColumn<QString>("tax2");
        QTest::addColumn<QString>("coreTotal");
        QTest::addColumn<QString>("total");
        QTest::newRow("two with a core")
            << u"2"_s << 10.00 << u"4.00"_s << u"0.07"_s << u"0.02"_s << false << false
            << u"20.00"_s << u"1.40"_s << u"0.40"_s << u"8.00"_s << u"29.80"_s;
        QTest::newRow("rate 1 off")
            << u"2"_s << 10.00 << u"4.00"_s << u"0.07"_s << u"0.02"_s << true << false
            << u"20.00"_s << u"0.00"_s << u"0.40"_s << u"8.00"_s << u"28.40"_s;
        QTest::newRow("both rates off")
            << u"2"_s << 10.00 << u"4.00"_s << u"0.07"_s << u"0.02"_s << true << true
            << u"20.00"_s << u"0.00"_s << u"0.00"_s << u"8.00"_s << u"28.00"_s;
        QTest::newRow("half cent 0.165 rounds up")
            << u"1"_s << 2.75 << u"0"_s << u"0.06"_s << u"0"_s << false << false
            << u"2.75"_s << u"0.17"_s << u"0.00"_s << u"0.00"_s << u"2.92"_s;
        QTest::newRow("half cent 0.675 rounds up")
            << u"3"_s << 3.75 << u"0"_s << u"0.06"_s << u"0"_s << false << false
            << u"11.25"_s << u"0.68"_s << u"0.00"_s << u"0.00"_s << u"11.93"_s;
        QTest::newRow("unit cost kept as a real, 2.675")
            << u"1"_s << 2.675 << u"0"_s << u"0"_s << u"0"_s << false << false
            << u"2.68"_s << u"0.00"_s << u"0.00"_s << u"0.00"_s << u"2.68"_s;
        QTest::newRow("five-place rate")
            << u"7"_s << 13.99 << u"0"_s << u"0.08875"_s << u"0"_s << false << false
            << u"97.93"_s << u"8.69"_s << u"0.00"_s << u"0.00"_s << u"106.62"_s;
        QTest::newRow("return of a part, negative half cent")
            << u"1"_s << -50.00 << u"-4.50"_s << u"0.07"_s << u"0.0111"_s << false << false
            << u"-50.00"_s << u"-3.50"_s << u"-0.56"_s << u"-4.50"_s << u"-58.56"_s;
        QTest::newRow("nothing")
            << u"0"_s << 0.0 << u"0"_s << u"0.07"_s << u"0.02"_s << false << false
            << u"0.00"_s << u"0.00"_s << u"0.00"_s << u"0.00"_s << u"0.00"_s;
    }
    void lineAmounts()
    {
        QFETCH(QString, qty);
        QFETCH(double, cost);
        QFETCH(QString, core);
        QFETCH(QString, rate1);
        QFETCH(QString, rate2);
        QFETCH(bool, noTax1);
        QFETCH(bool, noTax2);
        QFETCH(QString, extended);
        QFETCH(QString, tax1);
        QFETCH(QString, tax2);
        QFETCH(QString, coreTotal);
        QFETCH(QString, total);
        const PurchaseResult<PurchaseLineAmounts> a = computePurchaseLine(
            dec(qty), unitCost(cost), dec(core), dec(rate1), dec(rate2), noTax1, noTax2);
        QVERIFY(a);
        QCOMPARE(a->extended, dec(extended));
        QCOMPARE(a->tax1, dec(tax1));
        QCOMPARE(a->tax2, dec(tax2));
        QCOMPARE(a->coreChargeTotal, dec(coreTotal));
        QCOMPARE(a->total, dec(total));

        // Stored into the line's fields, the reals hold the same cents.
        PurItems line{};
        storePurchaseLine(line, *a.value);
        QCOMPARE(Decimal::fromDouble(line.EXTENDED, 2), dec(extended));
        QCOMPARE(Decimal::fromDouble(line.TOTAL, 2), dec(total));
        QCOMPARE(line.TAX1.value(), dec(tax1));
        QCOMPARE(line.CORECHARGETOTAL.value(), dec(coreTotal));
    }

    // Guards against a tax or core charge too large for its field being clipped or wrapped
    // instead of refused with the field's name.
    void lineAmountPastItsFieldIsRefused_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("core");
        QTest::addColumn<QString>("field");
        QTest::newRow("tax 1") << u"9999"_s << 9999999.0 << u"0"_s << u"PIT:TAX1"_s;
        QTest::newRow("core charge") << u"9999"_s << 1.0 << u"99999.99"_s
                                     << u"PIT:CORECHARGETOTAL"_s;
    }
    void lineAmountPastItsFieldIsRefused()
    {
        QFETCH(QString, qty);
        QFETCH(double, cost);
        QFETCH(QString, core);
        QFETCH(QString, field);
        const PurchaseResult<PurchaseLineAmounts> a = computePurchaseLine(
            dec(qty), unitCost(cost), dec(core), dec(u"0.07"_s), dec(u"0"_s), false, false);
        QVERIFY(!a);
        QCOMPARE(a.overflow.fieldName, field);
        QVERIFY(a.overflow.text().contains(u"99,999.99"_s));
    }

    // Guards against order sums that drift in floating point, a line's two taxes not both in
    // the sales tax, or the core charges or the shipping left out of the order total.
    void orderSumsAndTotal_data()
    {
        QTest::addColumn<QList<QStringList>>("lines"); // extended, tax1, tax2, core
        QTest::addColumn<QString>("shipping");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("subtotal");
        QTest::addColumn<QString>("salesTax");
        QTest::addColumn<QString>("cores");
        QTest::addColumn<QString>("total");
        QTest::newRow("two lines and shipping")
            << QList<QStringList>{{u"10.00"_s, u"0.70"_s, u"0.00"_s, u"2.00"_s},
                                  {u"5.50"_s, u"0.39"_s, u"0.10"_s, u"0.00"_s}}
            << u"7.25"_s << u"0"_s << u"15.50"_s << u"1.19"_s << u"2.00"_s << u"25.94"_s;
        QTest::newRow("ten dimes are a dollar")
            << QList<QStringList>(10, {u"0.10"_s, u"0.01"_s, u"0.00"_s, u"0.00"_s})
            << u"0"_s << u"0"_s << u"1.00"_s << u"0.10"_s << u"0.00"_s << u"1.10"_s;
        QTest::newRow("a return against a purchase")
            << QList<QStringList>{{u"100.00"_s, u"7.00"_s, u"0.00"_s, u"15.00"_s},
                                  {u"-50.00"_s, u"-3.50"_s, u"0.00"_s, u"-15.00"_s}}
            << u"0"_s << u"-2.00"_s << u"50.00"_s << u"3.50"_s << u"0.00"_s << u"51.50"_s;
        QTest::newRow("no lines")
            << QList<QStringList>{} << u"4.00"_s << u"1.00"_s << u"0.00"_s << u"0.00"_s
            << u"0.00"_s << u"5.00"_s;
    }
    void orderSumsAndTotal()
    {
        QFETCH(QList<QStringList>, lines);
        QFETCH(QString, shipping);
        QFETCH(QString, other);
        QFETCH(QString, subtotal);
        QFETCH(QString, salesTax);
        QFETCH(QString, cores);
        QFETCH(QString, total);
        PurchaseSumAccumulator sums;
        for (const QStringList &l : lines)
            sums.add(dec(l[0]).toDouble(), dec(l[1]), dec(l[2]), dec(l[3]));
        const PurchaseResult<PurchaseOrderSums> r = sums.result();
        QVERIFY(r);
        QCOMPARE(r->subtotal, dec(subtotal));
        QCOMPARE(r->salesTax, dec(salesTax));
        QCOMPARE(r->coreCharges, dec(cores));
        QCOMPARE(computeOrderTotal(*r.value, dec(shipping), dec(other)), dec(total));

        // The same total from the header's stored fields.
        PurHead h{};
        storeOrderSums(h, *r.value);
        QVERIFY(h.Ship_Handle.set(dec(shipping)));
        QVERIFY(h.Other.set(dec(other)));
        QCOMPARE(computeOrderTotal(h), dec(total));
    }

    // Guards against a subtotal past the header's dec(7,2) field being stored clipped.
    void orderSumPastItsFieldIsRefused()
    {
        PurchaseSumAccumulator sums;
        sums.add(9999999.99, Decimal(), Decimal(), Decimal());
        sums.add(0.01, Decimal(), Decimal(), Decimal());
        const PurchaseResult<PurchaseOrderSums> r = sums.result();
        QVERIFY(!r);
        QCOMPARE(r.overflow.fieldName, u"PUR:Subtotal"_s);
    }
};

QTEST_GUILESS_MAIN(TestPurchaseAmounts)
#include "tst_purchaseamounts.moc"
