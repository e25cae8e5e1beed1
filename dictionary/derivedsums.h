#pragma once

// Sums a header record keeps of its rows (an invoice's subtotal and payments received, a work
// order's subtotals, a purchase order's sales tax): stored in the same transaction as the row
// that changes them, worked out from the rows as stored at that moment, so that no commit
// leaves a header that disagrees with its rows, whichever station wrote them.

#include "filedecl.h"
#include "storage.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <cstring>
#include <functional>
#include <vector>

class Context;

/// The stored rows of one header, a list per row file in the order its rule names the files.
using HeaderRows = QList<QList<QByteArray>>;

/// How a header's sums follow from its rows.
struct SumRule
{
    FileId header;
    /// The files whose records belong to the header by a relation (header as the parent).
    QList<FileId> rows;
    /// Works the sums (and what follows from them, a total) out of \p rows into \p header.
    /// A sum that does not fit its field leaves the header as it is and is answered: the
    /// field, the value and the field's limit in words (empty when everything fits).
    std::function<QString(unsigned char *header, const HeaderRows &rows)> work;
};

namespace derivedsums {

/// The stored records \p rows as record structs \p R (for example InvItem).
template <typename R> std::vector<R> recordsOf(const QList<QByteArray> &rows)
{
    std::vector<R> records(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        std::memcpy(static_cast<void *>(&records[size_t(i)]), rows[i].constData(),
                    std::min(sizeof(R), size_t(rows[i].size())));
    return records;
}

/// Adds \p rule for its header (a rule given again for the same header replaces it).
void add(SumRule rule);
/// The rule whose rows \p file holds; nullptr when none.
const SumRule *forRow(FileId file);
/// The rule of header \p file; nullptr when none.
const SumRule *forHeader(FileId file);
/// The files a transaction that writes \p file must hold for the sums: the header and every
/// row file of its rule, or nothing when \p file takes part in no rule.
QList<FileId> filesFor(FileId file);

/// Inside a transaction begun over filesFor(\p file): reads every stored row of the header
/// \p header (a record of the rule's header file) and works the sums into it. Failed, naming
/// the header record and the field, when a sum does not fit its field (the header is then as
/// it was).
StoreStatus workInto(Context &ctx, FileId file, unsigned char *header);
/// Inside a transaction begun over filesFor(\p rowFile): reads the header that row \p row
/// belongs to as stored now, works its sums out of its stored rows and stores them over it
/// when they changed. Ok when the row belongs to no stored header (or the transaction does
/// not hold the header's file, as in an import of rows alone).
StoreStatus storeFor(Context &ctx, FileId rowFile, const unsigned char *row);
/// As above for a row written over (\p before as it was, \p after as written, nullptr when
/// deleted): the header it belongs to, and the one it left when its link changed.
StoreStatus storeFor(Context &ctx, FileId rowFile, const unsigned char *before,
                     const unsigned char *after);

/// While it lives, storeFor() in its context notes the headers that rows belong to instead of
/// storing their sums at once, and finish() stores each noted header's sums once, inside the
/// same transaction: an import of many rows reads each header's rows once rather than again
/// for every row.
class Deferred final
{
public:
    explicit Deferred(Context &ctx);
    ~Deferred();
    Deferred(const Deferred &) = delete;
    Deferred &operator=(const Deferred &) = delete;

    /// Stores the sums of every header noted so far, as storeFor() does; the first failure
    /// is answered.
    StoreStatus finish();

private:
    friend StoreStatus storeFor(Context &, FileId, const unsigned char *);
    struct Noted
    {
        FileId rowFile;
        StoreValue link;
    };
    Context &m_ctx;
    Deferred *m_outer = nullptr;
    QList<Noted> m_noted;
    QSet<QByteArray> m_seen; ///< the noted headers, to note each once
};

} // namespace derivedsums
