/*
 * Connects a list of another file's records inside a form to the ways they are edited. The list
 * either calls a form made by the FormMaker on the form's own context, or edits rows in place
 * through ChildRowEditor, which writes through a RecordBinding with the file's rules.
 * setCallsAllowed() picks which of the two the BrowseList gets, and it installs the in-place
 * editor only if setEditInPlace() was called first. visitRows() and sum() scan the view itself,
 * not the shown rows. A form that completes raises linesChanged().
 */
#include "childlist.h"

#include "browselist.h"
#include "context.h"
#include "recordformwindow.h"

#include "filemanager.h"
#include "message.h"
#include "picture.h"
#include "recordform.h"
#include "relationmanager.h"

#include <QLayout>
#include <QWidget>

namespace {

/// Rows of a child list edited in place, stored through the file's record buffer with its
/// rules: numbering and the link to the parent when a new row is primed, the referential
/// rules and the change check when a row is updated.
class ChildRowEditor final : public RowEditor
{
public:
    ChildRowEditor(Context &ctx, FileId file, RecordView &view, BrowseList &list,
                   QList<int> columns)
        : m_ctx(ctx)
        , m_file(ctx.file(file))
        , m_view(view)
        , m_list(list)
        , m_binding(ctx, file)
        , m_columns(std::move(columns))
    {
    }

    // Remembers the request so complete() and cancel() know whether a new row is involved; an
    // empty position tells the list the edit did not start.
    ListPosition begin(Request request, const ListPosition &at) override
    {
        m_request = request;
        // An insert primes the view, so the new row is numbered, linked and stored before any text
        // is typed; without a position to show it at, that stored row is cancelled again.
        if (request == Request::Insert) {
            if (!m_view.prime())
                return {};
            m_at = m_view.currentPosition();
            if (m_at.isNull())
                m_binding.cancel(Request::Insert);
            return m_at;
        }
        // A change loads the row and keeps the file's version at that moment, for the change check
        // when it is written.
        if (!m_view.load(at))
            return {};
        m_at = at;
        m_version = m_file.version();
        return at;
    }

    Outcome complete(const QStringList &texts) override
    {
        // Reloading the row and setting it current with the saved version makes the save notice a
        // change another station made in the meantime.
        if (m_request != Request::Insert) {
            // The stored record as it is now, checked against the version the edit began
            // with when it is written.
            if (!m_view.load(m_at))
                return Outcome::Dropped;
            m_file.setCurrent(m_at.rowId, m_version);
        }
        const QStringList names = m_view.fieldNames();
        // Pairs the edited columns with the texts by position and stops at the shorter of the two
        // lists; a column whose field the binding has no handle for is skipped.
        for (int i = 0; i < m_columns.size() && i < texts.size(); ++i) {
            const ListColumn &column = m_list.model()->columns()[m_columns[i]];
            const int handle = m_binding.fieldIndex(names.value(column.field));
            if (handle < 0)
                continue;
            QString why;
            const std::optional<FormValue> value = parse(column, texts[i], &why);
            if (value)
                why = m_binding.setValue(handle, *value);
            // The first text that fails to parse, or whose value the binding refuses, is reported
            // under its column's heading and keeps the edit open.
            if (!why.isEmpty()) {
                Message m;
                m.title = column.heading;
                m.text = why;
                m.icon = MessageIcon::Exclamation;
                m_ctx.messages().show(m);
                return Outcome::Refused;
            }
        }
        const FormSaveResult saved = m_binding.save(m_request);
        if (saved.saved)
            return Outcome::Stored;
        // Another station's change (the buffer now holds its version) ends the edit.
        return saved.message == 7 ? Outcome::Dropped : Outcome::Refused;
    }

    void cancel() override
    {
        // Only a new row was stored when the edit began, so only an insert is undone; a changed
        // row was never written.
        if (m_request == Request::Insert)
            m_binding.cancel(Request::Insert);
        m_request = Request::None;
    }

private:
    /// The value \p text stands for, read through the column's picture.
    std::optional<FormValue> parse(const ListColumn &column, const QString &text,
                                   QString *why) const
    {
        // Without a readable picture the text is taken as it is; blank numbers and dates become an
        // empty Decimal and 0, not errors.
        const std::optional<Picture> picture = Picture::parse(column.picture);
        if (!picture)
            return FormValue(text);
        switch (picture->kind()) {
        case Picture::Kind::Number:
            if (text.trimmed().isEmpty())
                return FormValue(Decimal());
            if (std::optional<Decimal> d = picture->parseNumber(text, why))
                return FormValue(*d);
            return std::nullopt;
        case Picture::Kind::Date:
            if (text.trimmed().isEmpty())
                return FormValue(qint64(0));
            if (std::optional<qint32> d = picture->parseDate(text, why))
                return FormValue(qint64(*d));
            return std::nullopt;
        default:
            if (std::optional<QString> t = picture->parseText(text, why))
                return FormValue(*t);
            return std::nullopt;
        }
    }

    Context &m_ctx;
    FileManager &m_file;
    RecordView &m_view;
    BrowseList &m_list;
    RecordBinding m_binding;
    QList<int> m_columns;
    Request m_request = Request::None;
    ListPosition m_at;
    qint64 m_version = 0;
};

} // namespace

ChildList::ChildList(Context &ctx, FileId file, QWidget *slot, const ProcedureServices &services)
    : m_ctx(ctx)
    , m_file(file)
    , m_services(services)
    , m_view(ctx, file)
    , m_list(new BrowseList(m_view, ctx.messages(), slot))
{
    // The list is a child of slot and goes into slot's layout, so slot must have a layout.
    slot->layout()->addWidget(m_list);
    // The form's other panels give way rather than the lines' columns.
    m_list->showAllColumns(true);
    // Only a completed form means a line may have changed; a cancelled one raises nothing.
    connect(m_list, &BrowseList::formFinished, this, [this](Request, Response response) {
        if (response == Response::Completed)
            Q_EMIT linesChanged();
    });
}

ChildList::~ChildList()
{
    // The editor is detached while the list still exists, and the list is deleted here, before the
    // m_view member it reads through is destroyed.
    if (m_list)
        m_list->setRowEditor(nullptr, {});
    delete m_list;
}

void ChildList::setEditInPlace(const QList<int> &columns)
{
    m_editColumns = columns;
    // Replaces any earlier editor; the list only gets it through setCallsAllowed(true).
    m_rowEditor = std::make_unique<ChildRowEditor>(m_ctx, m_file, m_view, *m_list, columns);
}

ListColumn ChildList::fieldColumn(const QString &heading, QStringView field, int width,
                                  const QString &picture)
{
    return ::fieldColumn(m_view, m_file, heading, field, width, picture);
}

void ChildList::setCallsAllowed(bool allowed)
{
    m_list->setReadOnly(!allowed);
    // An in-place editor takes precedence over the form call.
    if (m_rowEditor) {
        m_list->setRowEditor(allowed ? m_rowEditor.get() : nullptr, m_editColumns);
        return;
    }
    if (!allowed) {
        m_list->setFormCall({});
        return;
    }
    m_list->setFormCall([this](Request request, std::function<void(Response)> done) {
        callForm(request, std::move(done));
    });
}

void ChildList::callForm(Request request, std::function<void(Response)> done)
{
    // With no form, or a refusal from the before-call step, the list is still answered, with
    // Cancelled.
    if (!m_makeForm || (m_beforeCall && !m_beforeCall(request))) {
        // The record the list reserved for an insert goes again with the call that was not made.
        if (request == Request::Insert)
            m_ctx.relations(m_file).cancelInsert();
        done(Response::Cancelled);
        return;
    }
    // The form reads its request from the chain, so the request is set before the form is made.
    m_ctx.request = request;
    RecordFormWindow *form = m_makeForm(m_ctx, m_services);
    connect(form, &FormWindow::finished, this,
            [done = std::move(done)](Response response) { done(response); });
    m_services.showWindow(form);
    form->start();
}

bool ChildList::visitRows(const std::function<void(const std::vector<ListValue> &row)> &visit)
{
    return m_view.scan([&](const ListRow &row) {
        visit(row.values);
        // Returning true keeps the scan going to the last record.
        return true;
    });
}

std::optional<Decimal>
ChildList::sum(int field, const std::function<bool(const std::vector<ListValue> &)> &counts)
{
    Decimal total;
    const bool read = visitRows([&](const std::vector<ListValue> &row) {
        if (counts && !counts(row))
            return;
        // The field index must lie within the row. Values that are not decimal are skipped, so
        // rows holding 2.50, blank and 1.25 give 3.75.
        if (const auto *d = std::get_if<Decimal>(&row[size_t(field)]))
            total = total + *d;
    });
    if (!read)
        return std::nullopt;
    return total;
}

ListColumn fieldColumn(RecordView &view, FileId file, const QString &heading, QStringView field,
                       int width, const QString &picture)
{
    const int index = view.addField(file, field);
    // An index below 0 means the file has no such field.
    Q_ASSERT(index >= 0);
    ListColumn column = ListColumn::make(heading, index, width, picture);
    column.indent = 2;
    return column;
}
