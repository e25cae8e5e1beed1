#pragma once

// Invoices with their lines and payments stored in a fresh working folder, their amounts
// worked out as the invoice forms work them out, for the printout tests and benchmark.

#include "invoiceamounts.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "shopfolder.h"

#include <QString>

struct InvoiceLineGiven
{
    QString product;
    QString description;
    qint16 quantity = 1;
    QString price;
    bool noTax1 = false;
    bool noTax2 = false;
};

inline Decimal invoiceDecimal(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d)
        qFatal("test value %s does not parse", qPrintable(text));
    return *d;
}

/// The shop's company record: rates 0.07 and 0.01, fees 12.50 and 3.00.
inline void addShop(ShopFolder &shop)
{
    shop.add<Company>([](Company &c) {
        c.RECID = 1;
        c.NAME = QStringLiteral("Harbor Auto Repair");
        c.ADDRESS = QStringLiteral("480 Commercial Street");
        c.CITY = QStringLiteral("Portland");
        c.STATE = QStringLiteral("ME");
        c.ZIP = QStringLiteral("04101");
        c.PHONE = QStringLiteral("(207) 555-0100");
        c.PHONE2 = QStringLiteral("(207) 555-0101");
        if (!c.TAXRATE1.set(invoiceDecimal(QStringLiteral("0.07"))) ||
            !c.TAXRATE2.set(invoiceDecimal(QStringLiteral("0.01"))))
            qFatal("rates do not fit");
        c.SFEES = 12.50;
        c.ENVFEES = 3.00;
    });
    shop.ctx.file<Company>().close();
}

/// Stores an invoice filled by \p fill (customer, vehicle, fees and credit) with \p lines and
/// payments of \p paid, its amounts worked out from them at the shop's rates 0.07 and 0.01.
/// Returns the invoice's number; the invoice stays in the buffer. \p touchLine and
/// \p touchInvoice, when given, change the stored values last, past what the sums explain.
inline qint32 addInvoice(ShopFolder &shop, const std::function<void(Invoice &)> &fill,
                         const QList<InvoiceLineGiven> &lines, const QStringList &paid = {},
                         const std::function<void(InvItem &)> &touchLine = {},
                         const std::function<void(Invoice &)> &touchInvoice = {})
{
    FileManager &invoices = shop.ctx.file<Invoice>();
    if (!invoices.isOpen())
        check(invoices.open(), "open invoices");
    check(invoices.prime(), "prime invoice");
    const qint32 number = shop.ctx.buffer<Invoice>().No;
    const TaxRates rates{invoiceDecimal(QStringLiteral("0.07")),
                         invoiceDecimal(QStringLiteral("0.01"))};

    QList<InvItem> storedLines;
    for (const InvoiceLineGiven &given : lines) {
        // The invoice's sums come from the lines as worked out, before any touch.
        InvItem untouched;
        shop.add<InvItem>([&](InvItem &l) {
            l.InvNo = QString::number(number);
            l.PRDNO = given.product;
            l.DESCRIPTION = given.description;
            l.QUANTITY = given.quantity;
            if (!l.PRICE.set(invoiceDecimal(given.price)))
                qFatal("price %s does not fit", qPrintable(given.price));
            l.DO_NOT_TAX_1 = given.noTax1;
            l.DO_NOT_TAX_2 = given.noTax2;
            if (const auto refused = applyLineChange(l, LineChange::QuantityOrPrice, rates))
                qFatal("line amounts do not fit: %s", qPrintable(refused->text()));
            untouched = l;
            if (touchLine)
                touchLine(l);
        });
        storedLines.append(untouched);
    }
    QList<Payments> payments;
    for (const QString &amount : paid) {
        payments.append(shop.add<Payments>([&](Payments &p) {
            p.InvoiceNbr = number;
            p.METHOD = payments.isEmpty() ? QStringLiteral("Cash") : QStringLiteral("Card");
            if (!p.AMOUNT.set(invoiceDecimal(amount)))
                qFatal("payment %s does not fit", qPrintable(amount));
        }));
    }

    // Each line was stored with the header's sums: the header is read again as stored.
    check(invoices.reget(), "read the header again");
    Invoice &inv = shop.ctx.buffer<Invoice>();
    fill(inv);
    const AmountResult<InvoiceAmounts> amounts = computeInvoiceAmounts(inv, storedLines, payments);
    if (!amounts)
        qFatal("invoice amounts do not fit: %s", qPrintable(amounts.overflow().text()));
    storeInvoiceAmounts(inv, amounts.value());
    if (touchInvoice)
        touchInvoice(inv);
    check(invoices.insert(), "insert invoice");
    return number;
}
