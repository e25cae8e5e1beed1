#pragma once

// Whether an invoice as stored agrees with its stored lines and payments, read in one
// transaction over the three files so that no other station's commit falls in between.

#include "context.h"
#include "database.h"
#include "filetransaction.h"
#include "invoiceamounts.h"
#include "invoicefiles.h"
#include "registry.h"

#include <QString>

#include <cstring>
#include <vector>

namespace storedsums {

/// Every stored record of \p R whose key \p key leads with \p value, inside the transaction.
template <typename R>
std::vector<R> storedRecords(Context &ctx, const char *key, const StoreValue &value)
{
    const FileDecl &decl = Registry::instance().file(R::fileId);
    const RecordCodec &codec = ctx.database().codec(R::fileId);
    StoreTable *table = ctx.database().storage().table(decl.storageFileName());
    int index = 0;
    while (index < decl.keys.size() && decl.keys[index].name != QLatin1StringView(key))
        ++index;
    std::vector<R> records;
    table->findEqual(index, {value}, 0, 0, [&](const RowReader &row, qint64, qint64) {
        R record{};
        QStringList memos;
        codec.decode(row, reinterpret_cast<unsigned char *>(&record), memos);
        records.push_back(record);
        return true;
    });
    return records;
}

/// Empty when invoice \p number's stored sums, total, balance and change are exactly what its
/// stored lines and payments make; else what differs. \p payments receives how many it has.
inline QString disagreement(Context &ctx, qint32 number, int *payments = nullptr)
{
    FileTransaction tx(ctx, {FileId::Invoice, FileId::InvItem, FileId::Payments});
    if (!tx.begin())
        return QStringLiteral("the files could not be read together");
    const auto invoices = storedRecords<Invoice>(ctx, "INV:NOKEY", StoreValue::ofInteger(number));
    const auto lines = storedRecords<InvItem>(ctx, "Itm:InvRowKey",
                                              StoreValue::ofText(QByteArray::number(number)));
    const auto paid =
        storedRecords<Payments>(ctx, "PAY:FK_InvoiceNbr", StoreValue::ofInteger(number));
    tx.rollback();
    if (invoices.size() != 1)
        return QStringLiteral("invoice %1 is not stored once").arg(number);
    if (payments)
        *payments = int(paid.size());
    Invoice worked = invoices.front();
    const AmountResult<InvoiceAmounts> amounts = computeInvoiceAmounts(worked, lines, paid);
    if (!amounts)
        return amounts.overflow().text();
    storeInvoiceAmounts(worked, amounts.value());
    if (std::memcmp(&worked, &invoices.front(), sizeof worked) == 0)
        return {};
    return QStringLiteral("stored paid %1 total %2 balance %3; its rows make paid %4 total %5 "
                          "balance %6 (%7 payments)")
        .arg(invoices.front().PaymentsRcvd.value().toString())
        .arg(realAmount(invoices.front().Total).toString())
        .arg(invoices.front().Balance.value().toString(), worked.PaymentsRcvd.value().toString())
        .arg(realAmount(worked.Total).toString(), worked.Balance.value().toString())
        .arg(paid.size());
}

} // namespace storedsums
