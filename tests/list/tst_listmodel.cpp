/*
 * Tests ListModel, a windowed list over a MemoryListSource. It checks that paging with toFirst,
 * toLast, fetchForward and fetchBackward stays within the page limits, that locate falls back to a
 * neighbour, that the kept relevance order works, and that values are shown through pictures. The
 * helpers build a source of numbered rows ordered by key 0 and check that the window holds
 * consecutive numbers. Most tests attach a QAbstractItemModelTester, so every model signal is
 * checked against Qt's model rules while paging. The model is given its source by reference, so
 * each test declares the source first; locals are destroyed in reverse order, so the source
 * outlives the model.
 */
#include "listmodel.h"
#include "memorylistsource.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

/// Rows numbered 0..n-1 in field 0, a name in field 1; key 0 orders by the number.
std::unique_ptr<MemoryListSource> numbered(qint64 n)
{
    // Two fields with key field 0 as the only key; the names are passed as they stand.
    auto s = std::make_unique<MemoryListSource>(
        QStringList{QStringLiteral("T:No"), QStringLiteral("T:Name")}, QList<int>{0});
    s->addMany(n, [](qint64 i) {
        // Field 0 must hold a qint64, because numberAt reads it with std::get, which throws
        // std::bad_variant_access on any other alternative.
        return std::vector<ListValue>{i, QStringLiteral("Row %1").arg(i)};
    });
    // Ordering by key 0 makes the read order follow the numbers, which consecutive() and the
    // locate calls by QString::number rely on.
    s->setOrder(ListOrder::byKey(0));
    return s;
}

qint64 numberAt(const ListModel &m, int row)
{
    return std::get<qint64>(m.row(row).values[0]);
}

/// True when the window holds consecutive numbers from \p first.
bool consecutive(const ListModel &m, qint64 first)
{
    // On an empty window the loop never runs and the result is true.
    for (int r = 0; r < m.rowCount(); ++r) {
        if (numberAt(m, r) != first + r)
            return false;
    }
    return true;
}

} // namespace

// Qt runs each test slot once for every row its matching _data slot adds, fetching the row's
// columns with QFETCH.
class TestListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowStaysSmallAndReadsOnlyAroundIt_data();
    void windowStaysSmallAndReadsOnlyAroundIt();
    void pagingKeepsRowsConsecutive_data();
    void pagingKeepsRowsConsecutive();
    void lastPageAndBackwards();
    void locateFindsRowOrNeighbour_data();
    void locateFindsRowOrNeighbour();
    void keptOrderPagesAndSkipsGoneRows();
    void keptOrderPlacesRescoredRowAfterEqualScores();
    void displayThroughPictures_data();
    void displayThroughPictures();
    void emptySource();
};

// Guards against a list that reads or keeps the whole source: a million rows must cost the
// same reads and the same window as a thousand.
void TestListModel::windowStaysSmallAndReadsOnlyAroundIt_data()
{
    QTest::addColumn<qint64>("rows");
    QTest::newRow("thousand") << qint64(1000);
    QTest::newRow("million") << qint64(1000000);
}

void TestListModel::windowStaysSmallAndReadsOnlyAroundIt()
{
    QFETCH(qint64, rows);
    const auto source = numbered(rows);
    ListModel model(*source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With 20 rows a page and at most 3 pages, the window can never exceed 60 rows, whatever the
    // size of the source.
    model.setPageSize(20);
    model.setMaxPages(3);
    // The counter is reset here, so the check below counts only the reads made by the steps that
    // follow.
    source->rowsRead = 0;

    QElapsedTimer timer;
    timer.start();
    QVERIFY(model.toFirst());
    // After the first 3 pages, every further fetch must drop a page from the start to stay within
    // 60 rows.
    for (int i = 0; i < 30; ++i) {
        model.fetchForward();
        QVERIFY(model.rowCount() <= 60);
    }
    // After those drops the window still has to run without gaps from whatever number it now
    // starts at.
    QVERIFY(consecutive(model, numberAt(model, 0)));
    QVERIFY(model.toLast());
    QCOMPARE(numberAt(model, model.rowCount() - 1), rows - 1);
    for (int i = 0; i < 10; ++i)
        model.fetchBackward();
    QVERIFY(model.rowCount() <= 60);
    const ListPosition middle = source->locate(QString::number(rows / 2));
    const int at = model.locate(middle);
    QCOMPARE(numberAt(model, at), rows / 2);
    // The time is only logged, never compared; the read count below is the real check, and it
    // expects 20 × 44 = 880 rows for both data rows.
    const qint64 elapsed = timer.elapsed();

    // 1 + 30 pages forward, 1 + 10 back, 2 for the locate.
    QCOMPARE(source->rowsRead, qint64(20 * (1 + 30 + 1 + 10 + 2)));
    qInfo("%lld rows: open, 30 pages, last page, 10 pages back, locate in %lld ms", rows, elapsed);
}

// Guards against rows lost, doubled or out of order where the window drops pages it no longer
// needs.
void TestListModel::pagingKeepsRowsConsecutive_data()
{
    // forward and backward are the fetch counts after toFirst; first and count are the expected
    // first number and window length.
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("backward");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<int>("count");
    QTest::newRow("one page") << 10 << 0 << 0 << qint64(0) << 10;
    QTest::newRow("three pages") << 10 << 2 << 0 << qint64(0) << 30;
    // 1 + 5 pages make rows 0..59, and keeping 3 pages leaves 30..59.
    QTest::newRow("dropped at start") << 10 << 5 << 0 << qint64(30) << 30;
    // The three backward fetches bring back the dropped pages, so the window returns to 0..29.
    QTest::newRow("back again") << 10 << 5 << 3 << qint64(0) << 30;
    // 100 rows make only 10 pages, so fetches past the end add nothing, and the window stays at
    // the last three pages, 70..99.
    QTest::newRow("past the end") << 10 << 12 << 0 << qint64(70) << 30;
    // With 7 rows a page, the window expected at the end holds 21 rows, 79 through 99.
    QTest::newRow("odd end page") << 7 << 20 << 0 << qint64(79) << 21;
}

void TestListModel::pagingKeepsRowsConsecutive()
{
    QFETCH(int, pageSize);
    QFETCH(int, forward);
    QFETCH(int, backward);
    QFETCH(qint64, first);
    QFETCH(int, count);
    const auto source = numbered(100);
    ListModel model(*source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPageSize(pageSize);
    model.setMaxPages(3);
    model.toFirst();
    for (int i = 0; i < forward; ++i)
        model.fetchForward();
    for (int i = 0; i < backward; ++i)
        model.fetchBackward();
    QCOMPARE(model.rowCount(), count);
    QCOMPARE(numberAt(model, 0), first);
    QVERIFY(consecutive(model, first));
    // atStart and atEnd are derived from the expected window: first 0 means start, and first +
    // count reaching 100 means end.
    QCOMPARE(model.atStart(), first == 0);
    QCOMPARE(model.atEnd(), first + count == 100);
}

// Guards against Ctrl+End showing anything but the last rows, or paging back from there
// skipping rows.
void TestListModel::lastPageAndBackwards()
{
    const auto source = numbered(95);
    ListModel model(*source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPageSize(10);
    // toLast loads only the final page, counted back from the last row: 95 rows give 85..94 rather
    // than a page aligned at 90.
    model.toLast();
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(numberAt(model, 0), qint64(85));
    QVERIFY(model.atEnd());
    QVERIFY(!model.atStart());
    // fetchBackward returns the number of rows it added, so 10 here and the window becomes 75..94.
    QCOMPARE(model.fetchBackward(), 10);
    QVERIFY(consecutive(model, 75));
    // The window already ends at row 94, so a forward fetch adds nothing and returns 0.
    QCOMPARE(model.fetchForward(), 0);
}

// Guards against a refresh that loses its place when the highlighted row was deleted
// meanwhile: it must go on with the next row, or the one before when none follows.
void TestListModel::locateFindsRowOrNeighbour_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<bool>("removeFirst");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("rowsBefore");
    // rowsBefore is where the target lands in the window: with 10 rows a page, the page before it
    // is loaded too, putting 50 at row 10.
    QTest::newRow("present") << qint64(50) << false << qint64(50) << 10;
    // Nothing comes before 0, so it lands at row 0.
    QTest::newRow("first") << qint64(0) << false << qint64(0) << 0;
    QTest::newRow("gone: next") << qint64(50) << true << qint64(51) << 10;
    // With 99 removed, no row follows it, so the previous row, 98, is used, with 9 rows before it.
    QTest::newRow("gone last: previous") << qint64(99) << true << qint64(98) << 9;
}

void TestListModel::locateFindsRowOrNeighbour()
{
    QFETCH(qint64, target);
    QFETCH(bool, removeFirst);
    QFETCH(qint64, expected);
    QFETCH(int, rowsBefore);
    const auto source = numbered(100);
    ListModel model(*source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPageSize(10);
    // The position is taken before the removal, so it still names the row that is then deleted.
    const ListPosition at = source->locate(QString::number(target));
    if (removeFirst)
        QVERIFY(source->remove(at));
    const int row = model.locate(at);
    QCOMPARE(numberAt(model, row), expected);
    QCOMPARE(row, rowsBefore);
    // Rows around the located one must keep ascending order.
    for (int r = 1; r < model.rowCount(); ++r)
        QVERIFY(numberAt(model, r - 1) < numberAt(model, r));
}

// Guards against the relevance order losing its order while paging, or stopping at a row
// deleted since the search.
void TestListModel::keptOrderPagesAndSkipsGoneRows()
{
    const auto source = numbered(30);
    ListModel model(*source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPageSize(4);
    std::vector<ListModel::ScoredPosition> order;
    ListPage all;
    // Reads all 30 rows into all so their positions can build the kept order; all.rows[i] holds
    // number i.
    source->read({}, true, true, 30, all);
    // Walking backwards gives the order 29 down to 0, every row scored 0.
    for (auto it = all.rows.rbegin(); it != all.rows.rend(); ++it)
        order.push_back({0, it->position});
    QVERIFY(source->remove(all.rows[27].position));
    QVERIFY(source->remove(all.rows[26].position));
    model.setKeptOrder(order);
    QList<qint64> seen;
    for (int r = 0; r < model.rowCount(); ++r)
        seen.append(numberAt(model, r));
    // The first page of 4 follows the kept order and skips the removed 27 and 26.
    QCOMPARE(seen, (QList<qint64>{29, 28, 25, 24}));
    model.fetchForward();
    // The next page is appended after 24, so row 4 holds 23.
    QCOMPARE(numberAt(model, 4), qint64(23));
    const int at = model.locate(all.rows[26].position);
    // Locating the removed 26 gives the next row in the kept order, 25, not the next number.
    QCOMPARE(numberAt(model, at), qint64(25));
    // Once the kept order is cleared, toFirst goes back to the source's key order, starting at 0.
    model.clearKeptOrder();
    model.toFirst();
    QCOMPARE(numberAt(model, 0), qint64(0));
}

// Guards against a row changed by a form jumping ahead of rows with the same score.
void TestListModel::keptOrderPlacesRescoredRowAfterEqualScores()
{
    const auto source = numbered(5);
    ListModel model(*source);
    ListPage all;
    source->read({}, true, true, 5, all);
    std::vector<ListModel::ScoredPosition> order;
    // Scores fall in read order, with ties at 50 and at 10.
    const int scores[] = {90, 50, 50, 10, 10};
    for (int i = 0; i < 5; ++i)
        order.push_back({scores[i], all.rows[size_t(i)].position});
    model.setKeptOrder(order);
    // The last row moves from a score of 10 to 50 and must go after the rows already scored 50,
    // not before them.
    model.placeInKeptOrder(all.rows[4].position, 50);
    QList<qint64> ids;
    for (const auto &e : model.keptOrder())
        ids.append(e.position.rowId);
    // The expected list implies rowIds 1 to 5 in read order: the row with id 5 now sits after 2
    // and 3 and before 4.
    QCOMPARE(ids, (QList<qint64>{1, 2, 3, 5, 4}));
}

// Guards against cells shown in the wrong picture for the kind of value they hold.
void TestListModel::displayThroughPictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("kind"); // 0 blank, 1 integer, 2 real, 3 decimal, 4 text
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("blank joined field") << "s20" << 0 << ""
                                        << "";
    QTest::newRow("day number d2") << "d2" << 1 << "2459946"
                                   << "01/01/2023";
    QTest::newRow("no date d2B") << "d2B" << 1 << "0"
                                 << "";
    QTest::newRow("money") << "n$-10.2" << 3 << "-1234.5"
                           << "-$1,234.50";
    QTest::newRow("whole number n_8") << "n_8" << 1 << "1250"
                                      << "1250";
    QTest::newRow("real rate n6.2") << "n6.2" << 2 << "0.0725"
                                    << "0.07";
    QTest::newRow("text cut") << "s2" << 4 << "Texas"
                              << "Te";
    QTest::newRow("date held in text") << "d2" << 4 << "2459946"
                                       << "01/01/2023";
    QTest::newRow("no picture") << "" << 3 << "12.50"
                                << "12.50";
}

void TestListModel::displayThroughPictures()
{
    QFETCH(QString, picture);
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // A source with one field and no rows is enough, since displayText formats the value it is
    // given.
    MemoryListSource source({QStringLiteral("T:F")}, {0});
    ListModel model(source);
    ListColumn c;
    c.picture = picture;
    model.setColumns({c});
    ListValue v;
    switch (kind) {
    case 1:
        v = value.toLongLong();
        break;
    case 2:
        v = value.toDouble();
        break;
    case 3:
        v = *Decimal::parse(value);
        break;
    case 4:
        v = value;
        break;
    default:
        break;
    }
    // trimmed() removes any padding the picture adds, so only the visible text is compared.
    QCOMPARE(model.displayText(0, v).trimmed(), shown);
}

// Guards against an empty file making the list read past nothing or report rows.
void TestListModel::emptySource()
{
    MemoryListSource source({QStringLiteral("T:F")}, {0});
    ListModel model(source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // toFirst and toLast succeed on an empty source and leave no rows.
    QVERIFY(model.toFirst());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.toLast());
    // With no rows to fall back on, locate returns -1.
    QCOMPARE(model.locate(source.locate(QStringLiteral("a"))), -1);
    QCOMPARE(model.fetchForward(), 0);
    QCOMPARE(model.fetchBackward(), 0);
}

// QTEST_MAIN supplies main() and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestListModel)
#include "tst_listmodel.moc"
