#pragma once

#include "shownvalue.h"
#include "workorderamounts.h"

#include <functional>
#include <vector>

class Context;
class RecordView;

/// The row fields a list of work order lines carries for the sums, in this order after any
/// the list adds before: type, extended amount, tax 1, tax 2.
struct LineSumFields
{
    int type = -1;
    int total = -1;
    int tax1 = -1;
    int tax2 = -1;

    /// Adds the four fields to \p view (of WorkOrderItem) as row fields, where missing.
    static LineSumFields addTo(RecordView &view);
    /// The line a row of such a view stands for, as far as the sums need it.
    WorkOrderItem lineOf(const std::vector<ShownValue> &row) const;
};

/// Adds the stored lines of work order \p number into \p sums, passing over the line numbered
/// \p skip (0: none); reads through a view of its own, leaving the context's buffers as they
/// were. False after a read error that was shown.
bool addStoredLines(Context &ctx, qint32 number, qint32 skip, SubtotalAccumulator &sums);
