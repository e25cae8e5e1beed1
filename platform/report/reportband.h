#pragma once

#include "reportcontrol.h"

#include <QList>

#include <functional>

class ReportValues;

/// A horizontal strip of a page that prints as a whole: a page header or footer, a group
/// header or footer, a detail line. Its height and its controls' places are in thousandths of
/// an inch; a band that does not fit on the page starts a new one.
struct ReportBand
{
    int height = 0;
    QList<ReportControl> controls;
    /// Starts a new page before the band unless the page holds nothing but its page header.
    bool newPageBefore = false;
    /// When set, the band prints only for the records it accepts.
    std::function<bool(const ReportValues &)> printWhen;

    /// True for a band the report does not have: no height and no controls.
    bool isEmpty() const { return height <= 0 && controls.isEmpty(); }

    ReportBand &add(ReportControl control)
    {
        controls.append(std::move(control));
        return *this;
    }
};
