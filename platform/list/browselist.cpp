/*
 * Shows a ListSource's records in a table that reads them a page at a time and keeps its window of
 * rows around the rows on screen. A sort order is chosen by number or by clicking a heading, and
 * its locator turns typed keys or an entry's text into a row to highlight. A relevance order
 * instead scores every row in timer-driven slices and hands the model a kept order. Insert, change
 * and view go to a form callback that disables the list's window until it answers once, or to a
 * RowEditor that edits the row in place through entries laid over its cells. Once the list has
 * answered through finished, its record actions do nothing.
 */
#include "browselist.h"

#include "dialogunits.h"
#include "listformatdialog.h"
#include "listformatstore.h"
#include "listheaderview.h"
#include "listitemdelegate.h"
#include "listwatch.h"
#include "message.h"
#include "picturevalidator.h"
#include "programicons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// The table of a list, with its layout brought up to date on demand: rows put before the
/// window's first row must move the scroll position before the view lays itself out again.
class ListTableView final : public QTableView
{
public:
    using QTableView::QTableView;
    // Exposes the protected updateGeometries so the list can bring the scroll bar's range up to
    // the model's rows before it sets a scroll value that would otherwise be clamped.
    void syncGeometry() { updateGeometries(); }

    /// The width of the columns as declared that the table keeps at the least; 0 keeps none.
    void setColumnsWidth(int width)
    {
        // Only minimumSizeHint reads this; updateGeometry makes the surrounding layout ask for the
        // hint again.
        m_columnsWidth = width;
        updateGeometry();
    }

    // As wide as its columns with the scroll bar beside them, so that a window sized by its
    // controls (a form with its lines) opens showing every column.
    QSize sizeHint() const override
    {
        QSize hint = QTableView::sizeHint();
        // For example, 300 px of sections, a 1 px frame and a 16 px scroll bar give at least 318
        // px.
        const int columns = horizontalHeader()->length() + 2 * frameWidth() +
                            verticalScrollBar()->sizeHint().width();
        hint.setWidth(qMax(hint.width(), columns));
        return hint;
    }

    // A list that shows all its columns is never made narrower than them by a layout that
    // shares a form's width between its panels.
    QSize minimumSizeHint() const override
    {
        QSize least = QTableView::minimumSizeHint();
        // With 0, as showAllColumns(false) sets, the table's own minimum stands.
        if (m_columnsWidth > 0)
            least.setWidth(qMax(least.width(), m_columnsWidth + 2 * frameWidth() +
                                                   verticalScrollBar()->sizeHint().width()));
        return least;
    }

private:
    // The sum of the visible section sizes, set by BrowseList::showAllColumns.
    int m_columnsWidth = 0;
};

// The least width in pixels of a column showing numbers, dates or a layout through its
// picture: the picture's widest text with the cell's margins, so that a date or a phone is
// never cut short ("12/13/..."). Text columns keep their width and cut long text.
int leastWidth(const ListColumn &column, const QFontMetrics &fm, const DialogUnits &du)
{
    // A column whose picture gives no Picture, or a text one, gets 0 here, so its declared width
    // stands alone in setColumns.
    const std::optional<Picture> picture = Picture::parse(column.picture);
    if (!picture || picture->kind() == Picture::Kind::Text)
        return 0;
    // The margins the style draws around a cell's text, and the column's indent.
    const int margins = 2 * (fm.horizontalAdvance(u' ') + 2) + du.toPixelsX(column.indent);
    // The picture's width is measured as that many zeros; a width of 8 with 7 px zeros gives 56 +
    // 12 = 68 px.
    return fm.horizontalAdvance(QString(picture->width(), u'0')) + margins;
}

// Action enumerators index m_buttons, m_actions, m_hidden and m_menuHidden directly.
int indexOf(BrowseList::Action a)
{
    return int(a);
}

// Only trailing spaces go; leading spaces and other whitespace are kept.
QString trailingTrimmed(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// The value an entry locator looks for: a date read through the entry's picture as its day
// number ("3/15/24" is that day, not day 3), a number through its picture without its
// punctuation, other text as typed.
QString locatorValue(const QLineEdit *entry)
{
    // Text of nothing but spaces comes back empty here and is returned as it is below.
    const QString text = trailingTrimmed(entry->text());
    // An entry without a PictureValidator, or one of a text picture, passes its text on unchanged.
    const auto *validator = qobject_cast<const PictureValidator *>(entry->validator());
    if (!validator || text.trimmed().isEmpty())
        return text;
    const Picture &picture = validator->picture();
    switch (picture.kind()) {
    case Picture::Kind::Date:
        // The day number goes out as its decimal digits; a date the picture cannot read falls back
        // to the typed text.
        if (const std::optional<qint32> day = picture.parseDate(text))
            return QString::number(*day);
        return text;
    case Picture::Kind::Number:
        // Written with the picture's number of places; a number the picture cannot read falls back
        // to the typed text.
        if (const std::optional<Decimal> n = picture.parseNumber(text))
            return n->toString(picture.places());
        return text;
    default:
        return text;
    }
}

} // namespace

// The state of one relevance scan, alive only while m_scan holds it. Its timer drives scanStep,
// last is the position the next slice reads after, started stays false until the first read, and
// scored collects score and position in read order.
struct BrowseList::Scan
{
    QTimer timer;
    ListPosition last;
    bool started = false;
    std::vector<ListModel::ScoredPosition> scored;
};

BrowseList::BrowseList(ListSource &source, MessageSink &messages, QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_messages(messages)
{
    m_model = new ListModel(source, this);
    auto *view = new ListTableView(this);
    m_view = view;
    m_header = new ListHeaderView(m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    m_delegate = new ListItemDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per-item scrolling makes the scroll bar's value a row count, which setCurrentRow,
    // keepWindowAround and onRowsShifted all compute with.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    // A list is read by rows: Tab and Shift+Tab leave it for the next control (in a form, the
    // control after its lines) instead of walking its cells.
    m_view->setTabKeyNavigation(false);
    m_view->setSortingEnabled(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has this fixed height, so visibleRows can divide the viewport's height by it.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees the view's keys before QTableView does, so Home, End, Insert, Delete and
    // typed text act on the list and not on cells.
    m_view->installEventFilter(this);
    setFocusProxy(m_view);

    // Other stations' changes show while the list is open, unless a row is being typed into.
    new ListWatch(source, *this, [this] {
        if (!isEditingRow())
            refresh();
    });
    // Moving the current row and scrolling can both bring the shown rows near either end of the
    // window.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { keepWindowAround(); });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { keepWindowAround(); });
    connect(m_model, &ListModel::rowsShiftedAtStart, this, &BrowseList::onRowsShifted);
    // A reset clears the current row; the window is not to be grown from that passing state.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The state is saved and restored rather than cleared afterwards, so a reset inside
        // setCurrentRow, which has set m_adjusting already, leaves it set.
        m_adjustingBeforeReset = m_adjusting;
        m_adjusting = true;
    });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_adjusting = m_adjustingBeforeReset; });
    // A double click acts as Enter does: it selects in a picker, and otherwise changes.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_selectMode && isAvailable(Action::Select))
            selectRecord();
        else
            changeRecord();
    });
    m_view->setStatusTip(QStringLiteral("Browsing Records"));
    connect(m_header, &QHeaderView::sectionClicked, this, &BrowseList::clickHeading);

    // Indexed like the Action enumerators: the loop gives button i and menu action i the i-th
    // caption, icon and handler, so these arrays need ActionCount entries in that order.
    const QString captions[] = {QStringLiteral("&Select"), QStringLiteral("&Insert"),
                                QStringLiteral("&Change"), QStringLiteral("&Delete"),
                                QStringLiteral("Close"),   QStringLiteral("&View")};
    const QIcon icons[] = {ProgramIcons::select(), ProgramIcons::add(),   ProgramIcons::open(),
                           ProgramIcons::remove(), ProgramIcons::close(), ProgramIcons::open()};
    const std::function<void()> doers[] = {[this] { selectRecord(); }, [this] { insertRecord(); },
                                           [this] { changeRecord(); }, [this] { deleteRecord(); },
                                           [this] { closeList(); },    [this] { viewRecord(); }};
    m_menu = new QMenu(this);
    for (int i = 0; i < ActionCount; ++i) {
        m_buttons[i] = new QPushButton(icons[i], captions[i], this);
        // No button becomes the default button when it gets focus, so Enter stays with the list
        // and its entries.
        m_buttons[i]->setAutoDefault(false);
        connect(m_buttons[i], &QPushButton::clicked, this, doers[i]);
        m_actions[i] = new QAction(captions[i], this);
        connect(m_actions[i], &QAction::triggered, this, doers[i]);
    }
    // The context menu has every action but Close, then the format setup entry after a separator.
    m_menu->addAction(m_actions[indexOf(Action::Select)]);
    m_menu->addAction(m_actions[indexOf(Action::Insert)]);
    m_menu->addAction(m_actions[indexOf(Action::Change)]);
    m_menu->addAction(m_actions[indexOf(Action::Delete)]);
    m_menu->addAction(m_actions[indexOf(Action::View)]);
    m_menu->addSeparator();
    // Hidden until setFormatStore gives a store; updateActions shows it from then on.
    m_formatAction = m_menu->addAction(QStringLiteral("List Format Setup..."), this,
                                       [this] { openFormatSetup(); });
    m_formatAction->setVisible(false);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // popup() returns at once; the chosen entry's action runs from the event loop.
        m_menu->popup(m_view->viewport()->mapToGlobal(p));
    });

    // The locator entry shared by orders that have no entry of their own; showLocatorEntry decides
    // when it shows.
    m_locatorEntry = new QLineEdit(this);
    m_locatorEntry->setMaximumWidth(DialogUnits::forFont(font()).toPixelsX(100));
    m_locatorEntry->hide();
    m_locatorEntry->installEventFilter(this);
    // editingFinished comes on Return and on loss of focus; entryAccepted ignores it unless this
    // entry is the applied order's locator.
    connect(m_locatorEntry, &QLineEdit::editingFinished, this,
            [this] { entryAccepted(m_locatorEntry); });
    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(DialogUnits::forFont(font()).toPixelsX(80));
    m_progress->hide();
    m_status = new QLabel(this);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_locatorEntry);
    bottom->addWidget(m_progress);
    bottom->addWidget(m_status);
    bottom->addStretch(1);
    for (QPushButton *b : m_buttons)
        bottom->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);

    // An empty image name gives the tan tile.
    setWallpaper(QString());
    // Sets the buttons' and menu entries' first visibility and enabled state from the flags'
    // initial values.
    updateActions();
}

BrowseList::~BrowseList()
{
    // A form still open can no longer reach formDone once the list is gone, so the window it
    // disabled is enabled here.
    stopScan();
    if (m_disabledHost)
        m_disabledHost->setEnabled(true);
}

void BrowseList::setColumns(const QList<ListColumn> &columns)
{
    // Model, header and delegate take the same columns so that section i, model column i and the
    // delegate's column i agree.
    m_model->setColumns(columns);
    m_header->setColumns(columns);
    m_delegate->setColumns(columns);
    const DialogUnits du = DialogUnits::forFont(m_view->font());
    const QFontMetrics fm(m_view->font());
    for (int i = 0; i < columns.size(); ++i) {
        // The section gets the larger of the declared width in pixels and leastWidth; 40 dialog
        // units worth 60 px against a least width of 68 px give 68 px.
        m_header->resizeSection(
            i, qMax(du.toPixelsX(columns[i].width), leastWidth(columns[i], fm, du)));
        m_header->setSectionResizeMode(i, columns[i].resizable ? QHeaderView::Interactive
                                                               : QHeaderView::Fixed);
    }
    // Recomputes the width the table keeps from the sections as just sized.
    showAllColumns(m_allColumnsShown);
    // The layout around the list asks again for the width the columns now need.
    m_view->updateGeometry();
}

void BrowseList::showAllColumns(bool on)
{
    // Remembered so that setColumns can recompute the width after new columns.
    m_allColumnsShown = on;
    int width = 0;
    if (on) {
        // Hidden sections add nothing; with on false the width stays 0 and the table keeps no
        // least width.
        for (int i = 0; i < m_header->count(); ++i)
            if (!m_header->isSectionHidden(i))
                width += m_header->sectionSize(i);
    }
    static_cast<ListTableView *>(m_view)->setColumnsWidth(width);
}

QPixmap BrowseList::lightTanTile()
{
    QPixmap tile(64, 64);
    tile.fill(QColor(240, 230, 208));
    return tile;
}

void BrowseList::setWallpaper(const QString &image)
{
    // An image that fails to load also falls back to the tan tile.
    QPixmap tile;
    if (!image.isEmpty())
        tile.load(image);
    if (tile.isNull())
        tile = lightTanTile();
    QPalette pal = m_view->palette();
    // The Base brush is painted behind the cells, so the tile shows as the list's background.
    pal.setBrush(QPalette::Base, QBrush(tile));
    m_view->setPalette(pal);
}

QPushButton *BrowseList::button(Action action) const
{
    return m_buttons[indexOf(action)];
}

void BrowseList::setButton(Action action, const QString &caption, const QString &tip)
{
    QPushButton *b = m_buttons[indexOf(action)];
    b->setText(caption);
    b->setToolTip(tip);
    b->setStatusTip(tip);
    // Close has no menu entry, so only its button takes the caption.
    if (action != Action::Close)
        m_actions[indexOf(action)]->setText(caption);
}

void BrowseList::setHeaderSortEnabled(bool on)
{
    // Turning clicks off also drops an active heading sort, returning the list to its applied
    // order.
    if (!on)
        clearHeaderSort();
    m_header->setSectionsClickable(on);
}

void BrowseList::setButtonHidden(Action action, bool hidden)
{
    m_hidden[indexOf(action)] = hidden;
    updateActions();
}

void BrowseList::setMenuEntryHidden(Action action, bool hidden)
{
    m_menuHidden[indexOf(action)] = hidden;
    updateActions();
}

bool BrowseList::isAvailable(Action action) const
{
    // View needs a form call and no row editor; Select needs select mode as well; a hidden
    // button's action is unavailable in both button and menu.
    if (action == Action::View && (!m_formCall || m_rowEditor))
        return false;
    return !m_hidden[indexOf(action)] && (action != Action::Select || m_selectMode);
}

void BrowseList::setReadOnly(bool on)
{
    m_readOnly = on;
    updateActions();
}

void BrowseList::setFormCall(FormCall call)
{
    m_formCall = std::move(call);
    updateActions();
}

void BrowseList::updateActions()
{
    for (int i = 0; i < ActionCount; ++i) {
        const bool on = isAvailable(Action(i));
        // View never gets a button, only a menu entry.
        m_buttons[i]->setVisible(on && Action(i) != Action::View);
        const bool changes = Action(i) == Action::Insert || Action(i) == Action::Change ||
                             Action(i) == Action::Delete;
        // Read-only disables insert, change and delete rather than hiding them.
        m_buttons[i]->setEnabled(!(changes && m_readOnly));
        m_actions[i]->setEnabled(!(changes && m_readOnly));
        m_actions[i]->setVisible(on && !m_menuHidden[i]);
    }
    m_formatAction->setVisible(m_formats != nullptr);
}

void BrowseList::setSelectMode(bool on)
{
    m_selectMode = on;
    updateActions();
}

// The return is the order's 1-based number, the one applySortOrder takes.
int BrowseList::addSortOrder(const ListSortOrder &order)
{
    m_orders.push_back(order);
    if (QLineEdit *entry = order.entry) {
        // An entry shared by several orders is connected and filtered once, checked against every
        // order before the new one.
        const bool known =
            std::any_of(m_orders.begin(), m_orders.end() - 1,
                        [entry](const ListSortOrder &o) { return o.entry == entry; });
        if (!known) {
            connect(entry, &QLineEdit::editingFinished, this,
                    [this, entry] { entryAccepted(entry); });
            entry->installEventFilter(this);
        }
    }
    return int(m_orders.size());
}

void BrowseList::applySortOrder(int number, bool reload)
{
    // Numbers outside 1 to the number of orders are ignored.
    if (number < 1 || number > int(m_orders.size()))
        return;
    const bool changed = number != m_applied;
    // A heading sort yields to a different order or a reload; asking again for the applied order
    // without reload only refreshes and keeps a heading sort in place.
    if ((changed || reload) && hasHeaderSort()) {
        setHeaderState(-1, false);
        Q_EMIT headerSortChanged(QString());
    }
    if (!changed && !reload) {
        refresh();
        return;
    }
    m_applied = number;
    // Locator state belongs to the order it was typed for.
    m_lastStep.clear();
    m_incremental.clear();
    showLocatorEntry();
    applyOrderToSource();
}

void BrowseList::applyOrderToSource()
{
    // m_applied is 1-based; callers have checked it is at least 1.
    const ListSortOrder &order = m_orders[size_t(m_applied - 1)];
    // A relevance order sets no order on the source: the scan builds a kept order in the model
    // instead.
    if (order.relevance) {
        startScan();
        return;
    }
    stopScan();
    // Without the kept order the model reads rows in the source's order again.
    m_model->clearKeptOrder();
    m_source.setOrder(order.order);
    toFirst();
}

QLineEdit *BrowseList::locatorEntryFor(const ListSortOrder &order) const
{
    return order.entry ? order.entry : m_locatorEntry;
}

void BrowseList::showLocatorEntry()
{
    const ListSortOrder *order = m_applied > 0 ? &m_orders[size_t(m_applied - 1)] : nullptr;
    // Only entry and incremental locators use an entry.
    const bool entryLocator = order && (order->locator == ListSortOrder::Locator::Entry ||
                                        order->locator == ListSortOrder::Locator::Incremental);
    m_locatorEntry->clear();
    // The shared entry shows only for an entry locator whose order has no entry of its own and
    // asks for it to be shown; it is cleared in every case.
    m_locatorEntry->setVisible(entryLocator && !order->entry && order->entryShown);
    // An order's own entry is cleared only for an incremental locator, whose typed text restarts
    // from empty.
    if (entryLocator && order->entry && order->locator == ListSortOrder::Locator::Incremental)
        order->entry->clear();
}

void BrowseList::setHeaderState(int column, bool descending)
{
    // A column of -1 means no heading sort.
    m_headerColumn = column;
    m_headerDescending = descending;
    if (column < 0) {
        m_header->setSortIndicatorShown(false);
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        m_header->setSortIndicatorShown(true);
        m_header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

void BrowseList::clickHeading(int column)
{
    const QList<ListColumn> &columns = m_model->columns();
    // Clicks outside the columns and on computed columns sort nothing.
    if (column < 0 || column >= columns.size() || columns[column].compute)
        return;
    // Clicks on one heading cycle: first ascending, second descending, third back to the applied
    // order.
    if (column == m_headerColumn && m_headerDescending) {
        clearHeaderSort();
        return;
    }
    // Descending only when this column was sorted ascending already, the descending case having
    // returned above.
    const bool descending = column == m_headerColumn;
    setHeaderState(column, descending);
    stopScan();
    m_model->clearKeptOrder();
    const int field = columns[column].field;
    m_source.setOrder(ListOrder::byFields({{field, descending}}));
    m_lastStep.clear();
    m_incremental.clear();
    toFirst();
    const QStringList names = m_source.fieldNames();
    // The signal carries "+" or "-" and the field's name, the field's number when the source has
    // no name for it, or an empty string when a heading sort ends.
    const QString name = field >= 0 && field < names.size() ? names[field] : QString::number(field);
    Q_EMIT headerSortChanged((descending ? QStringLiteral("-") : QStringLiteral("+")) + name);
}

void BrowseList::clearHeaderSort()
{
    if (!hasHeaderSort())
        return;
    setHeaderState(-1, false);
    Q_EMIT headerSortChanged(QString());
    // Back to the applied sort order when there is one, otherwise to storage order.
    if (m_applied > 0) {
        m_lastStep.clear();
        m_incremental.clear();
        applyOrderToSource();
    } else {
        m_source.setOrder(ListOrder::storage());
        toFirst();
    }
}

int BrowseList::visibleRows() const
{
    const int h = m_view->verticalHeader()->defaultSectionSize();
    // At least 1: a 400 px viewport with 20 px rows shows 20, and a viewport shorter than a row
    // still counts 1.
    return std::max(1, m_view->viewport()->height() / std::max(1, h));
}

void BrowseList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A page must cover the view twice over so that the window always reaches past it.
    const int needed = 2 * visibleRows() + 2;
    if (m_model->pageSize() < needed)
        m_model->setPageSize(needed);
    keepWindowAround();
}

int BrowseList::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

ListPosition BrowseList::currentPosition() const
{
    const int r = currentRow();
    // A null position when there is no current row or it lies beyond the model's rows.
    return r >= 0 && r < m_model->rowCount() ? m_model->row(r).position : ListPosition{};
}

void BrowseList::setCurrentRow(int row, bool keepOffset, int offset)
{
    auto *view = static_cast<ListTableView *>(m_view);
    // Set while the selection and scroll bar change, so their signals do not run keepWindowAround
    // midway; it runs once at the end instead.
    m_adjusting = true;
    // A row outside the model clears the selection, so -1 means no current row.
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->selectionModel()->clear();
        m_adjusting = false;
        return;
    }
    // The current column is kept, clamped to the model's last column.
    const int column = std::max(0, m_view->currentIndex().column());
    const QModelIndex index = m_model->index(row, std::min(column, m_model->columnCount() - 1));
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    // The scroll bar must know the rows before its value is set, or the value is clamped to the
    // old range.
    view->syncGeometry();
    // With keepOffset the row keeps its distance from the top: row 30 with offset 5 scrolls to 25;
    // a row above the offset scrolls to 0.
    if (keepOffset)
        m_view->verticalScrollBar()->setValue(std::max(0, row - offset));
    else
        m_view->scrollTo(index, QAbstractItemView::EnsureVisible);
    m_adjusting = false;
    keepWindowAround();
}

void BrowseList::keepWindowAround()
{
    // The row in edit keeps its place: no page is read or dropped under its entries.
    if (m_adjusting || m_model->rowCount() == 0 || isEditingRow())
        return;
    m_adjusting = true;
    const int visible = visibleRows();
    QScrollBar *bar = m_view->verticalScrollBar();
    // The rows shown decide, not the highlighted row: the scroll bar may have left that
    // behind, and keys move the view along with it.
    auto nearEnd = [&] { return bar->value() + 2 * visible >= m_model->rowCount(); };
    auto nearStart = [&] { return bar->value() < visible; };
    // A highlighted row dropped with its page becomes another current row, which the view
    // would scroll to; the scroll position is kept here instead.
    const bool autoScroll = m_view->hasAutoScroll();
    m_view->setAutoScroll(false);
    if (!m_model->atEnd() && nearEnd())
        m_model->fetchForward();
    if (!m_model->atStart() && nearStart())
        m_model->fetchBackward();
    m_view->setAutoScroll(autoScroll);
    m_adjusting = false;
}

void BrowseList::onRowsShifted(int rows)
{
    // Keep showing the same rows: the scroll position counts rows from the window's start.
    QScrollBar *bar = m_view->verticalScrollBar();
    // Rows put before the window push the same rows further down; a count that would go below 0 is
    // clamped at 0. Value 3 with 40 rows put before goes to 43.
    const int target = std::max(0, bar->value() + rows);
    // Restored rather than cleared, since this runs while keepWindowAround is fetching and has set
    // m_adjusting.
    const bool was = m_adjusting;
    m_adjusting = true;
    // The maximum is raised first so the value is not clamped; after syncGeometry recomputes the
    // range the value is set again.
    bar->setMaximum(std::max(bar->maximum(), target));
    bar->setValue(target);
    static_cast<ListTableView *>(m_view)->syncGeometry();
    bar->setValue(target);
    m_adjusting = was;
}

void BrowseList::refresh()
{
    // Keeps the current record at its distance from the top after rereading; with no current
    // record the list goes to its first row.
    const ListPosition at = currentPosition();
    if (at.isNull()) {
        toFirst();
        return;
    }
    const int offset = currentRow() - m_view->verticalScrollBar()->value();
    // If locate gives a row outside the model, setCurrentRow clears the selection.
    setCurrentRow(m_model->locate(at), true, offset);
}

void BrowseList::highlight(const ListPosition &at)
{
    if (at.isNull()) {
        refresh();
        return;
    }
    // Unlike refresh, the row is only scrolled into view, with no kept offset.
    setCurrentRow(m_model->locate(at));
}

void BrowseList::toFirst()
{
    m_model->toFirst();
    // An empty list gets -1, which clears the selection.
    setCurrentRow(m_model->rowCount() > 0 ? 0 : -1);
}

void BrowseList::toLast()
{
    m_model->toLast();
    setCurrentRow(m_model->rowCount() - 1);
}

void BrowseList::locate(const QString &text)
{
    // A locator that finds nothing leaves the current row as it is.
    const ListPosition at = m_source.locate(text);
    if (!at.isNull())
        highlight(at);
}

// Three stages in order: keys in the row editor's entries, then Esc that closes, then the table's
// own keys. Row editing comes first so that Esc cancels the edit instead of closing the list.
bool BrowseList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isEditingRow() &&
        m_editors.contains(qobject_cast<QLineEdit *>(watched))) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            cancelRowEdit();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            completeRowEdit();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Tab out of the last entry completes the row; between entries it moves on.
            const int at = int(m_editors.indexOf(qobject_cast<QLineEdit *>(watched)));
            // Shift+Tab arrives as Backtab, with Shift held; both count as going back.
            const bool back =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (!back && at == m_editors.size() - 1) {
                completeRowEdit();
            } else {
                QLineEdit *next =
                    m_editors[qBound(0, at + (back ? -1 : 1), int(m_editors.size()) - 1)];
                next->setFocus(Qt::TabFocusReason);
                next->selectAll();
            }
            return true;
        }
        default:
            // Other keys reach the entry for typing.
            return false;
        }
    }
    if (event->type() == QEvent::KeyPress &&
        isClosingKey(watched, *static_cast<QKeyEvent *>(event))) {
        // Esc leaves a list as "Close" does; in a picker it chooses nothing.
        closeList();
        return true;
    }
    if (watched != m_view || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad modifier is dropped so that keypad Enter, Insert and Delete count as plain keys.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Insert:
        // Insert with modifiers is swallowed without inserting.
        if (mods == Qt::NoModifier)
            insertRecord();
        return true;
    case Qt::Key_Delete:
        if (mods == Qt::NoModifier)
            deleteRecord();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter is no key of a list; lists without insert and delete ignore it too.
        if (mods & Qt::ControlModifier)
            return true;
        if (m_selectMode && isAvailable(Action::Select))
            selectRecord();
        else
            changeRecord();
        return true;
    case Qt::Key_Home:
        toFirst();
        return true;
    case Qt::Key_End:
        toLast();
        return true;
    case Qt::Key_Backspace:
        backspace();
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        // The keys still reach the view; the window check also runs again when the current row
        // changes.
        keepWindowAround();
        return false;
    default:
        break;
    }
    const QString text = key->text();
    // Printable text with no Ctrl, Alt or Meta, Shift allowed, goes to the locator.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        typed(text);
        return true;
    }
    return false;
}

bool BrowseList::isClosingKey(const QObject *watched, const QKeyEvent &key) const
{
    // Only a plain Esc, keypad modifier aside, closes.
    if (key.key() != Qt::Key_Escape || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A list inside a form has no Close of its own: there Esc is the form's.
    if (!m_selectMode && !isAvailable(Action::Close))
        return false;
    // Only the table and the locator entries close; other controls keep their Esc.
    if (watched == m_view || watched == m_locatorEntry)
        return true;
    return std::any_of(m_orders.begin(), m_orders.end(),
                       [watched](const ListSortOrder &o) { return o.entry == watched; });
}

void BrowseList::typed(const QString &text)
{
    // With no order applied typing finds nothing.
    if (m_applied < 1)
        return;
    const ListSortOrder &order = m_orders[size_t(m_applied - 1)];
    switch (order.locator) {
    case ListSortOrder::Locator::None:
        return;
    case ListSortOrder::Locator::Step:
        // Step locator: the same character again, in any case, does not locate again, so typing
        // "a" twice stays on the first match. The character is remembered until the order changes.
        if (text.compare(m_lastStep, Qt::CaseInsensitive) == 0)
            return;
        m_lastStep = text;
        locate(text);
        return;
    case ListSortOrder::Locator::Entry: {
        QLineEdit *entry = locatorEntryFor(order);
        // The first character starts the entry and moves focus there; the search happens when
        // editing finishes.
        entry->setText(text);
        entry->setFocus();
        return;
    }
    case ListSortOrder::Locator::Incremental:
        // Incremental locator: the characters add up, "s" then "m" locating "sm", and the entry
        // shows what has been typed.
        m_incremental += text;
        locatorEntryFor(order)->setText(m_incremental);
        locate(m_incremental);
        return;
    }
}

void BrowseList::backspace()
{
    // Backspace only shortens incremental text; with nothing typed it does nothing.
    if (m_applied < 1 || m_incremental.isEmpty())
        return;
    const ListSortOrder &order = m_orders[size_t(m_applied - 1)];
    if (order.locator != ListSortOrder::Locator::Incremental)
        return;
    // "smi" becomes "sm" and is located again; the last character removed locates the empty text.
    m_incremental.chop(1);
    locatorEntryFor(order)->setText(m_incremental);
    locate(m_incremental);
}

void BrowseList::entryAccepted(QLineEdit *entry)
{
    if (m_applied < 1)
        return;
    const ListSortOrder &order = m_orders[size_t(m_applied - 1)];
    // An entry that is not the applied order's locator, such as one shared with an order not
    // applied, is ignored.
    if (locatorEntryFor(order) != entry)
        return;
    if (order.locator == ListSortOrder::Locator::Incremental) {
        // The entry's text replaces the typed text, since it may have been edited in the entry
        // itself.
        m_incremental = entry->text();
        locate(m_incremental);
    } else if (order.locator == ListSortOrder::Locator::Entry) {
        // An entry locator searches with the value read through the entry's picture.
        locate(locatorValue(entry));
    } else {
        return;
    }
    // Focus returns to the table only after Return in the entry, not when editingFinished came
    // from focus leaving it.
    if (entry->hasFocus())
        m_view->setFocus();
}

void BrowseList::callForm(Request request)
{
    // With a row editor every request is edited in place, not in a form.
    if (m_rowEditor) {
        editRow(request);
        return;
    }
    // One form at a time, only with a form call, and none once the list has answered.
    if (m_formOpen || !m_formCall || m_response != Response::None)
        return;
    if (request == Request::Insert) {
        // Insert needs the source to prepare a new record first; a failure opens no form.
        if (!m_source.prime())
            return;
    } else {
        const ListPosition at = currentPosition();
        if (at.isNull())
            return;
        // A record that cannot be loaded opens no form, and the list is read again around it.
        if (!m_source.load(at)) {
            refresh();
            return;
        }
    }
    m_formOpen = true;
    // The form is modal to this list's chain only: other lists stay usable.
    m_disabledHost = m_formHost ? m_formHost.data() : defaultFormHost();
    m_disabledHost->setEnabled(false);
    // The callback may be called more than once; only the first answer counts. The QPointer makes
    // an answer after the list is gone do nothing.
    auto answered = std::make_shared<bool>(false);
    QPointer<BrowseList> self(this);
    m_formCall(request, [self, answered, request](Response response) {
        if (*answered)
            return;
        *answered = true;
        if (self)
            self->formDone(request, response);
    });
}

QWidget *BrowseList::defaultFormHost()
{
    // The list's own window: a top-level window, or the child window of a frame that holds it
    // (never the frame, whose other windows belong to other chains).
    QWidget *w = this;
    // Walks up to the first window, stopping at a QMdiSubWindow if one holds the list on the way.
    while (!w->isWindow() && w->parentWidget()) {
        if (w->parentWidget()->inherits("QMdiSubWindow"))
            return w->parentWidget();
        w = w->parentWidget();
    }
    return w;
}

void BrowseList::closeEvent(QCloseEvent *event)
{
    // closeList does nothing while a form is open or after an answer.
    closeList();
    QWidget::closeEvent(event);
}

void BrowseList::formDone(Request request, Response response)
{
    // The host's pointer is cleared so that the destructor does not enable it again.
    m_formOpen = false;
    if (m_disabledHost)
        m_disabledHost->setEnabled(true);
    m_disabledHost.clear();
    if (response == Response::Completed) {
        const ListPosition at = m_source.currentPosition();
        // In a relevance order the stored record takes its place by its new score before it is
        // highlighted.
        rescore(at);
        if (at.isNull())
            refresh();
        else
            highlight(at);
    } else {
        refresh();
    }
    m_view->setFocus();
    Q_EMIT formFinished(request, response);
}

void BrowseList::insertRecord()
{
    // Both conditions are checked here as well as in callForm's callers' buttons, since keys and
    // menu entries reach these directly.
    if (isAvailable(Action::Insert) && !m_readOnly)
        callForm(Request::Insert);
}

void BrowseList::changeRecord()
{
    if (isAvailable(Action::Change) && !m_readOnly)
        callForm(Request::Change);
}

void BrowseList::viewRecord()
{
    if (isAvailable(Action::View))
        callForm(Request::View);
}

void BrowseList::deleteRecord()
{
    // No delete while a form is open, after an answer, or while a row is edited.
    if (!isAvailable(Action::Delete) || m_readOnly || m_formOpen || m_response != Response::None ||
        isEditingRow())
        return;
    const ListPosition at = currentPosition();
    if (at.isNull())
        return;
    Message question;
    question.number = 11;
    question.title = QStringLiteral("Confirm Delete");
    // The record's name comes from m_recordName over the current row's values; without one, or
    // with a blank name, the question asks about the highlighted record.
    const QString name = m_recordName && currentRow() >= 0
                             ? m_recordName(m_model->row(currentRow()).values).trimmed()
                             : QString();
    question.text = name.isEmpty()
                        ? QStringLiteral("Are you sure you want to delete the highlighted record?")
                        : QStringLiteral("Delete %1?").arg(name);
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::YesNo;
    // Enter pressed out of habit keeps the record.
    question.defaultButton = MessageAnswer::No;
    if (m_messages.answer(question) != MessageAnswer::Yes)
        return;
    // Taken before the delete so the neighbour appears where the deleted row stood.
    const int offset = currentRow() - m_view->verticalScrollBar()->value();
    const bool removed = m_source.remove(at);
    // Only a record actually removed leaves the kept order.
    if (removed)
        m_model->removeFromKeptOrder(at);
    // Reading on from the deleted row's place highlights its neighbour.
    setCurrentRow(m_model->locate(at), true, offset);
    // Delete is reported through formFinished like a form's answer: Completed when removed,
    // Cancelled otherwise.
    Q_EMIT formFinished(Request::Delete, removed ? Response::Completed : Response::Cancelled);
}

void BrowseList::setRowEditor(RowEditor *editor, const QList<int> &columns)
{
    // Switching editors cancels any row already in edit.
    cancelRowEdit();
    m_rowEditor = editor;
    m_editColumns = columns;
    updateActions();
}

void BrowseList::editRow(Request request)
{
    if (isEditingRow() || m_response != Response::None)
        return;
    const ListPosition from = request == Request::Insert ? ListPosition() : currentPosition();
    if (request != Request::Insert && from.isNull())
        return;
    // The editor returns the position to edit; a null position means it refused, and the list is
    // read again.
    const ListPosition at = m_rowEditor->begin(request, from);
    if (at.isNull()) {
        refresh();
        return;
    }
    // A new row is stored already: it is read in with the others and edited where it stands.
    if (request == Request::Insert)
        highlight(at);
    const int row = m_model->rowOf(at);
    // A row not among the model's rows cannot carry entries, so the edit is cancelled.
    if (row < 0) {
        m_rowEditor->cancel();
        refresh();
        return;
    }
    m_editRequest = request;
    m_editAt = at;
    m_view->scrollTo(m_model->index(row, 0));
    for (const int column : std::as_const(m_editColumns)) {
        auto *entry = new QLineEdit(m_view);
        entry->setFrame(false);
        // White over the list's wallpaper, so the row in edit stands out from the others.
        QPalette plain = entry->palette();
        plain.setColor(QPalette::Base, Qt::white);
        entry->setPalette(plain);
        entry->setAutoFillBackground(true);
        const ListColumn &c = m_model->columns()[column];
        // The entry checks its typing with the column's picture and aligns as the picture does.
        if (std::optional<Picture> picture = Picture::parse(c.picture)) {
            entry->setValidator(new PictureValidator(*picture, entry));
            entry->setAlignment(picture->alignment());
        }
        // Blank for a new row; a stored one shows what its column shows.
        if (request != Request::Insert)
            entry->setText(m_model->data(m_model->index(row, column)).toString().trimmed());
        // The filter gives these entries Enter, Esc and Tab handling.
        entry->installEventFilter(this);
        m_view->setIndexWidget(m_model->index(row, column), entry);
        m_editors.append(entry);
    }
    // Tab order follows m_editColumns, matching the Tab handling in eventFilter.
    for (int i = 1; i < m_editors.size(); ++i)
        setTabOrder(m_editors[i - 1], m_editors[i]);
    if (!m_editors.isEmpty()) {
        m_editors.first()->setFocus();
        m_editors.first()->selectAll();
    }
    updateActions();
}

bool BrowseList::completeRowEdit()
{
    if (!isEditingRow())
        return true;
    // The texts go to the editor in m_editColumns order.
    QStringList texts;
    for (QLineEdit *entry : std::as_const(m_editors))
        texts.append(entry->text());
    const RowEditor::Outcome outcome = m_rowEditor->complete(texts);
    // A refused row stays in edit with focus on its first entry.
    if (outcome == RowEditor::Outcome::Refused) {
        if (!m_editors.isEmpty())
            m_editors.first()->setFocus();
        return false;
    }
    // A dropped row ends as a cancelled edit.
    if (outcome == RowEditor::Outcome::Dropped) {
        const Request request = m_editRequest;
        endRowEdit();
        refresh();
        m_view->setFocus();
        Q_EMIT formFinished(request, Response::Cancelled);
        return false;
    }
    // Copied before endRowEdit clears them.
    const Request request = m_editRequest;
    const ListPosition at = m_editAt;
    endRowEdit();
    highlight(at);
    m_view->setFocus();
    Q_EMIT formFinished(request, Response::Completed);
    return true;
}

void BrowseList::cancelRowEdit()
{
    if (!isEditingRow())
        return;
    const Request request = m_editRequest;
    m_rowEditor->cancel();
    endRowEdit();
    refresh();
    m_view->setFocus();
    Q_EMIT formFinished(request, Response::Cancelled);
}

void BrowseList::endRowEdit()
{
    // The entries are deleted later because this can run from within one of their own key events.
    const QList<QLineEdit *> editors = std::exchange(m_editors, {});
    for (QLineEdit *entry : editors) {
        entry->removeEventFilter(this);
        entry->hide();
        entry->deleteLater();
    }
    // The row is found before m_editAt is reset below.
    const int row = m_model->rowOf(m_editAt);
    if (row >= 0) {
        for (const int column : std::as_const(m_editColumns))
            m_view->setIndexWidget(m_model->index(row, column), nullptr);
    }
    m_editRequest = Request::None;
    m_editAt = {};
    updateActions();
}

void BrowseList::selectRecord()
{
    if (!isAvailable(Action::Select) || m_formOpen || m_response != Response::None)
        return;
    const ListPosition at = currentPosition();
    // Selecting loads the record into the source before answering, so the caller reads it from
    // there.
    if (at.isNull() || !m_source.load(at))
        return;
    answer(Response::Completed);
}

void BrowseList::closeList()
{
    if (m_response != Response::None || m_formOpen)
        return;
    stopScan();
    // Closing a picker chooses nothing, so it answers Cancelled; a plain list answers Completed.
    answer(m_selectMode ? Response::Cancelled : Response::Completed);
}

void BrowseList::answer(Response response)
{
    // Set before the signal: from then on every record action and closeList do nothing.
    m_response = response;
    Q_EMIT finished(response);
}

void BrowseList::startScan()
{
    stopScan();
    // The query is taken once, so rows scored later in the scan use the same query.
    m_scoring = FuzzyQuery(m_query);
    m_scan = std::make_unique<Scan>();
    const qint64 total = m_source.countHint();
    // An unknown count gives the range 0 to 0, which QProgressBar shows as busy.
    m_progress->setRange(0, total > 0 ? int(std::min<qint64>(total, INT_MAX)) : 0);
    m_progress->setValue(0);
    m_progress->show();
    m_status->setText(QStringLiteral("Searching..."));
    m_scan->timer.setSingleShot(true);
    // Each slice runs from the event loop with a zero-interval single shot that scanStep restarts,
    // so the window stays usable while the source is read.
    m_scan->timer.setInterval(0);
    // The connection goes with the timer when stopScan destroys the Scan.
    connect(&m_scan->timer, &QTimer::timeout, this, &BrowseList::scanStep);
    m_scan->timer.start();
}

void BrowseList::scanStep()
{
    Scan &scan = *m_scan;
    ListPage page;
    // Reads up to m_scanSlice rows after last; the third argument is true only for the first read.
    // A failed read ends the scan without a kept order.
    if (!m_source.read(scan.last, true, !scan.started, m_scanSlice, page)) {
        stopScan();
        return;
    }
    scan.started = true;
    for (const ListRow &row : page.rows)
        scan.scored.push_back({m_scoring.score(m_source.searchText(row)), row.position});
    if (!page.rows.empty())
        scan.last = page.rows.back().position;
    // Progress counts rows scored, capped at the maximum when the count was a low guess.
    if (m_progress->maximum() > 0)
        m_progress->setValue(
            int(std::min<size_t>(scan.scored.size(), size_t(m_progress->maximum()))));
    // An end page, or an empty one, finishes; otherwise the next slice is scheduled.
    if (page.atEnd || page.rows.empty())
        finishScan();
    else
        scan.timer.start();
}

void BrowseList::finishScan()
{
    // Moved out before stopScan destroys the Scan that holds it.
    std::vector<ListModel::ScoredPosition> scored = std::move(m_scan->scored);
    stopScan();
    // Equal scores keep the order the rows were read in.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.score > b.score; });
    m_model->setKeptOrder(std::move(scored));
    setCurrentRow(m_model->rowCount() > 0 ? 0 : -1);
    Q_EMIT relevanceReady();
}

void BrowseList::stopScan()
{
    m_scan.reset();
    if (m_progress)
        m_progress->hide();
    if (m_status)
        m_status->clear();
}

void BrowseList::rescore(const ListPosition &at)
{
    // Only a relevance order has scores to update.
    if (!m_model->hasKeptOrder() || at.isNull())
        return;
    std::vector<ListRow> rows;
    // A record that can no longer be read leaves the kept order.
    if (!m_source.readAt({at}, rows) || rows.empty()) {
        m_model->removeFromKeptOrder(at);
        return;
    }
    // The record moves to the place its new score earns in the kept order.
    m_model->placeInKeptOrder(rows.front().position,
                              m_scoring.score(m_source.searchText(rows.front())));
}

void BrowseList::setFormatStore(ListFormatStore *store)
{
    m_formats = store;
    updateActions();
}

ListLayout BrowseList::layout() const
{
    const DialogUnits du = DialogUnits::forFont(m_view->font());
    const QList<ListColumn> &columns = m_model->columns();
    ListLayout result;
    // Columns are listed in their shown order, each with its model column and its width in dialog
    // units.
    for (int v = 0; v < m_header->count(); ++v) {
        const int l = m_header->logicalIndex(v);
        const bool hidden = m_header->isSectionHidden(l);
        // A hidden section has no width of its own; it keeps the declared one.
        const int width =
            hidden && l < columns.size() ? columns[l].width : du.toUnitsX(m_header->sectionSize(l));
        result.columns.append({l, width, hidden});
    }
    return result;
}

void BrowseList::applyLayout(const ListLayout &layout)
{
    const DialogUnits du = DialogUnits::forFont(m_view->font());
    // Listed columns take shown places 0, 1, 2 in turn; an invalid column is skipped without using
    // a place, and unlisted sections follow.
    int place = 0;
    for (const ListLayout::Column &c : layout.columns) {
        if (c.column < 0 || c.column >= m_header->count())
            continue;
        m_header->moveSection(m_header->visualIndex(c.column), place++);
        m_header->setSectionHidden(c.column, c.hidden);
        // A width of 0 keeps the section's current size.
        if (!c.hidden && c.width > 0)
            m_header->resizeSection(c.column, du.toPixelsX(c.width));
    }
}

QWidget *BrowseList::openFormatSetup()
{
    if (!m_formats)
        return nullptr;
    // The dialog is shown without waiting; it is returned so callers can reach it, and null comes
    // back when there is no store.
    auto *dialog = new ListFormatDialog(*this, *m_formats);
    dialog->show();
    return dialog;
}
