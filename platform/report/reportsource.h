#pragma once

#include "reportvalues.h"

#include <memory>

/// The records a report processes, one at a time, in the order they are printed. A source
/// starts before its first record; value() reads the record that next() last reached.
class ReportSource : public ReportValues
{
public:
    /// Moves to the next record; false at the end, and after a read error that the source has
    /// already shown to the user (failed() then tells the two apart).
    virtual bool next() = 0;
    /// A copy of the current record's values that stays valid after next(): a group footer
    /// prints with the last record of its group while the source already holds the next one.
    virtual std::unique_ptr<ReportValues> snapshot() const = 0;
    /// How many records the source expects to give, for the progress bar; -1 when unknown.
    virtual qint64 countHint() const { return -1; }
    /// True when next() stopped on a read error rather than at the end of the records.
    virtual bool failed() const { return false; }
};
