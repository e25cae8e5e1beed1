#pragma once

#include "reportband.h"

#include <QString>
#include <QVariant>

#include <functional>

class ReportValues;

/// Consecutive records with the same break value: its header prints before the first of them
/// and its footer after the last, with the values of that last record. A change in an outer
/// group also ends every group inside it. A group with neither a break field nor a break
/// expression holds every record of the run: a header and footer printed once.
struct ReportGroup
{
    /// The field whose change starts a new group.
    QString breakField;
    /// When set, the value whose change starts a new group, in place of breakField.
    std::function<QVariant(const ReportValues &)> breakExpression;
    ReportBand header;
    ReportBand footer;
    /// Printed at the top of the body of each further page the group's records run onto, below
    /// the page header: the column headings of a long document.
    ReportBand continuedHeader;

    QVariant breakValue(const ReportValues &record) const;
};
