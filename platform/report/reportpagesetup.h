#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QRect>
#include <QSize>

/// The paper of a report and where its parts go on it, in thousandths of an inch from the
/// paper's top-left corner.
struct ReportPageSetup
{
    QPageSize pageSize{QPageSize::Letter};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    /// Where the detail lines and group bands flow; empty for the paper less half an inch
    /// on every side.
    QRect body;
    /// Where the page header prints; empty to print it at the top of the body, above the
    /// bands that flow there.
    QRect header;
    /// Where the page footer prints; empty to print it at the bottom of the body, below the
    /// bands that flow there.
    QRect footer;

    /// The page of a business form on Letter paper (an invoice, a purchase order): a page
    /// header 1.677 inches high at the top for the title, the shop and the document's
    /// particulars, the body under it, and a strip near the bottom kept for the page footer.
    static ReportPageSetup letterForm();

    /// The paper's size in thousandths of an inch, turned for landscape.
    QSize paperSize() const;
    /// The body as given, or the paper less half an inch on every side.
    QRect bodyRect() const;
    /// The page layout of a printer or PDF writer for this paper, without margins.
    QPageLayout pageLayout() const;
};
