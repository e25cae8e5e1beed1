#pragma once

#include "fuzzyquery.h"
#include "listcolumn.h"
#include "listlayout.h"
#include "listmodel.h"
#include "listsortorder.h"
#include "procedurechain.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ListFormatStore;
class ListHeaderView;
class ListItemDelegate;
class MessageSink;
class QAction;
class QLabel;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

/// The data side of rows edited in place in a list: a row is begun (a new one stored at once
/// with its number, or a stored one read for the change check), completed with the texts
/// typed under the edited columns, or given up.
class RowEditor
{
public:
    virtual ~RowEditor() = default;
    /// Starts editing: for insert a new record stored at once (numbered, linked) whose row the
    /// list then edits, for change the record at \p at. The row's position, or null (message
    /// shown) when it cannot be edited.
    virtual ListPosition begin(Request request, const ListPosition &at) = 0;
    enum class Outcome : quint8
    {
        Stored,  ///< the row is stored
        Refused, ///< a value or the store refused it (message shown): the row stays in edit
        Dropped, ///< the row cannot be stored as edited (another station changed it, message
                 ///< shown): the edit ends and the list shows the row as stored now
    };
    /// Stores the row with \p texts, one per edited column in column order.
    virtual Outcome complete(const QStringList &texts) = 0;
    /// Gives up the row: a new one is taken out again, a changed one stays as stored.
    virtual void cancel() = 0;
};

/// The list of a list window: the rows of a ListSource read page by page in the chosen sort
/// order, its columns, the buttons and keys that call the window's form for the highlighted
/// row, the delete question, select mode, locators, the column-header sort, the relevance order
/// of a fuzzy search and the named column layouts. A window states its columns, sort orders,
/// captions and form; everything else happens here.
class BrowseList final : public QWidget
{
    Q_OBJECT

public:
    enum class Action
    {
        Select,
        Insert,
        Change,
        Delete,
        Close,
        View, ///< a popup-menu entry only: the form for the highlighted row, read-only
    };
    static constexpr int ActionCount = 6;
    /// Calls the window's form with \p request for the record in the source's buffer; the form
    /// answers through \p done once, when its window closes.
    using FormCall = std::function<void(Request request, std::function<void(Response)> done)>;

    BrowseList(ListSource &source, MessageSink &messages, QWidget *parent = nullptr);
    ~BrowseList() override;

    ListModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    ListSource &source() const { return m_source; }

    void setColumns(const QList<ListColumn> &columns);
    /// Keeps the table at least as wide as its columns as declared, so that none of them hides
    /// behind a scroll bar however a layout shares the width around it (a list inside a form).
    void showAllColumns(bool on);
    /// Tiles \p image (a resource path such as ":/images/Light Tan BG.jpg") behind the rows;
    /// a plain light-tan tile when it cannot be loaded.
    void setWallpaper(const QString &image);
    static QPixmap lightTanTile();

    QPushButton *button(Action action) const;
    /// Sets the caption (and tip) of \p action's button and menu entry; each button carries
    /// the program's icon of its action.
    void setButton(Action action, const QString &caption, const QString &tip = {});
    /// Turns the column-header sort on (the default) or off.
    void setHeaderSortEnabled(bool on);
    /// Hides the button of \p action and turns off its key and menu entry.
    void setButtonHidden(Action action, bool hidden);
    /// Leaves \p action out of the popup menu while its button and key stay.
    void setMenuEntryHidden(Action action, bool hidden);
    /// A list that only shows its records: "Add", "Open" and "Delete" stay in place but are
    /// off, and so are their keys and menu entries.
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    /// True when the button, key and menu entry of \p action work (Select only in select mode,
    /// View only where the list has a form).
    bool isAvailable(Action action) const;
    /// The list's popup menu (insert, change, delete, select, "List Format Setup").
    QMenu *popupMenu() const { return m_menu; }

    void setFormCall(FormCall call);
    /// Edits rows in the list itself instead of calling a form: "Add" opens a new row, "Open"
    /// (Enter, double-click) the highlighted row, with an entry under each of \p columns
    /// (their pictures read the typed text); Enter or Tab out of the last entry completes the
    /// row through \p editor, Esc gives it up. Null turns it off.
    void setRowEditor(RowEditor *editor, const QList<int> &columns);
    bool isEditingRow() const { return !m_editors.isEmpty(); }
    /// The entries of the row in edit, in column order (empty when none is).
    const QList<QLineEdit *> &rowEditors() const { return m_editors; }
    /// Completes the row in edit, if any; false when it was refused and stays in edit.
    bool completeRowEdit();
    /// Gives up the row in edit, if any.
    void cancelRowEdit();
    /// The widget disabled while the form is open (the list's window); by default the list's
    /// top-level window, or the frame's child window that holds it.
    void setFormHost(QWidget *host) { m_formHost = host; }
    bool isFormOpen() const { return m_formOpen; }

    /// Select mode shows "&Select"; selecting loads the row into the source's buffer and
    /// answers Completed, closing without a selection answers Cancelled.
    /// Names a row in the delete question ("invoice 1043 for Brontë") from its fields; without
    /// it, or when it gives nothing, the question speaks of "the highlighted record".
    void setRecordName(std::function<QString(const std::vector<ListValue> &row)> name)
    {
        m_recordName = std::move(name);
    }
    void setSelectMode(bool on);
    bool selectMode() const { return m_selectMode; }
    /// The answer given, None while the list is open.
    Response response() const { return m_response; }

    /// Declares a sort order; returns its number, counting from 1.
    int addSortOrder(const ListSortOrder &order);
    int sortOrderCount() const { return int(m_orders.size()); }
    /// Applies sort order \p number: a number other than the last applied clears the header
    /// sort first. A new order, or \p reload, re-sorts and shows the first rows (a relevance
    /// order is scored again); the same order refreshes and keeps the highlighted row.
    void applySortOrder(int number, bool reload = false);
    int lastAppliedOrder() const { return m_applied; }
    /// The text the relevance order scores rows against.
    void setRelevanceQuery(const QString &query) { m_query = query; }
    QString relevanceQuery() const { return m_query; }
    /// True while a relevance order is being scored.
    bool isScanning() const { return m_scan != nullptr; }
    /// Rows scored per step of a relevance scan, between which the window stays responsive.
    void setScanSlice(int rows) { m_scanSlice = qMax(1, rows); }

    /// True while the rows are in a column-header order.
    bool hasHeaderSort() const { return m_headerColumn >= 0; }
    /// Orders by column \p column as a click on its heading does (ascending, then
    /// descending, then back to the last applied sort order).
    void clickHeading(int column);
    /// Drops the header sort and returns to the last applied sort order.
    void clearHeaderSort();

    /// The highlighted row's position; null when the list is empty.
    ListPosition currentPosition() const;
    int currentRow() const;
    /// Reloads the rows, keeping the highlighted row (or its neighbour when it is gone) at its
    /// place in the view.
    void refresh();
    /// Reloads the rows around \p at and highlights that row (or the next one).
    void highlight(const ListPosition &at);
    void toFirst();
    void toLast();
    /// Moves to the first row at or after \p text in the current order's first component.
    void locate(const QString &text);
    /// The search text of an incremental locator.
    QString incrementalText() const { return m_incremental; }
    /// The entry the list shows for an entry or incremental locator the window gave none for.
    QLineEdit *locatorEntry() const { return m_locatorEntry; }

    void insertRecord();
    void changeRecord();
    /// Calls the form with the request view for the highlighted row.
    void viewRecord();
    void deleteRecord();
    void selectRecord();
    /// Ends the list (the close button, or the window closing): answers Cancelled in select
    /// mode and Completed otherwise; nothing after the first answer.
    void closeList();

    /// Keeps named column layouts in \p store and offers "List Format Setup" in the menu.
    void setFormatStore(ListFormatStore *store);
    ListFormatStore *formatStore() const { return m_formats; }
    ListLayout layout() const;
    void applyLayout(const ListLayout &layout);
    /// Opens the "List Format Setup" window (not modal); returns it.
    QWidget *openFormatSetup();

Q_SIGNALS:
    /// The list has answered: after a selection, or when it was closed.
    void finished(Response response);
    /// The header sort changed: "+FIELD" or "-FIELD" of the new order, empty when cleared.
    void headerSortChanged(const QString &orderText);
    /// A relevance order is ready and shown from its best row.
    void relevanceReady();
    /// The form called by the list has answered.
    void formFinished(Request request, Response response);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    /// Closing the list as a window of its own ends it as closeList() does.
    void closeEvent(QCloseEvent *event) override;

private:
    struct Scan;

    void answer(Response response);
    void callForm(Request request);
    void editRow(Request request);
    void endRowEdit();
    QWidget *defaultFormHost();
    void formDone(Request request, Response response);
    void setCurrentRow(int row, bool keepOffset = false, int offset = 0);
    void keepWindowAround();
    void onRowsShifted(int rows);
    /// True for Esc in the list or one of its locator entries, while the list can be closed.
    bool isClosingKey(const QObject *watched, const QKeyEvent &key) const;
    void typed(const QString &text);
    void backspace();
    void entryAccepted(QLineEdit *entry);
    QLineEdit *locatorEntryFor(const ListSortOrder &order) const;
    void showLocatorEntry();
    void applyOrderToSource();
    void startScan();
    void scanStep();
    void finishScan();
    void stopScan();
    void rescore(const ListPosition &at);
    void updateActions();
    void setHeaderState(int column, bool descending);
    int visibleRows() const;

    std::function<QString(const std::vector<ListValue> &row)> m_recordName;
    ListSource &m_source;
    MessageSink &m_messages;
    ListModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    bool m_allColumnsShown = false;
    ListHeaderView *m_header = nullptr;
    ListItemDelegate *m_delegate = nullptr;
    QPushButton *m_buttons[ActionCount] = {};
    bool m_hidden[ActionCount] = {};
    bool m_menuHidden[ActionCount] = {};
    QAction *m_actions[ActionCount] = {};
    QMenu *m_menu = nullptr;
    QAction *m_formatAction = nullptr;
    QLineEdit *m_locatorEntry = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;

    FormCall m_formCall;
    RowEditor *m_rowEditor = nullptr;
    QList<int> m_editColumns;
    QList<QLineEdit *> m_editors;
    Request m_editRequest = Request::None;
    ListPosition m_editAt;
    QPointer<QWidget> m_formHost;
    bool m_formOpen = false;
    bool m_selectMode = false;
    bool m_readOnly = false;
    Response m_response = Response::None;

    std::vector<ListSortOrder> m_orders;
    int m_applied = 0;
    int m_headerColumn = -1;
    bool m_headerDescending = false;
    QString m_lastStep;
    QString m_incremental;
    QString m_query;
    FuzzyQuery m_scoring;
    std::unique_ptr<Scan> m_scan;
    QPointer<QWidget> m_disabledHost;
    int m_scanSlice = 2000;
    bool m_adjusting = false;
    bool m_adjustingBeforeReset = false;

    ListFormatStore *m_formats = nullptr;
};
