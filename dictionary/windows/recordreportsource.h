#pragma once

#include "filedecl.h"
#include "reportsource.h"

#include <QHash>
#include <QList>

#include <memory>
#include <vector>

class Context;
class RecordView;
struct ListPosition;
struct ListRow;

/// The rows of a record view as a report reads them, in the view's order and range, a page
/// at a time: the fields the report names from the primary file and the files joined to it
/// (also through an alias), and the fields and memos of further files read from the record
/// buffers of the context as they stand (a header printed with its lines). Names are record
/// names with their prefix, letters compared without regard to case (`WOR:TOTAL`).
class RecordReportSource final : public ReportSource
{
public:
    /// Reads \p view, whose files its caller opens and closes; both must outlive the source.
    RecordReportSource(Context &ctx, RecordView &view);
    ~RecordReportSource() override;

    /// Makes every field of \p file (the view's primary file or a file joined to it) a row
    /// field of the view, so the report can name it.
    void addFields(FileId file);
    /// Makes the fields and memos of \p file's record buffer readable by name.
    void addBuffer(FileId file);
    /// How many rows a read fetches at once; 64 unless set.
    void setPageRows(int rows) { m_pageRows = rows; }

    bool next() override;
    QVariant value(const QString &name) const override;
    std::unique_ptr<ReportValues> snapshot() const override;
    qint64 countHint() const override;
    bool failed() const override { return m_failed; }

    /// The value of row field \p index of \p row as a report takes it.
    static QVariant toVariant(const ListRow &row, int index);

private:
    struct Names;
    class Snapshot;

    Context &m_ctx;
    RecordView &m_view;
    std::shared_ptr<Names> m_names;
    std::vector<ListRow> m_rows;
    std::size_t m_next = 0;
    bool m_started = false;
    bool m_atEnd = false;
    bool m_failed = false;
    int m_pageRows = 64;
    mutable qint64 m_count = -2;
};
