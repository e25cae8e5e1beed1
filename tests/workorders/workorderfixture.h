#pragma once

// Work orders with their lines stored in a fresh working folder, for the printout and the
// conversion tests.

#include "shopfolder.h"
#include "workorderamounts.h"
#include "workorderfiles.h"

#include <QString>

struct LineGiven
{
    QString type;
    QString description;
    qint32 qty = 1;
    QString price;
    bool noTax1 = false;
    bool noTax2 = false;
};

inline Decimal decimalOf(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d)
        qFatal("test value %s does not parse", qPrintable(text));
    return *d;
}

/// Stores a work order filled by \p fill (its fees, customer and vehicle) with \p lines,
/// whose amounts are worked out at tax rates 0.07 and 0.01, and the header's sums and total
/// from those lines. Returns the work order's number; the header stays in the buffer.
/// \p touchLine and \p touchHeader, when given, change the stored values last.
inline qint32 addWorkOrder(ShopFolder &shop, const std::function<void(WorkOrderHeader &)> &fill,
                           const QList<LineGiven> &lines, const QString &description = {},
                           const std::function<void(WorkOrderItem &)> &touchLine = {},
                           const std::function<void(WorkOrderHeader &)> &touchHeader = {})
{
    FileManager &headers = shop.ctx.file<WorkOrderHeader>();
    if (!headers.isOpen())
        check(headers.open(), "open headers");
    check(headers.prime(), "prime header");
    const qint32 number = shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo;

    QList<WorkOrderItem> stored;
    for (const LineGiven &given : lines) {
        // The header's sums come from the lines as worked out, before any touch.
        WorkOrderItem untouched;
        shop.add<WorkOrderItem>([&](WorkOrderItem &l) {
            l.WORKORDERNO = number;
            // A blank type is left cleared (spaces), as the line form leaves it.
            if (given.type.isEmpty())
                l.TYPE.clear();
            else
                l.TYPE = given.type;
            l.DESCRIPTION = given.description;
            l.QTY = given.qty;
            if (!l.PRICE.set(decimalOf(given.price)))
                qFatal("price %s does not fit", qPrintable(given.price));
            l.USETAX1 = given.noTax1;
            l.USETAX2 = given.noTax2;
            const AmountResult<LineAmounts> a = computeLineAmounts(
                l, decimalOf(QStringLiteral("0.07")), decimalOf(QStringLiteral("0.01")));
            if (!a)
                qFatal("line amounts do not fit: %s", qPrintable(a.overflow().text()));
            storeLineAmounts(l, a.value());
            untouched = l;
            if (touchLine)
                touchLine(l);
        });
        stored.append(untouched);
    }

    // Each line was stored with the header's sums: the header is read again as stored.
    check(headers.reget(), "read the header again");
    WorkOrderHeader &h = shop.ctx.buffer<WorkOrderHeader>();
    fill(h);
    headers.memo(WorkOrderHeader::Memos::Description) = description;
    storeSubtotals(h, computeSubtotals(stored).value());
    if (!h.Total.set(computeTotal(h).value()))
        qFatal("total does not fit");
    if (touchHeader)
        touchHeader(h);
    check(headers.insert(), "insert header");
    return number;
}
