/*
 * Reads every record of the inner source at the first next(), tags each with the rank of its
 * group, and stable-sorts by that rank. It then steps a cursor through the sorted records, and
 * value() and snapshot() read the record at the cursor. Ranks come from a list that starts as the
 * leading groups and grows by each new group as it first appears.
 */
#include "groupedreportsource.h"

#include <algorithm>

namespace {

// A record kept by a grouped source, handed out as a snapshot that shares it.
class Shared final : public ReportValues
{
public:
    explicit Shared(std::shared_ptr<const ReportValues> record)
        : m_record(std::move(record))
    {
    }
    QVariant value(const QString &name) const override { return m_record->value(name); }

private:
    std::shared_ptr<const ReportValues> m_record;
};

} // namespace

GroupedReportSource::GroupedReportSource(ReportSource &inner, GroupOf groupOf, QStringList leading)
    : m_inner(inner)
    , m_groupOf(std::move(groupOf))
    , m_leading(std::move(leading))
{
}

void GroupedReportSource::gather()
{
    m_gathered = true;
    // Example: with leading {"B"} and records in groups A, B, A, the ranks are 1, 0, 1, so the
    // records come out as B, A, A.
    QStringList order = m_leading;
    QList<std::pair<qsizetype, std::shared_ptr<const ReportValues>>> ranked;
    while (m_inner.next()) {
        std::shared_ptr<const ReportValues> record = m_inner.snapshot();
        const QString group = m_groupOf(*record);
        qsizetype rank = order.indexOf(group);
        if (rank < 0) {
            rank = order.size();
            order.append(group);
        }
        ranked.append({rank, std::move(record)});
    }
    // A stable sort keeps the inner order of records within one rank, which std::sort would not
    // promise.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &r : ranked)
        m_records.append(std::move(r.second));
}

bool GroupedReportSource::next()
{
    if (!m_gathered)
        gather();
    // A read error in the inner source ends the run even when records were gathered. Past the last
    // record the cursor does not move, so later calls keep returning false.
    if (m_inner.failed() || m_current + 1 >= m_records.size())
        return false;
    ++m_current;
    return true;
}

QVariant GroupedReportSource::value(const QString &name) const
{
    if (m_current < 0 || m_current >= m_records.size())
        return QVariant();
    return m_records.at(m_current)->value(name);
}

std::unique_ptr<ReportValues> GroupedReportSource::snapshot() const
{
    if (m_current < 0 || m_current >= m_records.size())
        return nullptr;
    // The snapshot shares the kept record through its shared_ptr, so it stays valid after the
    // cursor moves on.
    return std::make_unique<Shared>(m_records.at(m_current));
}
