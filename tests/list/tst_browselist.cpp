#include "browselist.h"
#include "dialogunits.h"
#include "fuzzymode.h"
#include "listformatdialog.h"
#include "listformatstore.h"
#include "memorylistsource.h"
#include "message.h"
#include "settingsfile.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

Q_DECLARE_METATYPE(BrowseList::Action)

namespace {

/// Ten employees: id, last name, first name; key 0 orders by last name, key 1 by id.
struct Employees
{
    Employees()
        : source({QStringLiteral("EMP:EmpId"), QStringLiteral("EMP:LNAME"),
                  QStringLiteral("EMP:FNAME")},
                 {1, 0})
    {
        const char *rows[][2] = {{"Adams", "Zoe"},  {"baker", "Yann"}, {"Carter", "Xena"},
                                 {"Davis", "Will"}, {"evans", "Vic"},  {"Smith", "Uma"},
                                 {"Smyth", "Tom"},  {"Walker", "Sam"}, {"williams", "Rob"},
                                 {"Young", "Quinn"}};
        qint64 id = 101;
        for (const auto &r : rows) {
            source.add({id++, QString::fromLatin1(r[0]), QString::fromLatin1(r[1])});
        }
        list = std::make_unique<BrowseList>(source, sink);
        tester = std::make_unique<QAbstractItemModelTester>(
            list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        ListColumn id0 = ListColumn::make(QStringLiteral("Emp Id"), 0, 60, QStringLiteral("n-14"));
        id0.indent = 2;
        id0.headingIndent = 1;
        ListColumn first =
            ListColumn::make(QStringLiteral("First Name"), 2, 80, QStringLiteral("S20"));
        first.indent = 2;
        ListColumn last =
            ListColumn::make(QStringLiteral("Last Name"), 1, 80, QStringLiteral("S20"));
        last.indent = 2;
        list->setColumns({id0, first, last});
        byName = list->addSortOrder({ListOrder::byKey(0), ListSortOrder::Locator::Step});
        byId = list->addSortOrder({ListOrder::byKey(1), ListSortOrder::Locator::None});
        list->resize(520, 320);
        list->show();
        list->applySortOrder(byName);
    }

    QString lastName() const
    {
        const int r = list->currentRow();
        return r < 0 ? QString() : std::get<QString>(list->model()->row(r).values[1]);
    }
    QString firstRowField(int field) const
    {
        return std::get<QString>(list->model()->row(0).values[size_t(field)]);
    }
    void go(const QString &name) { list->locate(name); }
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(list->view(), Qt::Key(k), mods);
    }
    QRect currentRect() const { return list->view()->visualRect(list->view()->currentIndex()); }

    MemoryListSource source;
    CapturingMessageSink sink;
    std::unique_ptr<BrowseList> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
    int byName = 0;
    int byId = 0;
};

/// A form that keeps the request and the answer function until the test answers.
struct FakeForm
{
    void attach(BrowseList &list)
    {
        list.setFormCall([this](Request r, std::function<void(Response)> d) {
            requests.append(r);
            done = std::move(d);
        });
    }
    QList<Request> requests;
    std::function<void(Response)> done;
};

} // namespace

class TestBrowseList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysMoveThroughLargeList_data();
    void keysMoveThroughLargeList();
    void scrollBarMovesSmoothlyAcrossPages();
    void refreshKeepsPlace();
    void formAnswerRefreshesAndHighlights_data();
    void formAnswerRefreshesAndHighlights();
    void locators_data();
    void locators();
    void hiddenButtonTurnsOffKeyAndMenu_data();
    void hiddenButtonTurnsOffKeyAndMenu();
    void selectModeAnswers_data();
    void selectModeAnswers();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void headerSortCycleAndClearing();
    void relevanceOrderBestFirstTiesStable();
    void fuzzyModeChoice_data();
    void fuzzyModeChoice();
    void fuzzyFlagSharedByListsOfOneKind();
    void listFormatSavedAndRestored();
    void rendersRowsOverWallpaper();
    void columnsShowTheirPicturesWhole_data();
    void columnsShowTheirPicturesWhole();
    void listInAPanelShowsAllItsColumns_data();
    void listInAPanelShowsAllItsColumns();
    void tabLeavesTheList();
};

// Guards against keys that stop at the edge of the rows read so far, lose rows where the
// window drops pages, or leave the highlighted row out of view.
void TestBrowseList::keysMoveThroughLargeList_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<qint64>("expected"); // -1: anywhere past the first row
    QTest::newRow("down 200") << "Down*200" << qint64(200);
    QTest::newRow("down 200 up 150") << "Down*200 Up*150" << qint64(50);
    QTest::newRow("ctrl+end") << "End" << qint64(9999);
    QTest::newRow("end then up 120") << "End Up*120" << qint64(9879);
    QTest::newRow("end then home") << "End Home" << qint64(0);
    QTest::newRow("page down 40") << "PageDown*40" << qint64(-1);
    QTest::newRow("end then page up 40") << "End PageUp*40" << qint64(-2);
}

void TestBrowseList::keysMoveThroughLargeList()
{
    QFETCH(QString, keys);
    QFETCH(qint64, expected);
    MemoryListSource source({QStringLiteral("T:No")}, {0});
    source.addMany(10000, [](qint64 i) { return std::vector<ListValue>{i}; });
    CapturingMessageSink sink;
    BrowseList list(source, sink);
    QAbstractItemModelTester tester(list.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setColumns({ListColumn::make(QStringLiteral("No"), 0, 60, QStringLiteral("n_8"))});
    list.applySortOrder(list.addSortOrder({ListOrder::byKey(0), ListSortOrder::Locator::Step}));
    list.resize(300, 300);
    list.show();
    source.rowsRead = 0;

    const QHash<QString, Qt::Key> names = {
        {QStringLiteral("Down"), Qt::Key_Down},         {QStringLiteral("Up"), Qt::Key_Up},
        {QStringLiteral("PageDown"), Qt::Key_PageDown}, {QStringLiteral("PageUp"), Qt::Key_PageUp},
        {QStringLiteral("End"), Qt::Key_End},           {QStringLiteral("Home"), Qt::Key_Home}};
    for (const QString &token : keys.split(u' ')) {
        const QStringList parts = token.split(u'*');
        const int times = parts.size() > 1 ? parts[1].toInt() : 1;
        for (int i = 0; i < times; ++i) {
            const Qt::KeyboardModifiers mods =
                (parts[0] == QLatin1String("End") || parts[0] == QLatin1String("Home"))
                    ? Qt::ControlModifier
                    : Qt::NoModifier;
            QTest::keyClick(list.view(), names.value(parts[0]), mods);
        }
    }
    const qint64 at = std::get<qint64>(list.model()->row(list.currentRow()).values[0]);
    if (expected == -1)
        QVERIFY(at > 0);
    else if (expected == -2)
        QVERIFY(at < 9999);
    else
        QCOMPARE(at, expected);
    // The rows around the highlighted one are the ones of the source, in order.
    for (int r = 1; r < list.model()->rowCount(); ++r) {
        QCOMPARE(std::get<qint64>(list.model()->row(r).values[0]),
                 std::get<qint64>(list.model()->row(r - 1).values[0]) + 1);
    }
    QVERIFY(list.view()->viewport()->rect().intersects(
        list.view()->visualRect(list.view()->currentIndex())));
    QVERIFY(list.model()->rowCount() <= list.model()->pageSize() * list.model()->maxPages());
    QVERIFY(source.rowsRead < 5000);
}

// Guards against the rows jumping under the scroll bar where the window reads a page and drops
// one at the other end.
void TestBrowseList::scrollBarMovesSmoothlyAcrossPages()
{
    MemoryListSource source({QStringLiteral("T:No")}, {0});
    source.addMany(5000, [](qint64 i) { return std::vector<ListValue>{i}; });
    CapturingMessageSink sink;
    BrowseList list(source, sink);
    list.setColumns({ListColumn::make(QStringLiteral("No"), 0, 60, QStringLiteral("n_8"))});
    list.applySortOrder(list.addSortOrder({ListOrder::byKey(0), ListSortOrder::Locator::Step}));
    list.resize(300, 300);
    list.show();
    QScrollBar *bar = list.view()->verticalScrollBar();
    auto top = [&] {
        const QModelIndex i = list.view()->indexAt(QPoint(1, 1));
        return std::get<qint64>(list.model()->row(i.row()).values[0]);
    };
    for (int step : {3, -2}) {
        for (int i = 0; i < 200; ++i) {
            const qint64 before = top();
            bar->setValue(bar->value() + step);
            QCOMPARE(top(), before + step);
        }
    }
    QVERIFY(top() > 100);
    QVERIFY(list.model()->rowCount() <= list.model()->pageSize() * list.model()->maxPages());
}

// Guards against a refresh that jumps back to the first row, moves the highlighted row within
// the view, or loses its place when that row was deleted by another station.
void TestBrowseList::refreshKeepsPlace()
{
    Employees e;
    // Rows enough above and below for the view to scroll.
    for (int i = 0; i < 60; ++i) {
        e.source.add(
            {qint64(300 + i), QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QString()});
        e.source.add(
            {qint64(400 + i), QStringLiteral("Zq%1").arg(i, 3, 10, QLatin1Char('0')), QString()});
    }
    e.list->refresh();
    e.go(QStringLiteral("Smith"));
    QCOMPARE(e.lastName(), QStringLiteral("Smith"));
    QVERIFY(e.list->view()->verticalScrollBar()->value() > 0);
    const int y = e.currentRect().y();
    e.source.add({qint64(200), QStringLiteral("Aaron"), QStringLiteral("Al")});
    e.list->refresh();
    QCOMPARE(e.lastName(), QStringLiteral("Smith"));
    QCOMPARE(e.currentRect().y(), y);
    QVERIFY(e.source.remove(e.list->currentPosition()));
    e.list->refresh();
    QCOMPARE(e.lastName(), QStringLiteral("Smyth"));
}

// Guards against a list that stays disabled after its form, does not show the record the form
// saved, or takes a second answer of one form call.
void TestBrowseList::formAnswerRefreshesAndHighlights_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("expected");
    QTest::newRow("insert completed") << Request::Insert << Response::Completed << "Nash";
    QTest::newRow("insert cancelled") << Request::Insert << Response::Cancelled << "Davis";
    QTest::newRow("change completed") << Request::Change << Response::Completed << "Zimmer";
    QTest::newRow("change cancelled") << Request::Change << Response::Cancelled << "Davis";
}

void TestBrowseList::formAnswerRefreshesAndHighlights()
{
    QFETCH(Request, request);
    QFETCH(Response, response);
    QFETCH(QString, expected);
    Employees e;
    FakeForm form;
    form.attach(*e.list);
    e.source.primeValues = {qint64(111), QStringLiteral("Nash"), QStringLiteral("Ann")};
    e.go(QStringLiteral("Davis"));
    const qint64 davis = e.list->currentPosition().rowId;

    e.key(request == Request::Insert ? Qt::Key_Insert : Qt::Key_Return);
    QCOMPARE(form.requests, QList<Request>{request});
    QVERIFY(!e.list->isEnabled());
    QCOMPARE(e.source.buffer == davis, request == Request::Change);
    // Keys and buttons do nothing while the form is open.
    e.list->insertRecord();
    QCOMPARE(form.requests.size(), 1);

    if (response == Response::Completed && request == Request::Change)
        e.source.change(davis, 1, QStringLiteral("Zimmer"));
    if (response == Response::Cancelled && request == Request::Insert)
        e.source.remove(e.source.currentPosition());
    QSignalSpy finished(e.list.get(), &BrowseList::formFinished);
    form.done(response);
    form.done(Response::Completed);
    QCOMPARE(finished.size(), 1);
    QVERIFY(e.list->isEnabled());
    QCOMPARE(e.lastName(), expected);
}

// Guards against locators that compare case, ignore the rules of their kind (the same step key
// twice, Backspace, the entry's accept) or move to the wrong row.
void TestBrowseList::locators_data()
{
    QTest::addColumn<int>("kind");     // ListSortOrder::Locator; 4: entry given by the window
    QTest::addColumn<QString>("keys"); // '>' is Down, '<' Backspace, '\n' accepts the entry
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("entryText");
    const int step = int(ListSortOrder::Locator::Step);
    const int entry = int(ListSortOrder::Locator::Entry);
    const int incr = int(ListSortOrder::Locator::Incremental);
    QTest::newRow("step W") << step << "W"
                            << "Walker"
                            << "";
    QTest::newRow("step lower b") << step << "b"
                                  << "baker"
                                  << "";
    QTest::newRow("step between") << step << "x"
                                  << "Young"
                                  << "";
    QTest::newRow("step past last") << step << "z"
                                    << "Young"
                                    << "";
    QTest::newRow("step two letters") << step << "sw"
                                      << "Walker"
                                      << "";
    QTest::newRow("step same again") << step << "w>w"
                                     << "williams"
                                     << "";
    QTest::newRow("incremental sm") << incr << "sm"
                                    << "Smith"
                                    << "sm";
    QTest::newRow("incremental smy") << incr << "smy"
                                     << "Smyth"
                                     << "smy";
    QTest::newRow("incremental backspace") << incr << "smy<"
                                           << "Smith"
                                           << "sm";
    QTest::newRow("incremental space") << incr << "w i"
                                       << "Walker"
                                       << "w i";
    QTest::newRow("incremental wi") << incr << "wi"
                                    << "williams"
                                    << "wi";
    QTest::newRow("entry smy") << entry << "smy\n"
                               << "Smyth"
                               << "smy";
    QTest::newRow("entry not yet accepted") << entry << "smy"
                                            << "Adams"
                                            << "smy";
    QTest::newRow("window entry WI") << 4 << "WI\n"
                                     << "williams"
                                     << "WI";
}

void TestBrowseList::locators()
{
    QFETCH(int, kind);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(QString, entryText);
    Employees e;
    QLineEdit windowEntry;
    ListSortOrder order{ListOrder::byKey(0),
                        kind == 4 ? ListSortOrder::Locator::Entry : ListSortOrder::Locator(kind)};
    if (kind == 4)
        order.entry = &windowEntry;
    e.list->applySortOrder(e.list->addSortOrder(order));
    QLineEdit *entry = kind == 4 ? &windowEntry : e.list->locatorEntry();
    const bool entryKind = order.locator == ListSortOrder::Locator::Entry;
    QCOMPARE(e.lastName(), QStringLiteral("Adams"));
    bool first = true;
    for (QChar c : keys) {
        // An entry locator takes the first character from the list, the rest in the entry.
        QWidget *target = entryKind && !first ? static_cast<QWidget *>(entry) : e.list->view();
        if (c == u'>')
            QTest::keyClick(target, Qt::Key_Down);
        else if (c == u'<')
            QTest::keyClick(target, Qt::Key_Backspace);
        else if (c == u'\n')
            QTest::keyClick(target, Qt::Key_Return);
        else
            QTest::keyClick(target, c.toLatin1());
        first = false;
    }
    QCOMPARE(e.lastName(), expected);
    if (order.locator != ListSortOrder::Locator::Step)
        QCOMPARE(entry->text(), entryText);
}

// Guards against a hidden button whose key or menu entry still calls the form or deletes.
void TestBrowseList::hiddenButtonTurnsOffKeyAndMenu_data()
{
    QTest::addColumn<int>("hidden"); // BrowseList::Action, -1 none
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("request"); // Request, -1 none
    QTest::addColumn<bool>("asked");
    const int none = -1;
    QTest::newRow("insert shown") << none << int(Qt::Key_Insert) << int(Request::Insert) << false;
    QTest::newRow("insert hidden")
        << int(BrowseList::Action::Insert) << int(Qt::Key_Insert) << none << false;
    QTest::newRow("delete shown") << none << int(Qt::Key_Delete) << none << true;
    QTest::newRow("delete hidden")
        << int(BrowseList::Action::Delete) << int(Qt::Key_Delete) << none << false;
    QTest::newRow("change hidden, Enter")
        << int(BrowseList::Action::Change) << int(Qt::Key_Return) << none << false;
    QTest::newRow("insert hidden, Enter changes")
        << int(BrowseList::Action::Insert) << int(Qt::Key_Return) << int(Request::Change) << false;
    QTest::newRow("insert hidden, Ctrl+Enter")
        << int(BrowseList::Action::Insert) << (int(Qt::Key_Return) | int(Qt::ControlModifier))
        << none << false;
}

void TestBrowseList::hiddenButtonTurnsOffKeyAndMenu()
{
    QFETCH(int, hidden);
    QFETCH(int, key);
    QFETCH(int, request);
    QFETCH(bool, asked);
    Employees e;
    FakeForm form;
    form.attach(*e.list);
    if (hidden >= 0)
        e.list->setButtonHidden(BrowseList::Action(hidden), true);
    e.key(key & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(form.requests, request < 0 ? QList<Request>{} : QList<Request>{Request(request)});
    QCOMPARE(e.sink.messages().size(), asked ? 1 : 0);
    QStringList entries;
    for (QAction *a : e.list->popupMenu()->actions()) {
        if (a->isVisible() && !a->isSeparator())
            entries.append(a->text());
    }
    // A list with a form offers to view the row too.
    QStringList expected{QStringLiteral("&Insert"), QStringLiteral("&Change"),
                         QStringLiteral("&Delete"), QStringLiteral("&View")};
    if (hidden >= 0) {
        expected.removeAt(hidden - 1);
        QVERIFY(!e.list->button(BrowseList::Action(hidden))->isVisibleTo(e.list.get()));
    }
    QCOMPARE(entries, expected);
    // Double-click is a change too.
    if (hidden == int(BrowseList::Action::Change)) {
        const QRect r = e.currentRect();
        QTest::mouseClick(e.list->view()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(e.list->view()->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(form.requests.isEmpty());
    }
}

// Guards against a select list that answers without loading the chosen row, answers twice, or
// answers Completed when closed without a choice; and against Esc doing nothing in a list or a
// picker (the account picker could not be left from the keyboard).
void TestBrowseList::selectModeAnswers_data()
{
    QTest::addColumn<bool>("selectMode");
    QTest::addColumn<QString>("way");
    QTest::addColumn<Response>("response");
    QTest::newRow("select button") << true << "button" << Response::Completed;
    QTest::newRow("double-click") << true << "double-click" << Response::Completed;
    QTest::newRow("enter") << true << "enter" << Response::Completed;
    QTest::newRow("close") << true << "close" << Response::Cancelled;
    QTest::newRow("close, not selecting") << false << "close" << Response::Completed;
    QTest::newRow("escape") << true << "escape" << Response::Cancelled;
    QTest::newRow("escape, not selecting") << false << "escape" << Response::Completed;
    QTest::newRow("escape in the locator entry")
        << true << "escape in entry" << Response::Cancelled;
}

void TestBrowseList::selectModeAnswers()
{
    QFETCH(bool, selectMode);
    QFETCH(QString, way);
    QFETCH(Response, response);
    Employees e;
    FakeForm form;
    form.attach(*e.list);
    e.list->setSelectMode(selectMode);
    QCOMPARE(e.list->button(BrowseList::Action::Select)->isVisibleTo(e.list.get()), selectMode);
    e.go(QStringLiteral("Smyth"));
    const qint64 smyth = e.list->currentPosition().rowId;
    QSignalSpy finished(e.list.get(), &BrowseList::finished);
    if (way == QLatin1String("button")) {
        e.list->button(BrowseList::Action::Select)->click();
    } else if (way == QLatin1String("double-click")) {
        const QPoint p = e.currentRect().center();
        QTest::mouseClick(e.list->view()->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(e.list->view()->viewport(), Qt::LeftButton, {}, p);
    } else if (way == QLatin1String("enter")) {
        e.key(Qt::Key_Enter);
    } else if (way == QLatin1String("escape")) {
        e.key(Qt::Key_Escape);
    } else if (way == QLatin1String("escape in entry")) {
        auto *entry = new QLineEdit(e.list.get());
        e.list->addSortOrder({ListOrder::byKey(0), ListSortOrder::Locator::Step, entry});
        QTest::keyClick(entry, Qt::Key_Escape);
    } else {
        e.list->button(BrowseList::Action::Close)->click();
    }
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<Response>(), response);
    QCOMPARE(e.list->response(), response);
    QVERIFY(form.requests.isEmpty());
    if (response == Response::Completed && way != QLatin1String("close") &&
        !way.startsWith(QLatin1String("escape")))
        QCOMPARE(e.source.buffer, smyth);
    e.list->closeList();
    e.list->selectRecord();
    QCOMPARE(finished.size(), 1);
}

// Guards against deleting without asking, deleting after No, Enter deleting (Yes as the
// default), a question that does not name the record, or losing the place afterwards.
void TestBrowseList::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("removeWorks");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<bool>("named");
    QTest::newRow("yes") << "Davis" << true << true << "evans" << qint64(9) << false;
    QTest::newRow("no") << "Davis" << false << true << "Davis" << qint64(10) << false;
    QTest::newRow("yes, refused") << "Davis" << true << false << "Davis" << qint64(10) << false;
    QTest::newRow("yes, last row") << "Young" << true << true << "williams" << qint64(9) << false;
    QTest::newRow("named") << "Davis" << true << true << "evans" << qint64(9) << true;
}

void TestBrowseList::deleteAsksFirst()
{
    QFETCH(QString, at);
    QFETCH(bool, yes);
    QFETCH(bool, removeWorks);
    QFETCH(QString, highlighted);
    QFETCH(qint64, rows);
    QFETCH(bool, named);
    Employees e;
    FakeForm form;
    form.attach(*e.list);
    if (named) {
        e.list->setRecordName([](const std::vector<ListValue> &row) {
            return QStringLiteral("employee %1 %2")
                .arg(std::get<qint64>(row[0]))
                .arg(std::get<QString>(row[2]));
        });
    }
    e.source.removeWorks = removeWorks;
    e.sink.queueAnswers(QList<bool>{yes});
    e.go(at);
    e.key(Qt::Key_Delete);
    QCOMPARE(e.sink.messages().size(), 1);
    const Message &m = e.sink.messages().first();
    QCOMPARE(m.title, QStringLiteral("Confirm Delete"));
    QCOMPARE(m.text,
             named ? QStringLiteral("Delete employee 104 Will?")
                   : QStringLiteral("Are you sure you want to delete the highlighted record?"));
    QCOMPARE(m.icon, MessageIcon::Question);
    QCOMPARE(m.buttons, MessageButtons::YesNo);
    QCOMPARE(m.defaultButton, MessageAnswer::No);
    QVERIFY(form.requests.isEmpty());
    QCOMPARE(e.source.rowCountStored(), rows);
    QCOMPARE(e.lastName(), highlighted);
}

// Guards against a header sort that does not cycle, does not report its order, or survives a
// change to another sort order.
void TestBrowseList::headerSortCycleAndClearing()
{
    Employees e;
    QSignalSpy reports(e.list.get(), &BrowseList::headerSortChanged);
    QHeaderView *header = e.list->view()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.last().at(0).toString(), QStringLiteral("+EMP:FNAME"));
    QCOMPARE(e.firstRowField(2), QStringLiteral("Quinn"));
    e.list->clickHeading(1);
    QCOMPARE(reports.last().at(0).toString(), QStringLiteral("-EMP:FNAME"));
    QCOMPARE(e.firstRowField(2), QStringLiteral("Zoe"));
    e.list->clickHeading(1);
    QCOMPARE(reports.last().at(0).toString(), QString());
    QVERIFY(!e.list->hasHeaderSort());
    QCOMPARE(e.firstRowField(1), QStringLiteral("Adams"));

    // The step locator of the order stays in use on the header order.
    e.list->clickHeading(1);
    QTest::keyClick(e.list->view(), 'w');
    QCOMPARE(e.lastName(), QStringLiteral("Davis"));
    // Applying the same order number keeps the header sort; another number clears it.
    const qsizetype before = reports.size();
    e.list->applySortOrder(e.byName);
    QVERIFY(e.list->hasHeaderSort());
    QCOMPARE(reports.size(), before);
    e.list->applySortOrder(e.byId);
    QVERIFY(!e.list->hasHeaderSort());
    QCOMPARE(reports.last().at(0).toString(), QString());
    QCOMPARE(e.source.order(), ListOrder::byKey(1));
    QCOMPARE(std::get<qint64>(e.list->model()->row(0).values[0]), qint64(101));
}

// Guards against a relevance order that drops rows, puts weaker matches first, or shuffles rows
// of equal score.
void TestBrowseList::relevanceOrderBestFirstTiesStable()
{
    MemoryListSource source({QStringLiteral("T:Text")}, {0});
    for (const char *t : {"apple pie", "banana", "apple", "cherry", "apple", "grape"})
        source.add({QString::fromLatin1(t)});
    CapturingMessageSink sink;
    BrowseList list(source, sink);
    QAbstractItemModelTester tester(list.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setColumns({ListColumn::make(QStringLiteral("Text"), 0, 80)});
    const int byText = list.addSortOrder({ListOrder::byKey(0), ListSortOrder::Locator::Step});
    const int relevance = list.addSortOrder({ListOrder::storage(), {}, nullptr, true});
    list.show();
    list.applySortOrder(byText);
    list.setScanSlice(2);
    list.setRelevanceQuery(QStringLiteral("APPLE"));
    QSignalSpy ready(&list, &BrowseList::relevanceReady);
    list.applySortOrder(relevance);
    QVERIFY(list.isScanning());
    QVERIFY(ready.wait(5000));
    QVERIFY(!list.isScanning());
    QCOMPARE(list.model()->rowCount(), 6);
    QList<qint64> ids;
    for (int r = 0; r < 6; ++r)
        ids.append(list.model()->row(r).position.rowId);
    // Rows of equal score stay in the order they were read (by text, then stored order).
    QCOMPARE(ids.mid(0, 3), (QList<qint64>{3, 5, 1}));
    const FuzzyQuery q(u"APPLE");
    for (int r = 1; r < 6; ++r) {
        QVERIFY(q.score(source.searchText(list.model()->row(r - 1))) >=
                q.score(source.searchText(list.model()->row(r))));
    }
    QCOMPARE(list.currentRow(), 0);

    // A row a form changed takes its new place: after the rows it now ties with.
    FakeForm form;
    form.attach(list);
    list.view()->setCurrentIndex(list.model()->index(5, 0));
    const qint64 changed = list.currentPosition().rowId;
    QVERIFY(changed != 3 && changed != 5 && changed != 1);
    list.changeRecord();
    QCOMPARE(source.buffer, changed);
    source.change(changed, 0, QStringLiteral("apple"));
    form.done(Response::Completed);
    QCOMPARE(list.currentRow(), 3);
    QCOMPARE(list.currentPosition().rowId, changed);
    QCOMPARE(list.model()->rowCount(), 6);

    // Leaving for another order ends the relevance order.
    list.applySortOrder(byText);
    QVERIFY(!list.model()->hasKeptOrder());
    QCOMPARE(list.model()->row(0).position.rowId, qint64(3));
}

// Guards against the order choice of the search buttons: a blank search changing the order,
// Clear not returning to the tab, tabs changing the order while the search is on.
void TestBrowseList::fuzzyModeChoice_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("flagBefore");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("flagAfter");
    QTest::addColumn<QString>("queryAfter");
    const int refresh = int(FuzzyMode::Event::Refresh);
    const int search = int(FuzzyMode::Event::Search);
    const int clear = int(FuzzyMode::Event::Clear);
    // The fuzzy order is 4, the selected tab's order 2.
    QTest::newRow("search") << search << "smith" << false << 3 << 4 << true << "smith";
    QTest::newRow("blank search, off") << search << "  " << false << 3 << 2 << false << "  ";
    QTest::newRow("blank search, on") << search << "" << true << 4 << 4 << true << "";
    QTest::newRow("clear") << clear << "smith" << true << 4 << 2 << false << "";
    QTest::newRow("tab change while on") << refresh << "smith" << true << 4 << 4 << true << "smith";
    QTest::newRow("opened while on") << refresh << "" << true << 0 << 4 << true << "";
    QTest::newRow("tab change, off") << refresh << "" << false << 3 << 2 << false << "";
}

void TestBrowseList::fuzzyModeChoice()
{
    QFETCH(int, event);
    QFETCH(QString, query);
    QFETCH(bool, flagBefore);
    QFETCH(int, current);
    QFETCH(int, expected);
    QFETCH(bool, flagAfter);
    QFETCH(QString, queryAfter);
    const QString kind = QStringLiteral("ChoiceTest");
    FuzzyMode::setOn(kind, flagBefore);
    QCOMPARE(FuzzyMode::choose(kind, FuzzyMode::Event(event), query, current, 4, 2), expected);
    QCOMPARE(FuzzyMode::isOn(kind), flagAfter);
    QCOMPARE(query, queryAfter);
}

// Guards against a fuzzy flag kept per window: a second list of the same kind must start in the
// relevance order, while a list of another kind is not touched.
void TestBrowseList::fuzzyFlagSharedByListsOfOneKind()
{
    const QString kind = QStringLiteral("BrowseEmployee");
    FuzzyMode::setOn(kind, false);
    Employees a;
    const int fuzzyA = a.list->addSortOrder({ListOrder::storage(), {}, nullptr, true});
    QString queryA = QStringLiteral("smyth");
    a.list->setRelevanceQuery(queryA);
    a.list->applySortOrder(FuzzyMode::choose(kind, FuzzyMode::Event::Search, queryA,
                                             a.list->lastAppliedOrder(), fuzzyA, a.byName),
                           true);
    QTRY_VERIFY(!a.list->isScanning());
    QCOMPARE(a.lastName(), QStringLiteral("Smyth"));

    Employees b;
    const int fuzzyB = b.list->addSortOrder({ListOrder::storage(), {}, nullptr, true});
    QString queryB;
    QCOMPARE(FuzzyMode::choose(kind, FuzzyMode::Event::Refresh, queryB, 0, fuzzyB, b.byName),
             fuzzyB);
    QString other;
    QCOMPARE(FuzzyMode::choose(QStringLiteral("BrowseCustomer"), FuzzyMode::Event::Refresh, other,
                               1, 3, 1),
             1);
    QCOMPARE(FuzzyMode::choose(kind, FuzzyMode::Event::Clear, queryB, fuzzyB, fuzzyB, b.byName),
             b.byName);
    QVERIFY(!FuzzyMode::isOn(kind));
}

// Guards against list formats that do not come back as saved (order, widths, hidden columns),
// that one station's save erases another's, names that would break the settings file, or a
// setup window whose prompt shows "&Formats:" with its ampersand.
void TestBrowseList::listFormatSavedAndRestored()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ListFormats.INI"));
    Employees e;
    SettingsFile settings(path);
    ListFormatStore store(settings, QStringLiteral("BrowseEmployee"));
    QAction *setup = e.list->popupMenu()->actions().last();
    QVERIFY(!setup->isVisible());
    e.list->setFormatStore(&store);
    QVERIFY(setup->isVisible());

    const ListLayout original = e.list->layout();
    QCOMPARE(original.columns.size(), 3);
    ListLayout narrow;
    narrow.columns = {{2, 100, false}, {0, 40, false}, {1, 80, true}};
    e.list->applyLayout(narrow);
    QCOMPARE(e.list->layout(), narrow);
    QVERIFY(store.save(QStringLiteral("Narrow"), e.list->layout()));
    e.list->applyLayout(original);
    QCOMPARE(e.list->layout(), original);

    // Another station saves its own format meanwhile.
    {
        SettingsFile second(path);
        ListFormatStore other(second, QStringLiteral("BrowseEmployee"));
        QVERIFY(other.save(QStringLiteral("Wide"), original));
    }
    QCOMPARE(store.names(), (QStringList{QStringLiteral("Narrow"), QStringLiteral("Wide")}));
    const std::optional<ListLayout> back = store.load(QStringLiteral("Narrow"));
    QVERIFY(back.has_value());
    e.list->applyLayout(*back);
    QCOMPARE(e.list->layout(), narrow);
    QVERIFY(!store.save(QStringLiteral("a=b"), narrow));
    QVERIFY(!store.save(QStringLiteral("  "), narrow));
    QVERIFY(!store.load(QStringLiteral("Missing")).has_value());

    // The setup window opens without waiting, saves, applies and deletes.
    auto *dialog = qobject_cast<ListFormatDialog *>(e.list->openFormatSetup());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("List Format Setup"));
    QVERIFY(!dialog->isModal());
    QVERIFY(dialog->isVisible());
    // Its prompts mark their access keys: none shows an ampersand as written.
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(u'&') || label->buddy(), qPrintable(label->text()));
    QCOMPARE(dialog->names()->count(), 2);
    dialog->names()->setCurrentRow(1);
    QVERIFY(dialog->applyFormat());
    QCOMPARE(e.list->layout(), original);
    dialog->nameEntry()->setText(QStringLiteral("Third"));
    QVERIFY(dialog->saveFormat());
    QCOMPARE(dialog->names()->count(), 3);
    dialog->names()->setCurrentRow(0);
    QVERIFY(dialog->deleteFormat());
    QCOMPARE(store.names(), (QStringList{QStringLiteral("Wide"), QStringLiteral("Third")}));
    // Unticking a column in the window hides it in the list.
    dialog->columns()->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(e.list->layout().columns.at(0).hidden);
    dialog->close();
}

// Guards against the wallpaper not showing behind the rows; also keeps a picture of the list.
void TestBrowseList::rendersRowsOverWallpaper()
{
    MemoryListSource source({QStringLiteral("WOH:WorkOrderNo"), QStringLiteral("WOH:WO_Date"),
                             QStringLiteral("Cst:LName"), QStringLiteral("WOH:SL_Subtotal"),
                             QStringLiteral("WOH:SL_Tax")},
                            {0});
    source.add({qint64(1001), qint64(2460000), QStringLiteral("Smith"), *Decimal::parse(u"125.50"),
                *Decimal::parse(u"8.79")});
    source.add({qint64(1002), qint64(2460003), QStringLiteral("Young"), *Decimal::parse(u"1234.00"),
                *Decimal::parse(u"86.38")});
    source.add({qint64(1003), qint64(2460010), QString(), *Decimal::parse(u"-20.00"),
                *Decimal::parse(u"0")});
    CapturingMessageSink sink;
    BrowseList list(source, sink);
    ListColumn no =
        ListColumn::make(QStringLiteral("Work Order No"), 0, 55, QStringLiteral("n-14"));
    no.align = ListColumn::Align::Right;
    no.headingAlign = ListColumn::Align::Center;
    ListColumn date = ListColumn::make(QStringLiteral("Created Date"), 1, 48, QStringLiteral("d2"));
    date.align = ListColumn::Align::Right;
    date.headingAlign = ListColumn::Align::Center;
    ListColumn name = ListColumn::make(QStringLiteral("Last Name"), 2, 80, QStringLiteral("s20"));
    name.group = QStringLiteral("Account");
    name.indent = 2;
    ListColumn sub = ListColumn::make(QStringLiteral("Subtotal"), 3, 55, QStringLiteral("N$-13.2"));
    sub.align = ListColumn::Align::Right;
    sub.headingAlign = ListColumn::Align::Center;
    sub.group = QStringLiteral("Service\\Labor");
    ListColumn tax = ListColumn::make(QStringLiteral("Tax"), 4, 55, QStringLiteral("n$-10.2"));
    tax.align = ListColumn::Align::Decimal;
    tax.indent = 2;
    tax.headingAlign = ListColumn::Align::Center;
    tax.group = QStringLiteral("Service\\Labor");
    list.setColumns({no, date, name, sub, tax});
    list.setWallpaper(QStringLiteral(":/images/Light Tan BG 2.jpg"));
    list.setButton(BrowseList::Action::Insert, QStringLiteral("Add"));
    list.setButton(BrowseList::Action::Change, QStringLiteral("Open"));
    list.setButton(BrowseList::Action::Delete, QStringLiteral("Delete"));
    list.applySortOrder(list.addSortOrder({ListOrder::byKey(0), ListSortOrder::Locator::Step}));
    list.resize(560, 240);
    list.show();
    QCOMPARE(list.model()->data(list.model()->index(2, 3)).toString().trimmed(),
             QStringLiteral("-$20.00"));
    const QImage shot = list.grab().toImage();
    shot.save(QStringLiteral("/tmp/list.png"));
    QTableView *view = list.view();
    const QPoint below = view->viewport()->mapTo(
        &list, QPoint(view->viewport()->width() / 2, view->viewport()->height() - 5));
    QCOMPARE(QColor(shot.pixel(below)), QColor(240, 230, 208));
}

// Guards against a column narrower than its picture's text cutting a date or a phone short
// ("12/13/..."), against text columns widened past their width, and against a list whose
// opening width hides its last columns behind a scroll bar.
void TestBrowseList::columnsShowTheirPicturesWhole_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("widest"); // "": the declared width stays
    QTest::newRow("date") << QStringLiteral("d2") << QStringLiteral("00/00/0000");
    QTest::newRow("phone") << QStringLiteral("P(###)###-####P") << QStringLiteral("0000000000000");
    QTest::newRow("money") << QStringLiteral("n$-10.2") << QStringLiteral("0000000000");
    QTest::newRow("text") << QStringLiteral("s30") << QString();
}

void TestBrowseList::columnsShowTheirPicturesWhole()
{
    QFETCH(QString, picture);
    QFETCH(QString, widest);
    MemoryListSource source({QStringLiteral("T:No"), QStringLiteral("T:Value")}, {0});
    CapturingMessageSink sink;
    BrowseList list(source, sink);
    const int narrow = 30; // dialog units
    list.setColumns({ListColumn::make(QStringLiteral("No"), 0, 30, QStringLiteral("n_8")),
                     ListColumn::make(QStringLiteral("Value"), 1, narrow, picture)});
    const QHeaderView *header = list.view()->horizontalHeader();
    const QFontMetrics fm(list.view()->font());
    if (widest.isEmpty())
        QCOMPARE(header->sectionSize(1),
                 DialogUnits::forFont(list.view()->font()).toPixelsX(narrow));
    else
        QVERIFY2(header->sectionSize(1) > fm.horizontalAdvance(widest),
                 qPrintable(QString::number(header->sectionSize(1))));
    QVERIFY(list.view()->sizeHint().width() >=
            header->length() + list.view()->verticalScrollBar()->sizeHint().width());
}

// Guards against a list inside a form losing its last columns behind a scroll bar when the
// form shares its width between its panels by proportions (the work order's lines hid
// "Extended" and "Tax"), with and without a vertical scroll bar beside the rows.
void TestBrowseList::listInAPanelShowsAllItsColumns_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("few rows") << 2;
    QTest::newRow("rows past the window") << 40;
}

void TestBrowseList::listInAPanelShowsAllItsColumns()
{
    QFETCH(int, rows);
    MemoryListSource source({QStringLiteral("T:No"), QStringLiteral("T:Text")}, {0});
    for (int i = 0; i < rows; ++i)
        source.add({qint64(i + 1), QStringLiteral("line %1").arg(i + 1)});
    CapturingMessageSink sink;
    QWidget form;
    auto *panels = new QHBoxLayout(&form);
    auto *list = new BrowseList(source, sink);
    QList<ListColumn> columns;
    for (int i = 0; i < 6; ++i)
        columns.append(ListColumn::make(QStringLiteral("Column %1").arg(i), i % 2, 60,
                                        i % 2 ? QStringLiteral("s30") : QStringLiteral("n-14")));
    list->setColumns(columns);
    list->showAllColumns(true);
    list->addSortOrder({ListOrder::byKey(0), ListSortOrder::Locator::None});
    list->view()->setMinimumHeight(list->view()->verticalHeader()->defaultSectionSize() * 6);
    // A panel beside the list that would take two fifths of the width, wanting much of it.
    auto *beside = new QLineEdit;
    beside->setMinimumWidth(200);
    beside->setFixedHeight(20);
    panels->addWidget(list, 3);
    panels->addWidget(beside, 2);
    // As narrow as the panels let the form be.
    form.resize(form.minimumSizeHint());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    list->applySortOrder(1, true);

    const QTableView *view = list->view();
    QVERIFY2(view->viewport()->width() >= view->horizontalHeader()->length(),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(view->viewport()->width())
                            .arg(view->horizontalHeader()->length())));
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    QCOMPARE(view->verticalScrollBar()->isVisible(), rows > 10);
}

// Guards against Tab walking a list's cells once it has rows, which held a clerk in a work
// order's lines with no key to reach "Print Work Order" or "Save".
void TestBrowseList::tabLeavesTheList()
{
    Employees e;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(e.list.get());
    // The fixture keeps the list, not the window, however the test ends.
    const auto keep = qScopeGuard([&] { e.list->setParent(nullptr); });
    window.show();
    QApplication::setActiveWindow(&window);
    e.list->applySortOrder(e.byName, true);
    QVERIFY(e.list->model()->rowCount() > 1);
    e.list->view()->setFocus();
    QTest::keyClick(e.list->view(), Qt::Key_Tab);
    // On to the list's own buttons, or past them.
    QVERIFY(QApplication::focusWidget() != e.list->view());
    QVERIFY(e.list->view()->currentIndex().column() == 0);
    e.list->view()->setFocus();
    QTest::keyClick(e.list->view(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
}

QTEST_MAIN(TestBrowseList)
#include "tst_browselist.moc"
