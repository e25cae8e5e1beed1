/*
 * Turns records into positioned items on pages, keeping state between add() calls: the open page
 * and the offset in its body, the previous break values, a snapshot of the previous record, and
 * the open groups. Each add() finds the outermost changed group, prints the footers it ends and
 * the headers it starts, then the details. printBand() and makeRoom() break pages as the body
 * fills. finish() must come last.
 */
#include "reportpaginator.h"

#include "reportsource.h"

ReportPaginator::ReportPaginator(const ReportLayout &layout)
    : m_layout(layout)
    , m_body(layout.page.bodyRect())
{
    m_document.title = layout.title;
    m_document.page = layout.page;
    // Holds one list per group of the totals that restart when that group's header prints.
    // registerTotals() fills them with pointers into the layout's controls, which is why the
    // layout must stay put.
    m_groupTotals.resize(layout.groups.size());
    registerTotals(layout.reportHeader, nullptr);
    registerTotals(layout.pageHeader, nullptr);
    registerTotals(layout.pageFooter, nullptr);
    registerTotals(layout.reportFooter, nullptr);
    for (const ReportBand &detail : layout.details)
        registerTotals(detail, nullptr);
    for (qsizetype g = 0; g < layout.groups.size(); ++g) {
        registerTotals(layout.groups.at(g).header, &m_groupTotals[g]);
        registerTotals(layout.groups.at(g).footer, &m_groupTotals[g]);
        registerTotals(layout.groups.at(g).continuedHeader, &m_groupTotals[g]);
    }
}

ReportPaginator::~ReportPaginator() = default;

void ReportPaginator::registerTotals(const ReportBand &band,
                                     QList<const ReportControl *> *groupList)
{
    for (const ReportControl &c : band.controls) {
        if (c.total == ReportTotalKind::None)
            continue;
        // Every total, whatever its scope, keeps one accumulator keyed by its control;
        // report-scoped totals are never reset.
        m_totals.insert(&c, ReportTotal());
        // A group total outside a group's bands has no group to restart with: it runs over
        // the whole report.
        if (c.totalScope == ReportTotalScope::Page)
            m_pageTotals.append(&c);
        else if (c.totalScope == ReportTotalScope::Group && groupList)
            groupList->append(&c);
    }
}

void ReportPaginator::resetTotals(const QList<const ReportControl *> &controls)
{
    for (const ReportControl *c : controls)
        m_totals[c].reset();
}

void ReportPaginator::add(const ReportSource &record)
{
    const qsizetype groupCount = m_layout.groups.size();
    QList<QVariant> breakValues;
    breakValues.reserve(groupCount);
    for (const ReportGroup &g : m_layout.groups)
        breakValues.append(g.breakValue(record));

    // The outermost group that this record starts; every group inside it starts too.
    qsizetype first = -1;
    // The first record opens every group and prints the report header. Later records open groups
    // only from the first whose break value changed, and open none when all values match.
    if (m_records == 0) {
        first = 0;
        printBand(m_layout.reportHeader, record);
    } else {
        for (qsizetype g = 0; g < groupCount; ++g) {
            if (breakValues.at(g) != m_breakValues.at(g)) {
                first = g;
                break;
            }
        }
    }

    QList<const ReportBand *> details;
    for (const ReportBand &d : m_layout.details) {
        if (!d.isEmpty() && (!d.printWhen || d.printWhen(record)))
            details.append(&d);
    }

    if (first >= 0 && first < groupCount) {
        if (m_records > 0) {
            // Lowering the open count before the footers means a break among them repeats only the
            // continued headers of groups that go on. For example, with groups A and B where only
            // B changes, first is 1 and a break shows only A's continued header.
            m_openGroups = first;
            for (qsizetype g = groupCount - 1; g >= first; --g)
                printBand(m_layout.groups.at(g).footer, *m_last);
        }
        // Headers left alone at the foot of a page would be cut off from their lines.
        int together = details.isEmpty() ? 0 : details.first()->height;
        for (qsizetype g = first; g < groupCount; ++g) {
            const ReportBand &header = m_layout.groups.at(g).header;
            if (!header.isEmpty() && (!header.printWhen || header.printWhen(record)))
                together += header.height;
        }
        // A single check covers the headers plus the first detail, so they move to the next page
        // together rather than one by one.
        makeRoom(together, record);
        for (qsizetype g = first; g < groupCount; ++g) {
            resetTotals(m_groupTotals.at(g));
            printBand(m_layout.groups.at(g).header, record);
        }
        m_openGroups = groupCount;
    }

    if (m_layout.beforeDetail)
        m_layout.beforeDetail(record);

    // The page is chosen before the totals take the record, so that a page total counts the
    // record on the page where its line prints.
    if (!details.isEmpty())
        makeRoom(details.first()->height, record);
    // Each record feeds every total, including page and group ones that are reset later. Count
    // only tallies; the others add the control's value.
    for (auto it = m_totals.begin(); it != m_totals.end(); ++it) {
        const ReportControl *c = it.key();
        if (c->total == ReportTotalKind::Count)
            it->count();
        else
            it->add(c->valueFor(record));
    }
    for (const ReportBand *d : details)
        printBand(*d, record);

    // The snapshot is kept because footers print after the record has moved on, with the values of
    // the last record of their group.
    m_last = record.snapshot();
    m_breakValues = std::move(breakValues);
    ++m_records;
}

ReportDocument ReportPaginator::finish()
{
    if (m_records == 0)
        return ReportDocument{m_layout.title, m_layout.page, {}};
    // No group stays open, so a page break among the closing footers prints no continued headers.
    m_openGroups = 0;
    for (qsizetype g = m_layout.groups.size() - 1; g >= 0; --g)
        printBand(m_layout.groups.at(g).footer, *m_last);
    printBand(m_layout.reportFooter, *m_last);
    if (m_pageOpen)
        closePage(*m_last);
    ReportDocument done = std::move(m_document);
    m_document = ReportDocument{m_layout.title, m_layout.page, {}};
    return done;
}

void ReportPaginator::makeRoom(int height, const ReportValues &record)
{
    if (!m_pageOpen) {
        openPage(record);
    } else if (m_bodyUsed && m_y + height > m_limit) {
        breakPage(record);
    }
}

void ReportPaginator::breakPage(const ReportValues &record)
{
    closePage(record);
    openPage(record);
    for (qsizetype g = 0; g < m_openGroups; ++g) {
        const ReportBand &continued = m_layout.groups.at(g).continuedHeader;
        if (continued.isEmpty() || (continued.printWhen && !continued.printWhen(record)))
            continue;
        place(continued, m_body.topLeft() + QPoint(0, m_y), record);
        m_y += continued.height;
    }
}

void ReportPaginator::printBand(const ReportBand &band, const ReportValues &record)
{
    if (band.isEmpty() || (band.printWhen && !band.printWhen(record)))
        return;
    // A forced break is skipped on a page with no band yet, so it never leaves a blank page.
    if (band.newPageBefore && m_pageOpen && m_bodyUsed)
        breakPage(record);
    makeRoom(band.height, record);
    place(band, m_body.topLeft() + QPoint(0, m_y), record);
    m_y += band.height;
    m_bodyUsed = true;
}

void ReportPaginator::openPage(const ReportValues &record)
{
    ReportPage page;
    page.number = int(m_document.pages.size()) + 1;
    m_document.pages.append(page);
    m_pageOpen = true;
    m_bodyUsed = false;
    m_y = 0;
    // Page totals restart here, after closePage() has printed the previous page's footer with
    // them.
    resetTotals(m_pageTotals);

    const ReportBand &footer = m_layout.pageFooter;
    const bool footerFlows = m_layout.page.footer.isEmpty();
    // A footer printed inside the body reserves its height at the body's bottom; one with its own
    // rectangle takes nothing. For example, a 10000-high body with a 500-high flowing footer
    // leaves 9500 for bands.
    m_limit = m_body.height() - (footerFlows && !footer.isEmpty() ? footer.height : 0);

    const ReportBand &header = m_layout.pageHeader;
    if (header.isEmpty() || (header.printWhen && !header.printWhen(record)))
        return;
    // Inside the body, the page header pushes the first band down by its height; in its own
    // rectangle it leaves the body untouched.
    if (m_layout.page.header.isEmpty()) {
        place(header, m_body.topLeft(), record);
        m_y = header.height;
    } else {
        place(header, m_layout.page.header.topLeft(), record);
    }
}

void ReportPaginator::closePage(const ReportValues &record)
{
    m_pageOpen = false;
    const ReportBand &footer = m_layout.pageFooter;
    if (footer.isEmpty() || (footer.printWhen && !footer.printWhen(record)))
        return;
    // The footer uses the record passed in, which on a break is the record whose band did not fit.
    if (m_layout.page.footer.isEmpty())
        place(footer, QPoint(m_body.left(), m_body.top() + m_body.height() - footer.height),
              record);
    else
        place(footer, m_layout.page.footer.topLeft(), record);
}

void ReportPaginator::place(const ReportBand &band, QPoint origin, const ReportValues &record)
{
    ReportPage &page = m_document.pages.last();
    for (const ReportControl &c : band.controls) {
        ReportItem item;
        item.rect = c.rect.translated(origin);
        item.font = c.font.value_or(m_layout.defaultFont);
        item.alignment = c.alignment;
        item.wrap = c.wrap;
        item.penWidth = c.penWidth;
        switch (c.kind) {
        case ReportControlKind::Text:
            item.text = c.caption;
            break;
        case ReportControlKind::Field:
            // A total shows its running value at the moment the band prints; other fields show the
            // record's own value.
            if (c.total == ReportTotalKind::Count)
                item.text = c.textFor(m_totals.value(&c).records());
            else if (c.total == ReportTotalKind::Sum)
                item.text = c.textFor(m_totals.value(&c).sum());
            else
                item.text = c.textFor(c.valueFor(record));
            break;
        case ReportControlKind::PageNumber:
            item.text = c.textFor(page.number);
            break;
        case ReportControlKind::Box:
            item.kind = ReportItem::Kind::Box;
            break;
        case ReportControlKind::Line:
            item.kind = ReportItem::Kind::Line;
            item.line = c.ends.translated(origin);
            break;
        }
        page.items.append(std::move(item));
    }
}
