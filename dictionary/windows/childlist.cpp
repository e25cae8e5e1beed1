#include "childlist.h"

#include "browselist.h"
#include "context.h"
#include "recordformwindow.h"

#include <QLayout>
#include <QWidget>

ChildList::ChildList(Context &ctx, FileId file, QWidget *slot, const ProcedureServices &services)
    : m_ctx(ctx)
    , m_file(file)
    , m_services(services)
    , m_view(ctx, file)
    , m_list(new BrowseList(m_view, ctx.messages(), slot))
{
    slot->layout()->addWidget(m_list);
    connect(m_list, &BrowseList::formFinished, this, [this](Request, Response response) {
        if (response == Response::Completed)
            Q_EMIT linesChanged();
    });
}

ChildList::~ChildList()
{
    delete m_list;
}

ListColumn ChildList::fieldColumn(const QString &heading, QStringView field, int width,
                                  const QString &picture)
{
    return ::fieldColumn(m_view, m_file, heading, field, width, picture);
}

void ChildList::setCallsAllowed(bool allowed)
{
    m_list->setReadOnly(!allowed);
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
    if (!m_makeForm || (m_beforeCall && !m_beforeCall(request))) {
        done(Response::Cancelled);
        return;
    }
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
        return true;
    });
}

std::optional<Decimal> ChildList::sum(
    int field, const std::function<bool(const std::vector<ListValue> &)> &counts)
{
    Decimal total;
    const bool read = visitRows([&](const std::vector<ListValue> &row) {
        if (counts && !counts(row))
            return;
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
    Q_ASSERT(index >= 0);
    ListColumn column = ListColumn::make(heading, index, width, picture);
    column.indent = 2;
    return column;
}
