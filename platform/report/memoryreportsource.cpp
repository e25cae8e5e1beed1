/*
 * Steps a cursor through the held hashes and counts every next() call, including calls that return
 * false. It can stop with a read error at a chosen index. value() and snapshot() read the hash at
 * the cursor.
 */
#include "memoryreportsource.h"

namespace {

class HashValues final : public ReportValues
{
public:
    explicit HashValues(QVariantHash values) : m_values(std::move(values)) {}
    QVariant value(const QString &name) const override { return m_values.value(name); }

private:
    QVariantHash m_values;
};

} // namespace

MemoryReportSource::MemoryReportSource(QList<QVariantHash> records)
    : m_records(std::move(records))
{
}

bool MemoryReportSource::next()
{
    ++m_reads;
    if (m_failed || m_current >= m_records.size())
        return false;
    // Example: after failAt(2), the third next() fails before reaching record 2 and leaves the
    // cursor on record 1.
    if (m_current + 1 == m_failAt) {
        m_failed = true;
        return false;
    }
    ++m_current;
    return m_current < m_records.size();
}

QVariant MemoryReportSource::value(const QString &name) const
{
    if (m_current < 0 || m_current >= m_records.size())
        return {};
    return m_records.at(m_current).value(name);
}

std::unique_ptr<ReportValues> MemoryReportSource::snapshot() const
{
    if (m_current < 0 || m_current >= m_records.size())
        return std::make_unique<HashValues>(QVariantHash{});
    return std::make_unique<HashValues>(m_records.at(m_current));
}
