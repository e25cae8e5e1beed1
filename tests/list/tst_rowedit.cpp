// Rows edited in place in a list, and a column's icon, over an in-memory source.
#include "browselist.h"
#include "memorylistsource.h"
#include "message.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(Response)

namespace {

/// Payments held in memory: method and amount; a new row is stored at once, blank.
class MemoryRowEditor final : public RowEditor
{
public:
    explicit MemoryRowEditor(MemoryListSource &source) : m_source(source) {}

    ListPosition begin(Request request, const ListPosition &at) override
    {
        ++begun;
        m_request = request;
        m_row = request == Request::Insert ? m_source.add({QString(), qint64(0)}) : at.rowId;
        m_source.buffer = m_row;
        return m_source.currentPosition();
    }
    Outcome complete(const QStringList &texts) override
    {
        received = texts;
        if (answer != Outcome::Stored)
            return answer;
        m_source.change(m_row, 0, texts.value(0));
        m_source.change(m_row, 1, qint64(texts.value(1).toLongLong()));
        return Outcome::Stored;
    }
    void cancel() override
    {
        ++cancelled;
        if (m_request == Request::Insert)
            m_source.remove(m_source.currentPosition());
    }

    Outcome answer = Outcome::Stored;
    QStringList received;
    int begun = 0;
    int cancelled = 0;

private:
    MemoryListSource &m_source;
    Request m_request = Request::None;
    qint64 m_row = 0;
};

struct Payments
{
    Payments()
        : source({QStringLiteral("PAY:METHOD"), QStringLiteral("PAY:AMOUNT")}, {0})
        , editor(source)
    {
        source.add({QStringLiteral("Cash"), qint64(100)});
        source.add({QStringLiteral("Card"), qint64(68)});
        list = std::make_unique<BrowseList>(source, sink);
        list->setColumns({ListColumn::make(QStringLiteral("Method"), 0, 78, QStringLiteral("s50")),
                          ListColumn::make(QStringLiteral("Amount"), 1, 44, QStringLiteral("n-10"))});
        list->addSortOrder({ListOrder::storage(), ListSortOrder::Locator::None});
        list->setRowEditor(&editor, {0, 1});
        list->resize(400, 240);
        list->show();
        list->applySortOrder(1);
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    }

    QString method(int row) const
    {
        return std::get<QString>(list->model()->row(row).values[0]);
    }
    void type(int editor, const QString &text)
    {
        QLineEdit *entry = list->rowEditors().at(editor);
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }

    MemoryListSource source;
    MemoryRowEditor editor;
    CapturingMessageSink sink;
    std::unique_ptr<BrowseList> list;
};

} // namespace

class TestRowEdit final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a row edited in place that is not stored, stored with the wrong texts, or
    // not reported to the form that sums the rows; and against Esc leaving a new blank row or
    // changing a stored one.
    void rowIsStoredOrGivenUp_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<Response>("response");
        QTest::newRow("add, Enter") << Request::Insert << int(Qt::Key_Return)
                                    << QStringList{u"Cash"_s, u"Card"_s, u"Check"_s}
                                    << Response::Completed;
        QTest::newRow("add, Esc") << Request::Insert << int(Qt::Key_Escape)
                                  << QStringList{u"Cash"_s, u"Card"_s} << Response::Cancelled;
        QTest::newRow("change, Enter") << Request::Change << int(Qt::Key_Return)
                                       << QStringList{u"Check"_s, u"Card"_s}
                                       << Response::Completed;
        QTest::newRow("change, Esc") << Request::Change << int(Qt::Key_Escape)
                                     << QStringList{u"Cash"_s, u"Card"_s}
                                     << Response::Cancelled;
    }
    void rowIsStoredOrGivenUp()
    {
        QFETCH(Request, request);
        QFETCH(int, key);
        QFETCH(QStringList, rows);
        QFETCH(Response, response);
        Payments p;
        QSignalSpy finished(p.list.get(), &BrowseList::formFinished);
        if (request == Request::Insert)
            p.list->insertRecord();
        else
            p.list->changeRecord();
        QVERIFY(p.list->isEditingRow());
        QCOMPARE(p.list->rowEditors().size(), 2);
        // A stored row opens with what it shows; a new one blank.
        QCOMPARE(p.list->rowEditors().at(0)->text(),
                 request == Request::Insert ? QString() : u"Cash"_s);
        p.type(0, u"Check"_s);
        p.type(1, u"25"_s);
        QTest::keyClick(p.list->rowEditors().at(1), Qt::Key(key));
        QVERIFY(!p.list->isEditingRow());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<Response>(), response);
        QStringList shown;
        for (int r = 0; r < p.list->model()->rowCount(); ++r)
            shown << p.method(r);
        QCOMPARE(shown, rows);
        if (response == Response::Completed)
            QCOMPARE(p.editor.received, (QStringList{u"Check"_s, u"25"_s}));
    }

    // Guards against a row the store refused being dropped with what the user typed, or
    // reported as stored.
    void refusedRowStaysInEdit()
    {
        Payments p;
        QSignalSpy finished(p.list.get(), &BrowseList::formFinished);
        p.editor.answer = RowEditor::Outcome::Refused;
        p.list->changeRecord();
        p.type(1, u"7"_s);
        QVERIFY(!p.list->completeRowEdit());
        QVERIFY(p.list->isEditingRow());
        QCOMPARE(p.list->rowEditors().at(1)->text(), u"7"_s);
        QCOMPARE(finished.size(), 0);
        // Given up, the stored row is as it was.
        p.list->cancelRowEdit();
        QCOMPARE(p.method(0), u"Cash"_s);
    }

    // Guards against a row another station changed meanwhile staying in edit, so that a second
    // Enter would write over that station's change.
    void droppedRowEndsTheEdit()
    {
        Payments p;
        QSignalSpy finished(p.list.get(), &BrowseList::formFinished);
        p.editor.answer = RowEditor::Outcome::Dropped;
        p.list->changeRecord();
        QVERIFY(!p.list->completeRowEdit());
        QVERIFY(!p.list->isEditingRow());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<Response>(), Response::Cancelled);
    }

    // Guards against Tab leaving the row without storing it (or storing it from the first
    // entry), and against Delete or a second Add while a row is in edit.
    void tabOutOfTheLastEntryCompletes()
    {
        Payments p;
        p.list->insertRecord();
        QTest::keyClicks(p.list->rowEditors().at(0), u"Card"_s);
        QTest::keyClick(p.list->rowEditors().at(0), Qt::Key_Tab);
        QVERIFY(p.list->isEditingRow());
        QVERIFY(p.list->rowEditors().at(1)->hasFocus());
        p.list->insertRecord();
        p.list->deleteRecord();
        QCOMPARE(p.editor.begun, 1);
        QCOMPARE(p.source.rowCountStored(), 3);
        QTest::keyClicks(p.list->rowEditors().at(1), u"5"_s);
        QTest::keyClick(p.list->rowEditors().at(1), Qt::Key_Tab);
        QVERIFY(!p.list->isEditingRow());
        QCOMPARE(p.editor.received, (QStringList{u"Card"_s, u"5"_s}));
    }

    // Guards against the icon of a column shown on every row, or on none.
    void iconFollowsTheRow()
    {
        Payments p;
        ListColumn method = ListColumn::make(QStringLiteral("Method"), 0, 78, QStringLiteral("s50"));
        method.icon = [](const std::vector<ListValue> &row) {
            return std::get<QString>(row[0]) == u"Card"_s ? QIcon(QPixmap(8, 8)) : QIcon();
        };
        p.list->setColumns({method});
        p.list->refresh();
        const QAbstractItemModel *m = p.list->model();
        QVERIFY(!m->data(m->index(0, 0), Qt::DecorationRole).isValid());
        QVERIFY(!m->data(m->index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
    }
};

QTEST_MAIN(TestRowEdit)
#include "tst_rowedit.moc"
