#pragma once

// Documents a station was adding when it ended: an invoice, work order or purchase order whose
// number it had reserved and neither stored nor dropped, found by the mark the store keeps with
// the reserved row until then. One that holds nothing is removed without a word; one that holds
// lines or payments is offered, with what it holds, to be kept and finished or deleted.

#include "decimal.h"
#include "filedecl.h"
#include "messages.h"

#include <QList>
#include <QString>

class Context;

/// A document left half made by a station that ended, and what it holds.
struct AbandonedRecord
{
    FileId file = FileId::Invoice;
    qint64 rowId = 0;
    qint64 number = 0;
    QString station; ///< "workstation (login)" of the station that was adding it
    int lines = 0;
    int payments = 0;
    Decimal total;
    bool headerWritten = false; ///< stored over since its number was reserved

    /// No lines, no payments, and nothing stored in the header since it was reserved.
    bool holdsNothing() const { return lines == 0 && payments == 0 && !headerWritten; }
};

namespace abandonedrecords {

/// The files whose new records are marked as their station's while they are being added.
const QList<FileId> &trackedFiles();
bool tracked(FileId file);
/// The files a document of \p header is kept in: \p header, then those of its lines and
/// payments.
QList<FileId> filesOf(FileId header);

/// The records of \p file (tracked) being added by stations that have ended, in number order;
/// nothing is changed. Shows message 1 and fails when the files cannot be read.
Result find(Context &ctx, FileId file, QList<AbandonedRecord> *found);
/// "Invoice 8 was being added at station B (clerk) when it stopped: 2 lines, $21.40."
QString describe(const AbandonedRecord &record);
/// Keeps \p record as an ordinary record, to be finished like any other.
Result keep(Context &ctx, const AbandonedRecord &record);
/// Deletes \p record with its lines and payments in one transaction.
Result discard(Context &ctx, const AbandonedRecord &record);
/// Removes the abandoned records of \p file that hold nothing and asks about each other one
/// through the context's messages: Keep, Delete, or Cancel to be asked again later. With
/// \p thisWorkstation only those of stations on this workstation are settled.
Result settle(Context &ctx, FileId file, bool thisWorkstation = false);

} // namespace abandonedrecords
