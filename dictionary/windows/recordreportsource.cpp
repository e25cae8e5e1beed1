/*
 * Feeds a report the rows of a record view a page at a time, along with values read by name from
 * record buffers. Names maps upper-cased record names either to an index in each row or to a
 * file's field or memo read from the context. When a name appears in both, the row field wins.
 * next() walks the current page and fetches the next one from the last row's position. value() and
 * snapshot() read the row next() stands on.
 */
#include "recordreportsource.h"

#include "context.h"
#include "fieldvalue.h"
#include "filemanager.h"
#include "recordview.h"
#include "registry.h"

namespace {

QVariant variantOf(const ShownValue &v)
{
    // An empty alternative gives an invalid variant. Decimal is wrapped with fromValue, and every
    // other alternative converts directly.
    return std::visit(
        [](const auto &x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<T, Decimal>)
                return QVariant::fromValue(x);
            else
                return QVariant(x);
        },
        v);
}

} // namespace

struct RecordReportSource::Names
{
    struct BufferField
    {
        FileId file;
        int field = -1; ///< index into the file's fields, or -1 for a memo
        // This is the index into the file's memos, or -1 for a field.
        int memo = -1;
    };
    /// Upper-case record name to row field index.
    QHash<QString, int> rowFields;
    QHash<QString, BufferField> bufferFields;

    // Reads the buffer as it stands at the call, not when the row was read. An unknown name gives
    // an invalid variant, and a memo index is checked before the field index.
    QVariant bufferValue(Context &ctx, const QString &key) const
    {
        const auto it = bufferFields.constFind(key);
        if (it == bufferFields.constEnd())
            return {};
        FileManager &f = ctx.file(it->file);
        if (it->memo >= 0)
            return f.memos().value(it->memo);
        return variantOf(shownField(f.decl().fields.at(it->field), f.record()));
    }
};

class RecordReportSource::Snapshot final : public ReportValues
{
public:
    // Keeps a copy of the current row so its values survive later next() calls. Buffer names still
    // read the live buffer.
    Snapshot(Context &ctx, std::shared_ptr<const Names> names, ListRow row)
        : m_ctx(ctx)
        , m_names(std::move(names))
        , m_row(std::move(row))
    {
    }

    QVariant value(const QString &name) const override
    {
        const QString key = name.toUpper();
        const auto it = m_names->rowFields.constFind(key);
        if (it != m_names->rowFields.constEnd())
            return toVariant(m_row, *it);
        return m_names->bufferValue(m_ctx, key);
    }

private:
    Context &m_ctx;
    std::shared_ptr<const Names> m_names;
    ListRow m_row;
};

RecordReportSource::RecordReportSource(Context &ctx, RecordView &view)
    : m_ctx(ctx)
    , m_view(view)
    , m_names(std::make_shared<Names>())
{
    // The view's existing fields get row indices from 0 in the view's order. When a name repeats,
    // the later index replaces the earlier one.
    const QStringList existing = view.fieldNames();
    for (int i = 0; i < existing.size(); ++i)
        m_names->rowFields.insert(existing.at(i).toUpper(), i);
}

RecordReportSource::~RecordReportSource() = default;

void RecordReportSource::addFields(FileId file)
{
    const FileDecl &decl = Registry::instance().file(file);
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &d = decl.fields.at(i);
        // Groups and arrays are skipped, and a name already mapped is not added again. So a second
        // call for the same file adds nothing.
        if (d.kind == FieldKind::Group || d.count > 1)
            continue;
        const QString key = decl.fieldName(i).toUpper();
        if (m_names->rowFields.contains(key))
            continue;
        // A negative index from the view leaves the name unmapped as a row field, though it can
        // still be found as a buffer field.
        const int index = m_view.addField(file, i);
        if (index >= 0)
            m_names->rowFields.insert(key, index);
    }
}

void RecordReportSource::addBuffer(FileId file)
{
    const FileDecl &decl = Registry::instance().file(file);
    // Inserting replaces an earlier entry of the same name, so when two files share a name the
    // last file added wins. Memos are keyed by the prefix, a colon and the memo name.
    for (int i = 0; i < decl.fields.size(); ++i)
        m_names->bufferFields.insert(decl.fieldName(i).toUpper(), {file, i, -1});
    for (int m = 0; m < decl.memos.size(); ++m) {
        const QString name = decl.prefix + u':' + QString::fromLatin1(decl.memos.at(m).name);
        m_names->bufferFields.insert(name.toUpper(), {file, -1, m});
    }
}

bool RecordReportSource::next()
{
    // After a failed read the source stays ended and its page stays empty.
    if (m_failed)
        return false;
    // The first call stays on row 0, and each later call moves past the current row.
    if (m_started)
        ++m_next;
    m_started = true;
    if (m_next < m_rows.size())
        return true;
    if (m_atEnd)
        return false;
    // A null position means nothing is held yet. Otherwise the read continues from the last row of
    // the page, and from.isNull() tells the view whether this is the first read.
    ListPosition from;
    if (!m_rows.empty())
        from = m_rows.back().position;
    ListPage page;
    if (!m_view.read(from, true, from.isNull(), m_pageRows, page)) {
        m_failed = true;
        m_rows.clear();
        return false;
    }
    m_rows = std::move(page.rows);
    m_next = 0;
    // An empty page also counts as the end, so a view that returns no rows ends the source instead
    // of being read again.
    m_atEnd = page.atEnd || m_rows.empty();
    return !m_rows.empty();
}

QVariant RecordReportSource::value(const QString &name) const
{
    const QString key = name.toUpper();
    const auto it = m_names->rowFields.constFind(key);
    if (it != m_names->rowFields.constEnd())
        return m_next < m_rows.size() ? toVariant(m_rows[m_next], *it) : QVariant();
    return m_names->bufferValue(m_ctx, key);
}

std::unique_ptr<ReportValues> RecordReportSource::snapshot() const
{
    return std::make_unique<Snapshot>(m_ctx, m_names,
                                      m_next < m_rows.size() ? m_rows[m_next] : ListRow());
}

qint64 RecordReportSource::countHint() const
{
    // -2 means the view has not been asked yet. The view's answer, whatever it is, is then kept,
    // so the view is asked only once.
    if (m_count == -2)
        m_count = m_view.countHint();
    return m_count;
}

QVariant RecordReportSource::toVariant(const ListRow &row, int index)
{
    // An out-of-range index, including -1, reads as an invalid variant.
    if (index < 0 || std::size_t(index) >= row.values.size())
        return {};
    return variantOf(row.values[std::size_t(index)]);
}
