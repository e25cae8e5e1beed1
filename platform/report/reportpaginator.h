#pragma once

#include "reportdocument.h"
#include "reportlayout.h"
#include "reporttotal.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <memory>

class ReportSource;
class ReportValues;

/// Lays the bands of a report out on pages, one record at a time: group breaks with their
/// footers and headers, details, totals, and a new page (closed by its page footer, opened by
/// its page header) whenever the next band does not fit. Group headers keep with the first
/// detail that follows them. It paints nothing: the pages it gives are painted by
/// ReportRenderer. The layout must outlive the paginator.
class ReportPaginator final
{
public:
    explicit ReportPaginator(const ReportLayout &layout);
    ~ReportPaginator();
    ReportPaginator(const ReportPaginator &) = delete;
    ReportPaginator &operator=(const ReportPaginator &) = delete;

    /// Prints what the source's current record brings: the footers of the groups it ends, the
    /// headers of the groups it starts, then its detail bands.
    void add(const ReportSource &record);
    /// Prints the footers of the open groups and the report footer, closes the last page and
    /// hands over the pages; no pages when add() never ran.
    ReportDocument finish();

    qint64 recordCount() const { return m_records; }

private:
    void printBand(const ReportBand &band, const ReportValues &record);
    /// Starts a new page unless \p height still fits below what the page holds.
    void makeRoom(int height, const ReportValues &record);
    void openPage(const ReportValues &record);
    /// Ends the page and opens the next, with the continued headers of the open groups.
    void breakPage(const ReportValues &record);
    void closePage(const ReportValues &record);
    void place(const ReportBand &band, QPoint origin, const ReportValues &record);
    void resetTotals(const QList<const ReportControl *> &controls);
    void registerTotals(const ReportBand &band, QList<const ReportControl *> *groupList);

    const ReportLayout &m_layout;
    QRect m_body;
    ReportDocument m_document;
    std::unique_ptr<ReportValues> m_last;
    QList<QVariant> m_breakValues;
    qint64 m_records = 0;
    qsizetype m_openGroups = 0; ///< groups, outermost first, whose header printed and footer not

    bool m_pageOpen = false;
    bool m_bodyUsed = false; ///< a band other than the page header sits on the page
    int m_y = 0;             ///< where the next band goes, from the top of the body
    int m_limit = 0;         ///< where the bands must end, from the top of the body

    QHash<const ReportControl *, ReportTotal> m_totals;
    QList<QList<const ReportControl *>> m_groupTotals;
    QList<const ReportControl *> m_pageTotals;
};
