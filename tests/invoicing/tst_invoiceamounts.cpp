// The money of an invoice: line amounts and which of them a change replaces, the sums of lines
// and payments, total, balance and change due, with values that do not fit refused by name and
// amounts in real fields taken to exact cents.

#include "invoiceamounts.h"

#include <QRandomGenerator>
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

void put(Dec<7, 2> &field, const Decimal &v)
{
    if (!field.set(v))
        qFatal("test value %s does not fit", qPrintable(v.toString()));
}

TaxRates rates(const QString &r1, const QString &r2)
{
    return {dec(r1), dec(r2)};
}

// "12.50 x2": a line of quantity 2 at 12.50; a trailing "no1" or "no2" ticks that box.
InvItem pricedLine(const QString &written)
{
    const QStringList parts = written.split(u' ');
    InvItem item{};
    put(item.PRICE, dec(parts.at(0)));
    item.QUANTITY = qint16(parts.at(1).mid(1).toInt());
    item.DO_NOT_TAX_1 = parts.contains(u"no1"_s) ? 1 : 0;
    item.DO_NOT_TAX_2 = parts.contains(u"no2"_s) ? 1 : 0;
    return item;
}

// "100.00 7.00 0.00" or "100.00 7.00 0.00 *101": stored Extended, TAX1, TAX2, repeated.
QList<InvItem> storedLines(const QStringList &written)
{
    QList<InvItem> lines;
    for (const QString &w : written) {
        const QStringList parts = w.split(u' ');
        InvItem item{};
        put(item.Extended, dec(parts.at(0)));
        put(item.TAX1, dec(parts.at(1)));
        put(item.TAX2, dec(parts.at(2)));
        const int times = parts.size() > 3 ? parts.at(3).mid(1).toInt() : 1;
        for (int i = 0; i < times; ++i)
            lines.append(item);
    }
    return lines;
}

// Amounts as written; "-" is a payment whose amount was never entered.
QList<Payments> payments(const QStringList &written)
{
    QList<Payments> list;
    for (const QString &w : written) {
        Payments p{};
        if (w != u"-")
            put(p.AMOUNT, dec(w));
        list.append(p);
    }
    return list;
}

QString three(const Decimal &a, const Decimal &b, const Decimal &c)
{
    return QStringList{a.toString(2), b.toString(2), c.toString(2)}.join(u' ');
}

} // namespace

Q_DECLARE_METATYPE(AmountField)
Q_DECLARE_METATYPE(LineChange)

class TestInvoiceAmounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineAmounts_data();
    void lineAmounts();
    void lineChange_data();
    void lineChange();
    void invoice_data();
    void invoice();
    void realFieldsTakenAtTwoPlaces_data();
    void realFieldsTakenAtTwoPlaces();
    void typedPaymentAmount_data();
    void typedPaymentAmount();
    void randomInvoicesStoreExactTotals();
};

// Guards against taxes rounded twice or the wrong way, a ticked box still taxing, a credit line
// losing its sign, and an extended price or tax past dec(7,2) being clipped instead of refused.
void TestInvoiceAmounts::lineAmounts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("rate1");
    QTest::addColumn<QString>("rate2");
    QTest::addColumn<QString>("expected"); // "extended tax1 tax2", or "refused"
    QTest::addColumn<AmountField>("refusedField");

    const auto none = AmountField::InvoiceTotal;
    QTest::newRow("2 x 12.50 at 0.06 and 0.01")
        << u"12.50 x2"_s << u"0.06000"_s << u"0.01000"_s << u"25.00 1.50 0.25"_s << none;
    QTest::newRow("rate 1 switched off")
        << u"12.50 x2 no1"_s << u"0.06000"_s << u"0.01000"_s << u"25.00 0.00 0.25"_s << none;
    QTest::newRow("both switched off")
        << u"12.50 x2 no1 no2"_s << u"0.06000"_s << u"0.01000"_s << u"25.00 0.00 0.00"_s << none;
    // 8.98 x 0.005 = 0.0449: rounded once 0.04; by way of 3 places it would become 0.05.
    QTest::newRow("rounded once") << u"8.98 x1"_s << u"0.00500"_s << u"0"_s << u"8.98 0.04 0.00"_s
                                  << none;
    QTest::newRow("coupon credit")
        << u"25.00 x-1"_s << u"0.06000"_s << u"0.01000"_s << u"-25.00 -1.50 -0.25"_s << none;
    QTest::newRow("negative half away from zero")
        << u"0.05 x-1"_s << u"0.1"_s << u"0"_s << u"-0.05 -0.01 0.00"_s << none;
    QTest::newRow("extended at its largest")
        << u"99999.99 x1"_s << u"0"_s << u"0"_s << u"99999.99 0.00 0.00"_s << none;
    QTest::newRow("extended past 99,999.99")
        << u"99999.99 x2"_s << u"0"_s << u"0"_s << u"refused"_s << AmountField::InvoiceLineExtended;
    QTest::newRow("credit past -99,999.99") << u"50000.00 x-2"_s << u"0"_s << u"0"_s << u"refused"_s
                                            << AmountField::InvoiceLineExtended;
    QTest::newRow("largest quantity") << u"99999.99 x32767"_s << u"0.06"_s << u"0"_s << u"refused"_s
                                      << AmountField::InvoiceLineExtended;
    QTest::newRow("tax 1 past dec(7,2)")
        << u"50000.00 x1"_s << u"2.5"_s << u"0"_s << u"refused"_s << AmountField::InvoiceLineTax1;
    QTest::newRow("tax 2 past dec(7,2)")
        << u"50000.00 x1"_s << u"0"_s << u"2.5"_s << u"refused"_s << AmountField::InvoiceLineTax2;
}

void TestInvoiceAmounts::lineAmounts()
{
    QFETCH(QString, line);
    QFETCH(QString, rate1);
    QFETCH(QString, rate2);
    QFETCH(QString, expected);
    QFETCH(AmountField, refusedField);

    const AmountResult<LineAmounts> r =
        computeInvoiceLineAmounts(pricedLine(line), rates(rate1, rate2));
    if (expected == u"refused") {
        QVERIFY(!r);
        QCOMPARE(r.overflow().field, refusedField);
        // The message names the field by its prompt, never by its name in the file.
        QVERIFY2(!r.overflow().text().contains(r.overflow().fieldName()) &&
                     r.overflow().text().startsWith(r.overflow().caption()),
                 qPrintable(r.overflow().text()));
        return;
    }
    QVERIFY2(r, qPrintable(r.overflow().text()));
    QCOMPARE(three(r->total, r->tax1, r->tax2), expected);
}

// Guards against a typed-over tax surviving a change of quantity, price or its box (or a
// reopening), a box click replacing the other tax or the extended price, a reopening replacing
// the stored extended price, and a refused change leaving the line half changed.
void TestInvoiceAmounts::lineChange_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<LineChange>("change");
    QTest::addColumn<QString>("expected"); // extended tax1 tax2 afterwards, or "refused"

    // Each line starts with extended 99.99 and taxes typed over as 2.00 and 3.00.
    QTest::newRow("opened") << u"12.50 x2"_s << LineChange::Opened << u"99.99 1.50 0.25"_s;
    QTest::newRow("opened with box 1 ticked")
        << u"12.50 x2 no1"_s << LineChange::Opened << u"99.99 0.00 0.25"_s;
    QTest::newRow("quantity or price")
        << u"12.50 x2"_s << LineChange::QuantityOrPrice << u"25.00 1.50 0.25"_s;
    QTest::newRow("box 1 ticked") << u"12.50 x2 no1"_s << LineChange::Tax1Box
                                  << u"99.99 0.00 3.00"_s;
    QTest::newRow("box 1 cleared") << u"12.50 x2"_s << LineChange::Tax1Box << u"99.99 1.50 3.00"_s;
    QTest::newRow("box 2 ticked") << u"12.50 x2 no2"_s << LineChange::Tax2Box
                                  << u"99.99 2.00 0.00"_s;
    QTest::newRow("price too large")
        << u"60000.00 x2"_s << LineChange::QuantityOrPrice << u"refused"_s;
    QTest::newRow("tax too large on opening")
        << u"60000.00 x1 no2"_s << LineChange::Opened << u"refused"_s;
}

void TestInvoiceAmounts::lineChange()
{
    QFETCH(QString, line);
    QFETCH(LineChange, change);
    QFETCH(QString, expected);

    InvItem item = pricedLine(line);
    put(item.Extended, dec(u"99.99"_s));
    put(item.TAX1, dec(u"2.00"_s));
    put(item.TAX2, dec(u"3.00"_s));
    const TaxRates r = change == LineChange::Opened && expected == u"refused"
                           ? rates(u"2"_s, u"0"_s)
                           : rates(u"0.06"_s, u"0.01"_s);
    const std::optional<AmountOverflow> refused = applyLineChange(item, change, r);
    if (expected == u"refused") {
        QVERIFY(refused);
        QCOMPARE(three(item.Extended.value(), item.TAX1.value(), item.TAX2.value()),
                 u"99.99 2.00 3.00"_s);
        return;
    }
    QVERIFY2(!refused, qPrintable(refused->text()));
    QCOMPARE(three(item.Extended.value(), item.TAX1.value(), item.TAX2.value()), expected);
}

// Guards against a term of the total left out or with the wrong sign, balance and change due
// worked out on the wrong side of the total, blank payments breaking the sum, and a sum, total,
// balance or payments received past its field being stored clipped.
void TestInvoiceAmounts::invoice_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("fees"); // shop, environment, credit
    QTest::addColumn<QStringList>("paid");
    // "subtotal tax1 tax2 | total paid balance change", or the refused field's name
    QTest::addColumn<QString>("expected");

    const QStringList twoLines{u"100.00 7.00 0.00"_s, u"50.00 3.50 0.00"_s};
    QTest::newRow("no payment") << twoLines << u"10.00 2.50 5.00"_s << QStringList()
                                << u"150.00 10.50 0.00 | 168.00 0.00 168.00 0.00"_s;
    QTest::newRow("part paid") << twoLines << u"10.00 2.50 5.00"_s << QStringList{u"100.00"_s}
                               << u"150.00 10.50 0.00 | 168.00 100.00 68.00 0.00"_s;
    QTest::newRow("paid exactly") << twoLines << u"10.00 2.50 5.00"_s
                                  << QStringList{u"100.00"_s, u"68.00"_s}
                                  << u"150.00 10.50 0.00 | 168.00 168.00 0.00 0.00"_s;
    QTest::newRow("overpaid: change due")
        << twoLines << u"10.00 2.50 5.00"_s << QStringList{u"150.00"_s, u"50.00"_s}
        << u"150.00 10.50 0.00 | 168.00 200.00 0.00 -32.00"_s;
    QTest::newRow("blank payments count 0.00")
        << twoLines << u"10.00 2.50 5.00"_s << QStringList{u"-"_s, u"100.00"_s, u"-"_s}
        << u"150.00 10.50 0.00 | 168.00 100.00 68.00 0.00"_s;
    QTest::newRow("refund payment")
        << twoLines << u"10.00 2.50 5.00"_s << QStringList{u"200.00"_s, u"-32.00"_s}
        << u"150.00 10.50 0.00 | 168.00 168.00 0.00 0.00"_s;
    QTest::newRow("no lines: fees only") << QStringList() << u"10.00 2.50 0.00"_s << QStringList()
                                         << u"0.00 0.00 0.00 | 12.50 0.00 12.50 0.00"_s;
    QTest::newRow("coupon line") << QStringList{u"100.00 6.00 1.00"_s, u"-25.00 -1.50 -0.25"_s}
                                 << u"0 0 0"_s << QStringList()
                                 << u"75.00 4.50 0.75 | 80.25 0.00 80.25 0.00"_s;
    QTest::newRow("negative credit raises the total")
        << twoLines << u"0 0 -5.00"_s << QStringList()
        << u"150.00 10.50 0.00 | 165.50 0.00 165.50 0.00"_s;
    QTest::newRow("credit past the charges")
        << QStringList{u"10.00 0.00 0.00"_s} << u"0 0 25.00"_s << QStringList()
        << u"10.00 0.00 0.00 | -15.00 0.00 0.00 -15.00"_s;
    QTest::newRow("balance past dec(7,2)") << QStringList{u"99999.99 0.00 0.00 *2"_s} << u"0 0 0"_s
                                           << QStringList() << u"Inv:Balance"_s;
    QTest::newRow("balance at its largest")
        << QStringList{u"99999.99 0.00 0.00 *2"_s} << u"0 0 0"_s << QStringList{u"99999.99"_s}
        << u"199999.98 0.00 0.00 | 199999.98 99999.99 99999.99 0.00"_s;
    QTest::newRow("payments received past dec(7,2)")
        << twoLines << u"0 0 0"_s << QStringList{u"99999.99"_s, u"0.01"_s} << u"Inv:PaymentsRcvd"_s;
    QTest::newRow("subtotal past its digits") << QStringList{u"99999.99 0.00 0.00 *101"_s}
                                              << u"0 0 0"_s << QStringList() << u"Inv:Subtotal"_s;
    QTest::newRow("tax 2 past its digits") << QStringList{u"0.00 0.00 99999.99 *101"_s}
                                           << u"0 0 0"_s << QStringList() << u"Inv:Tax2"_s;
    QTest::newRow("total past its digits") << QStringList{u"99999.99 0.00 0.00 *100"_s}
                                           << u"1.00 0 0"_s << QStringList() << u"Inv:Total"_s;
}

void TestInvoiceAmounts::invoice()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, fees);
    QFETCH(QStringList, paid);
    QFETCH(QString, expected);

    const QStringList f = fees.split(u' ');
    Invoice inv{};
    inv.ShopFees = dec(f[0]).toDouble();
    inv.Environment = dec(f[1]).toDouble();
    inv.Credit = dec(f[2]).toDouble();
    const QList<InvItem> items = storedLines(lines);
    const QList<Payments> pays = payments(paid);

    const AmountResult<InvoiceAmounts> r = computeInvoiceAmounts(inv, items, pays);
    if (expected.startsWith(u"Inv:")) {
        QVERIFY(!r);
        QCOMPARE(r.overflow().fieldName(), expected);
        // The message names the field by its prompt, not by its name in the file.
        QVERIFY2(!r.overflow().text().contains(expected) &&
                     r.overflow().text().startsWith(r.overflow().caption()),
                 qPrintable(r.overflow().text()));
        return;
    }
    QVERIFY2(r, qPrintable(r.overflow().text()));

    // What is stored is what was worked out, and reads back the same.
    storeInvoiceAmounts(inv, r.value());
    const InvoiceCharges c = storedCharges(inv);
    const QString stored =
        three(c.subtotal, c.tax1, c.tax2) + u" | "_s +
        QStringList{realAmount(inv.Total).toString(2), inv.PaymentsRcvd.value().toString(2),
                    inv.Balance.value().toString(2), realAmount(inv.Change).toString(2)}
            .join(u' ');
    QCOMPARE(stored, expected);

    // Changing the credit afterwards works from the stored sums alone.
    inv.Credit += 1.0;
    const AmountResult<InvoiceAmounts> again = recomputeInvoiceTotals(inv);
    QVERIFY2(again, qPrintable(again ? QString() : again.overflow().text()));
    QCOMPARE(again->totals.total, r->totals.total - dec(u"1.00"_s));
}

// Guards against amounts of the real fields compared or summed as doubles: a fee stored as
// 0.7 + 0.1 (0.7999999999999999) paid with 0.80 must leave neither a balance nor a change due
// of -0.00, and a fee with a stray third place is stored at its cents.
void TestInvoiceAmounts::realFieldsTakenAtTwoPlaces_data()
{
    QTest::addColumn<double>("shopFee");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QString>("expected"); // shop fee, total, balance, change as stored

    QTest::newRow("0.7 + 0.1 paid with 0.80") << 0.7 + 0.1 << u"0.80"_s << u"0.80 0.80 0.00 0.00"_s;
    QTest::newRow("0.1 + 0.2 paid with 0.30") << 0.1 + 0.2 << u"0.30"_s << u"0.30 0.30 0.00 0.00"_s;
    QTest::newRow("a third place rounds half away")
        << 2.675 << u"2.67"_s << u"2.68 2.68 0.01 0.00"_s;
    QTest::newRow("negative fee") << -(0.7 + 0.1) << u"0"_s << u"-0.80 -0.80 0.00 -0.80"_s;
}

void TestInvoiceAmounts::realFieldsTakenAtTwoPlaces()
{
    QFETCH(double, shopFee);
    QFETCH(QString, payment);
    QFETCH(QString, expected);

    Invoice inv{};
    inv.ShopFees = shopFee;
    const QList<Payments> pays = payments({payment});
    const AmountResult<InvoiceAmounts> r = computeInvoiceAmounts(inv, {}, pays);
    QVERIFY(r);
    storeInvoiceAmounts(inv, r.value());
    QCOMPARE(QStringList({realAmount(inv.ShopFees).toString(2), realAmount(inv.Total).toString(2),
                          inv.Balance.value().toString(2), realAmount(inv.Change).toString(2)})
                 .join(u' '),
             expected);
    // The reals hold exactly the double of their cents, so a later reading cannot drift.
    const double total = inv.Total;
    const double shopFees = inv.ShopFees;
    const double change = inv.Change;
    QCOMPARE(total, realAmount(total).toDouble());
    QCOMPARE(shopFees, realAmount(shopFees).toDouble());
    QVERIFY(!std::signbit(change) || change != 0.0);
}

// Guards against a blank payment amount being refused or read as anything but 0.00, and text
// that is no amount being taken as one.
void TestInvoiceAmounts::typedPaymentAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // "none" when it is not an amount

    QTest::newRow("blank") << u""_s << u"0.00"_s;
    QTest::newRow("spaces") << u"   "_s << u"0.00"_s;
    QTest::newRow("as shown") << u"$1,250.00"_s << u"1250.00"_s;
    QTest::newRow("negative") << u"-32"_s << u"-32.00"_s;
    QTest::newRow("third place") << u"12.345"_s << u"12.35"_s;
    QTest::newRow("words") << u"cash"_s << u"none"_s;
}

void TestInvoiceAmounts::typedPaymentAmount()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    const std::optional<Decimal> d = ::typedPaymentAmount(typed);
    QCOMPARE(d ? d->toString(2) : u"none"_s, expected);
}

// Guards against any drift between a stored total and its stored parts: over 10,000 invoices
// from a seeded generator (lines with credits and typed-over taxes, rates, fees held in reals
// with binary noise, credits, blank and refund payments), the stored total is the exact sum of
// the stored subtotal, taxes and fees less the credit, the stored sums are the exact sums of the
// stored lines and payments, and balance and change due split total - payments exactly.
void TestInvoiceAmounts::randomInvoicesStoreExactTotals()
{
    QRandomGenerator random(20261212);
    const auto cents = [&random](qint64 from, qint64 to) {
        return Decimal(random.bounded(from, to + 1), 2);
    };
    // A fee as a real field may hold it: its cents, or a sum of two doubles near them.
    const auto realFee = [&](qint64 to) {
        const Decimal a = cents(0, to);
        const Decimal b = cents(0, to);
        return random.bounded(2) ? a.toDouble() + b.toDouble() : a.toDouble();
    };

    for (int n = 0; n < 10000; ++n) {
        const TaxRates r{Decimal(random.bounded(0, 15001), 5), Decimal(random.bounded(0, 3001), 5)};
        QList<InvItem> lines(random.bounded(0, 11));
        for (InvItem &line : lines) {
            line = InvItem{};
            put(line.PRICE, cents(0, 80000));
            line.QUANTITY = qint16(random.bounded(-2, 10));
            line.DO_NOT_TAX_1 = random.bounded(4) == 0;
            line.DO_NOT_TAX_2 = random.bounded(2) == 0;
            const std::optional<AmountOverflow> refused =
                applyLineChange(line, LineChange::QuantityOrPrice, r);
            QVERIFY2(!refused, qPrintable(refused ? refused->text() : QString()));
            if (random.bounded(10) == 0)
                put(line.TAX1, cents(-1000, 10000));
        }
        Invoice inv{};
        inv.ShopFees = realFee(5000);
        inv.Environment = realFee(1000);
        inv.Credit = random.bounded(3) == 0 ? realFee(20000) : 0.0;
        QList<Payments> pays(random.bounded(0, 4));
        for (Payments &p : pays) {
            p = Payments{};
            if (random.bounded(5) != 0)
                put(p.AMOUNT, cents(-5000, 400000));
        }

        const AmountResult<InvoiceAmounts> a = computeInvoiceAmounts(inv, lines, pays);
        QVERIFY2(a, qPrintable(a ? QString() : a.overflow().text()));
        storeInvoiceAmounts(inv, a.value());

        Decimal subtotal, tax1, tax2, paid;
        for (const InvItem &line : lines) {
            subtotal += line.Extended.value();
            tax1 += line.TAX1.value();
            tax2 += line.TAX2.value();
        }
        for (const Payments &p : pays)
            paid += p.AMOUNT.value();
        const InvoiceCharges c = storedCharges(inv);
        const Decimal total = realAmount(inv.Total);
        const Decimal balance = inv.Balance.value();
        const Decimal change = realAmount(inv.Change);
        const QString which = u"invoice %1"_s.arg(n);
        QVERIFY2(c.subtotal == subtotal && c.tax1 == tax1 && c.tax2 == tax2, qPrintable(which));
        QVERIFY2(c.paymentsRcvd == paid, qPrintable(which));
        QVERIFY2(total == c.subtotal + c.tax1 + c.tax2 + c.environment + c.shopFees - c.credit,
                 qPrintable(which));
        QVERIFY2(balance + change == total - paid, qPrintable(which));
        QVERIFY2(balance >= Decimal() && change <= Decimal(), qPrintable(which));
        QVERIFY2(balance.isZero() || change.isZero(), qPrintable(which));
        QVERIFY2(inv.Total == total.toDouble() && inv.ShopFees == c.shopFees.toDouble() &&
                     inv.Credit == c.credit.toDouble(),
                 qPrintable(which));
    }
}

QTEST_GUILESS_MAIN(TestInvoiceAmounts)
#include "tst_invoiceamounts.moc"
