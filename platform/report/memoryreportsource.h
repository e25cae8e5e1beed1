#pragma once

#include "reportsource.h"

#include <QList>
#include <QVariantHash>

/// A report source over records held in memory, each a hash of field name to value: for
/// reports whose rows a procedure has already gathered, and for tests.
class MemoryReportSource final : public ReportSource
{
public:
    explicit MemoryReportSource(QList<QVariantHash> records = {});

    void append(const QVariantHash &record) { m_records.append(record); }
    /// Makes a read error happen when next() would reach record \p index (-1: never).
    void failAt(qsizetype index) { m_failAt = index; }

    bool next() override;
    QVariant value(const QString &name) const override;
    std::unique_ptr<ReportValues> snapshot() const override;
    qint64 countHint() const override { return m_records.size(); }
    bool failed() const override { return m_failed; }

    /// How many times next() was called: shows how far a run read.
    qsizetype reads() const { return m_reads; }

private:
    QList<QVariantHash> m_records;
    qsizetype m_current = -1;
    qsizetype m_failAt = -1;
    qsizetype m_reads = 0;
    bool m_failed = false;
};
