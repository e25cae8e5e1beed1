#pragma once

#include "filedecl.h"
#include "listcolumn.h"
#include "procedurechain.h"
#include "procedureservices.h"
#include "recordview.h"

#include <QObject>

#include <functional>
#include <memory>

class BrowseList;
class Context;
class RowEditor;
class QWidget;
class RecordFormWindow;

/// A list inside a form: the records of another file that belong to the form's record (an
/// account's invoices, an order's lines), read through a view of their own in the form's
/// context, with all its columns in view. The form that makes it owns it and loads its rows
/// when it opens. With a form of its own it adds, opens and deletes its records on the form's
/// chain, and tells after every change so that the form can work out what it keeps of them
/// (sums).
class ChildList final : public QObject
{
    Q_OBJECT

public:
    /// Makes the form the list calls, in \p ctx, for the request the chain holds.
    using FormMaker =
        std::function<RecordFormWindow *(Context &ctx, const ProcedureServices &services)>;

    /// A list of \p file's records shown in \p slot; forms it calls are shown through
    /// \p services.
    ChildList(Context &ctx, FileId file, QWidget *slot, const ProcedureServices &services = {});
    /// The list goes before the view it reads through.
    ~ChildList() override;

    RecordView &view() { return m_view; }
    BrowseList *list() const { return m_list; }

    /// Adds field \p field of the file as a row field and gives the column showing it, as
    /// BrowseWindow::fieldColumn() does.
    ListColumn fieldColumn(const QString &heading, QStringView field, int width,
                           const QString &picture);

    /// The form for the list's lines ("Add", "Open", "Delete", their keys and menu entries).
    void setForm(FormMaker make) { m_makeForm = std::move(make); }
    /// Edits the list's rows in the list itself, with an entry under each of the list's
    /// columns \p columns (each showing a field of the file), instead of calling a form. A new
    /// row is numbered and linked to the form's record (the list's range) and stored at once;
    /// completing a row stores it with the file's rules (a changed row only when no other
    /// station changed it since its edit began); Esc takes a new row out again.
    void setEditInPlace(const QList<int> &columns);
    bool hasForm() const { return bool(m_makeForm) || m_rowEditor != nullptr; }
    /// Called before the form is called for \p request; false calls nothing.
    void setBeforeCall(std::function<bool(Request)> step) { m_beforeCall = std::move(step); }
    /// Lets the list call its form, or not (a form shown for viewing changes no lines): the
    /// buttons are then off, and so are their keys and menu entries.
    void setCallsAllowed(bool allowed);

    /// Visits every record of the list (not only those shown) in the list's order, with its
    /// row fields; false after a read error that was shown.
    bool visitRows(const std::function<void(const std::vector<ListValue> &row)> &visit);
    /// The exact sum of decimal row field \p field over the rows \p counts accepts (all when
    /// none); nothing after a read error.
    std::optional<Decimal>
    sum(int field, const std::function<bool(const std::vector<ListValue> &)> &counts = {});

Q_SIGNALS:
    /// A line was added, changed or deleted.
    void linesChanged();

private:
    void callForm(Request request, std::function<void(Response)> done);

    Context &m_ctx;
    FileId m_file;
    ProcedureServices m_services;
    RecordView m_view;
    BrowseList *m_list = nullptr;
    FormMaker m_makeForm;
    std::function<bool(Request)> m_beforeCall;
    std::unique_ptr<RowEditor> m_rowEditor;
    QList<int> m_editColumns;
};

/// Adds field \p field of \p file to \p view and gives the column showing it under \p heading,
/// \p width dialog units wide, through \p picture, left-aligned with the lists' indent of 2.
ListColumn fieldColumn(RecordView &view, FileId file, const QString &heading, QStringView field,
                       int width, const QString &picture);
