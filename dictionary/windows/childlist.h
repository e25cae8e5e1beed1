#pragma once

#include "filedecl.h"
#include "listcolumn.h"
#include "recordview.h"

class BrowseList;
class Context;
class QWidget;

/// A list inside a form: the records of another file that belong to the form's record (an
/// account's invoices, an order's lines), read through a view of their own in the form's
/// context. The form that makes it owns it and loads its rows when it opens.
class ChildList final
{
public:
    /// A list of \p file's records shown in \p slot.
    ChildList(Context &ctx, FileId file, QWidget *slot);
    /// The list goes before the view it reads through.
    ~ChildList();
    ChildList(const ChildList &) = delete;
    ChildList &operator=(const ChildList &) = delete;

    RecordView &view() { return m_view; }
    BrowseList *list() const { return m_list; }

    /// Adds field \p field of the file as a row field and gives the column showing it, as
    /// BrowseWindow::fieldColumn() does.
    ListColumn fieldColumn(const QString &heading, QStringView field, int width,
                           const QString &picture);

private:
    FileId m_file;
    RecordView m_view;
    BrowseList *m_list = nullptr;
};

/// Adds field \p field of \p file to \p view and gives the column showing it under \p heading,
/// \p width dialog units wide, through \p picture, left-aligned with the lists' indent of 2.
ListColumn fieldColumn(RecordView &view, FileId file, const QString &heading, QStringView field,
                       int width, const QString &picture);
