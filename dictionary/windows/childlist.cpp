#include "childlist.h"

#include "browselist.h"
#include "context.h"

#include <QLayout>
#include <QWidget>

ChildList::ChildList(Context &ctx, FileId file, QWidget *slot)
    : m_file(file)
    , m_view(ctx, file)
    , m_list(new BrowseList(m_view, ctx.messages(), slot))
{
    slot->layout()->addWidget(m_list);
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

ListColumn fieldColumn(RecordView &view, FileId file, const QString &heading, QStringView field,
                       int width, const QString &picture)
{
    const int index = view.addField(file, field);
    Q_ASSERT(index >= 0);
    ListColumn column = ListColumn::make(heading, index, width, picture);
    column.indent = 2;
    return column;
}
