#pragma once

#include "reportsource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// The records of another source brought together by a group value, so that each group
/// prints once: the groups named in \p leading first, in that order, then the others in the
/// order each first occurs; within a group the records keep their order. It reads the whole
/// source at the first next(), so it suits the few records of one document.
class GroupedReportSource final : public ReportSource
{
public:
    using GroupOf = std::function<QString(const ReportValues &)>;

    /// \p inner must outlive this source.
    GroupedReportSource(ReportSource &inner, GroupOf groupOf, QStringList leading);

    bool next() override;
    QVariant value(const QString &name) const override;
    std::unique_ptr<ReportValues> snapshot() const override;
    qint64 countHint() const override { return m_inner.countHint(); }
    bool failed() const override { return m_inner.failed(); }

private:
    void gather();

    ReportSource &m_inner;
    GroupOf m_groupOf;
    QStringList m_leading;
    QList<std::shared_ptr<const ReportValues>> m_records;
    qsizetype m_current = -1;
    bool m_gathered = false;
};
