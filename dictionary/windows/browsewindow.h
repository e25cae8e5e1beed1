#pragma once

#include "filedecl.h"
#include "listcolumn.h"
#include "procedurechain.h"
#include "procedureservices.h"
#include "procedurewindow.h"
#include "recordview.h"

#include <QWidget>

#include <functional>
#include <memory>

class BrowseList;
class Context;
class ListFormatStore;
class QLineEdit;
class QPushButton;
class QTabWidget;
class RecordFormWindow;

/// A list procedure's window over a file: the list component reading a record view of the
/// primary file, in the context of its chain. A list started by the frame owns a chain of its
/// own; a list called by another procedure runs in its caller's chain and answers it through
/// finished(). The window opens the primary file with its related files when it opens and
/// closes them when it closes; the list's form is called on the same chain.
class BrowseWindow : public QWidget
{
    Q_OBJECT

public:
    /// Makes the form the list calls, in \p ctx, for the request the chain holds.
    using FormMaker =
        std::function<RecordFormWindow *(Context &ctx, const ProcedureServices &services)>;

    ~BrowseWindow() override;

    Context &context() const { return m_ctx; }
    RecordView &view() { return m_view; }
    BrowseList *list() const { return m_list; }
    ProcedureWindow &procedure() { return m_procedure; }
    const ProcedureServices &services() const { return m_services; }
    void setForm(FormMaker make) { m_makeForm = std::move(make); }

    /// Adds field \p field of the primary file as a row field and gives the column showing it
    /// under \p heading, \p width dialog units wide, through \p picture, left-aligned with the
    /// lists' indent of 2.
    ListColumn fieldColumn(const QString &heading, QStringView field, int width,
                           const QString &picture);
    /// Puts \p prompt and an entry named \p name on \p page (a sort tab's), the entry taking
    /// only what \p picture reads; returns the entry, for the tab's locator.
    static QLineEdit *addTabEntry(QWidget *page, const QString &prompt, const QString &name,
                                  const QString &picture);

    /// Names the highlighted record in the delete question "\p kind NUMBER for NAME" from the
    /// list's columns \p numberColumn and \p nameColumn ("invoice 1043 for Brontë"); a blank
    /// name leaves "for" out. Call after the columns are set.
    void nameRecords(const QString &kind, int numberColumn, int nameColumn);

    /// Adds a tab to the window's tab sheet (made above the list on first use) whose
    /// selection applies sort order \p order; returns the tab's page, where the window may put
    /// the order's locator entry. A new tab's order clears the header sort first.
    QWidget *addSortTab(const QString &title, int order);
    /// The tab sheet, or null when the window has no sort tabs.
    QTabWidget *sortTabs() const { return m_tabs; }
    /// The sort order of the selected tab; 1 without tabs.
    int tabSortOrder() const;
    /// Chooses the sort order the window applies when it opens and when its tab changes; by
    /// default the selected tab's.
    void setOrderChooser(std::function<int()> choose) { m_chooseOrder = std::move(choose); }

    /// Adds the relevance search below the list: the group "Fu&zzy Search Options" with its
    /// entry, "&Search" and "&Clear". The window's lists of kind \p kind share one mode flag:
    /// "&Search" with a non-blank text orders the list by sort order \p relevanceOrder (a
    /// relevance order) until "&Clear", meanwhile tab changes keep that order.
    void addRelevanceSearch(const QString &kind, int relevanceOrder);
    QLineEdit *searchEntry() const { return m_query; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *clearButton() const { return m_clear; }

    /// Takes the opening steps: the request from the chain (select shows "&Select"), the
    /// primary file opened with its relations, the placement, then the rows of the selected
    /// tab's sort order (the first sort order without tabs). False, after the file's message,
    /// when the file cannot be opened; the window then closes.
    bool open();

Q_SIGNALS:
    /// The list has answered: completed after a selection or when closed, cancelled when a
    /// list called to select was closed without one.
    void finished(Response response);

protected:
    /// A list started by the frame, owning \p chain.
    BrowseWindow(const QString &procedure, FileId primary, std::unique_ptr<Context> chain,
                 const ProcedureServices &services, QWidget *parent = nullptr);
    /// A list called on its caller's chain \p caller.
    BrowseWindow(const QString &procedure, FileId primary, Context &caller,
                 const ProcedureServices &services, QWidget *parent = nullptr);
    void closeEvent(QCloseEvent *event) override;

private:
    BrowseWindow(const QString &procedure, FileId primary, std::unique_ptr<Context> owned,
                 Context *caller, const ProcedureServices &services, QWidget *parent);
    void fitTabs();
    void callForm(Request request, std::function<void(Response)> done);
    void answered(Response response);
    int chosenOrder() const { return m_chooseOrder ? m_chooseOrder() : tabSortOrder(); }
    void searchPressed(bool search);

    std::unique_ptr<Context> m_ownedContext;
    Context &m_ctx;
    FileId m_primary;
    ProcedureServices m_services;
    ProcedureWindow m_procedure;
    RecordView m_view;
    BrowseList *m_list = nullptr;
    FormMaker m_makeForm;
    std::function<int()> m_chooseOrder;
    std::unique_ptr<ListFormatStore> m_formats;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_query = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_clear = nullptr;
    QString m_searchKind;
    int m_relevanceOrder = 0;
    QList<int> m_tabOrders;
    bool m_filesOpen = false;
    bool m_answered = false;
};
