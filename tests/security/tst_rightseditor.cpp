/*
 * Tests the rights editor and its model against a real security store kept in a temporary
 * directory, and tests how access lists are split into named rights. Before each test function,
 * init() builds a fresh store holding one administrator and one clerk, and cleanup() removes it.
 * An access list is a '|'-separated string in which the position of each field is the bit number
 * of a right. The tests change check states through RightsModel, then call save() or reject() on
 * the editor and read the stored 32-bit mask back from the store to see what was written.
 */
#include "accesslist.h"
#include "rightseditor.h"
#include "rightsmodel.h"
#include "securitystore.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Rights = QList<QPair<int, QString>>;

// Thirty-one separators after "Access" give 32 fields, so bit 0 is named and bits 1 to 31 are
// unnamed; the editor tests rely on this giving exactly one column.
QString mainAccessList()
{
    return QStringLiteral("Access") + QString(31, u'|');
}

} // namespace

class TstRightsEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Rebuilt by init() for every test function and every data row, so no test sees rights written
    // by another.
    std::unique_ptr<SecurityStore> m_store;
    qint64 m_admin = 0;
    qint64 m_clerk = 0;

    // Finds a user's model row by scanning every row, so the tests assume no order of rows;
    // returns -1 when the user is not listed.
    int rowOf(const RightsModel &model, qint64 userId) const
    {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.row(r).user.id == userId)
                return r;
        return -1;
    }

private Q_SLOTS:
    // The administrator adds the clerk as a non-administrator; later tests expect the clerk to
    // start with 1, bit 0 alone, on the "Main" frame.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<SecurityStore>(m_dir->filePath(QStringLiteral("Ostrevan.sec")),
                                                  PasswordHasher::Cost::TestOnlyMinimum);
        QVERIFY(m_store->open().ok());
        m_admin =
            m_store
                ->createFirstAdministrator(QStringLiteral("Admin"), QStringLiteral("admin-secret"))
                .userId;
        m_clerk =
            m_store
                ->addUser(m_admin, QStringLiteral("Clerk"), QStringLiteral("clerk-secret"), false)
                .userId;
    }

    // The store is released before the directory because the store's file lies inside that
    // directory.
    void cleanup()
    {
        m_store.reset();
        m_dir.reset();
    }

    void namedRights_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<Rights>("rights");
        QTest::newRow("Access and 31 unnamed")
            << mainAccessList() << Rights{{0, QStringLiteral("Access")}};
        QTest::newRow("empty") << QString() << Rights{};
        QTest::newRow("only separators") << QString(31, u'|') << Rights{};
        QTest::newRow("gap keeps bit numbers")
            << QStringLiteral("Access||Delete")
            << Rights{{0, QStringLiteral("Access")}, {2, QStringLiteral("Delete")}};
        QTest::newRow("spaces trimmed, blank is unnamed")
            << QStringLiteral(" Access | |Print ")
            << Rights{{0, QStringLiteral("Access")}, {2, QStringLiteral("Print")}};
        QStringList many;
        for (int i = 1; i <= 33; ++i)
            many << QStringLiteral("R%1").arg(i);
        Rights first32;
        for (int i = 0; i < 32; ++i)
            first32.append({i, QStringLiteral("R%1").arg(i + 1)});
        // There are 33 names but only bits 0 to 31, so R1 to R32 map to bits 0 to 31 and R33 is
        // dropped.
        QTest::newRow("names past the 32nd left out") << many.join(u'|') << first32;
    }
    // Guards against counting separators or blank names as rights, and against shifting the bit
    // of a right when an earlier one has no name.
    void namedRights()
    {
        QFETCH(QString, list);
        QFETCH(Rights, rights);
        const AccessList access(list);
        Rights found;
        for (const AccessList::Right &r : access.namedRights())
            found.append({r.bit, r.name});
        QCOMPARE(found, rights);
    }

    // Guards against the frame's editor showing unnamed rights or another number of columns
    // than the single right "Access".
    void editorShowsTheNamedRightsOfTheList()
    {
        RightsEditor editor(*m_store, m_admin, QStringLiteral("Main"), mainAccessList());
        RightsModel *model = editor.model();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->columnCount(), 1);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Access"));
        // One row each for the administrator and the clerk created in init().
        QCOMPARE(model->rowCount(), 2);
        const int clerk = rowOf(*model, m_clerk);
        QCOMPARE(model->headerData(clerk, Qt::Vertical).toString(), QStringLiteral("Clerk"));
        QCOMPARE(model->index(clerk, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    void editableForAdministratorsOnly_data()
    {
        QTest::addColumn<bool>("asAdmin");
        QTest::newRow("administrator edits") << true;
        QTest::newRow("clerk only looks") << false;
    }
    // Guards against a clerk changing rights through the editor, their own included.
    void editableForAdministratorsOnly()
    {
        QFETCH(bool, asAdmin);
        RightsEditor editor(*m_store, asAdmin ? m_admin : m_clerk, QStringLiteral("Main"),
                            mainAccessList());
        RightsModel *model = editor.model();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex cell = model->index(rowOf(*model, m_clerk), 0);
        QCOMPARE(model->isEditable(), asAdmin);
        QCOMPARE(bool(model->flags(cell) & Qt::ItemIsUserCheckable), asAdmin);
        QCOMPARE(editor.findChild<QPushButton *>(QStringLiteral("save")) != nullptr, asAdmin);
        QCOMPARE(model->setData(cell, Qt::Unchecked, Qt::CheckStateRole), asAdmin);
        editor.save();
        // Only the administrator's uncheck of bit 0 reaches the store, turning 1 into 0; for the
        // clerk setData failed, so save() leaves 1.
        QCOMPARE(m_store->rights(m_clerk, QStringLiteral("Main")), asAdmin ? 0u : 1u);
    }

    // Guards against the editor offering to take rights from an administrator, who holds all.
    void administratorRowsShowEveryRightFixed()
    {
        RightsEditor editor(*m_store, m_admin, QStringLiteral("Main"),
                            QStringLiteral("Access|Print"));
        RightsModel *model = editor.model();
        const int admin = rowOf(*model, m_admin);
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex cell = model->index(admin, c);
            QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            QVERIFY(!(model->flags(cell) & Qt::ItemIsUserCheckable));
            QVERIFY(!model->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
        }
        QVERIFY(model->headerData(admin, Qt::Vertical)
                    .toString()
                    .contains(QStringLiteral("Administrator")));
    }

    // Guards against saving only the named bits and wiping the rights the list does not name
    // (or names differently in another version of the program).
    void savingKeepsUnnamedBits()
    {
        // 0x8000000B sets bits 0, 1, 3 and 31; the list names only bit 0 (Access, column 0) and
        // bit 2 (Print, column 1).
        QVERIFY(m_store->setRights(m_admin, m_clerk, QStringLiteral("Main"), 0x8000000Bu).ok());
        RightsEditor editor(*m_store, m_admin, QStringLiteral("Main"),
                            QStringLiteral("Access||Print"));
        RightsModel *model = editor.model();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int clerk = rowOf(*model, m_clerk);
        // Bit 2 is clear in 0xB, so Print starts unchecked.
        QCOMPARE(model->index(clerk, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(model->setData(model->index(clerk, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(clerk, 1), Qt::Checked, Qt::CheckStateRole));
        editor.save();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // Clearing bit 0 and setting bit 2 gives 0x8000000A | 0x4 = 0x8000000E; bits 1, 3 and 31,
        // which no column shows, are kept.
        QCOMPARE(m_store->rights(m_clerk, QStringLiteral("Main")), 0x8000000Eu);
    }

    // Guards against the editor writing before Save: Cancel leaves the stored rights alone.
    void cancelKeepsTheStoredRights()
    {
        RightsEditor editor(*m_store, m_admin, QStringLiteral("Main"), mainAccessList());
        RightsModel *model = editor.model();
        QVERIFY(model->setData(model->index(rowOf(*model, m_clerk), 0), Qt::Unchecked,
                               Qt::CheckStateRole));
        editor.reject();
        // The uncheck was held only in the model; after reject() the clerk still has bit 0.
        QCOMPARE(m_store->rights(m_clerk, QStringLiteral("Main")), 1u);
    }

    // Guards against an editor that saves on behalf of someone who lost the administrator flag
    // on another workstation after the editor opened.
    void savingIsCheckedAgainstTheStore()
    {
        const qint64 boss =
            m_store->addUser(m_admin, QStringLiteral("Boss"), QStringLiteral("boss-secret"), true)
                .userId;
        // Boss is an administrator when the editor opens, so the model accepts the edit below.
        RightsEditor editor(*m_store, boss, QStringLiteral("Main"), mainAccessList());
        RightsModel *model = editor.model();
        QVERIFY(model->setData(model->index(rowOf(*model, m_clerk), 0), Qt::Unchecked,
                               Qt::CheckStateRole));
        // The demotion goes straight to the store after the editor opened, so the editor's view of
        // boss is out of date when save() runs.
        QVERIFY(m_store->setAdministrator(m_admin, boss, false).ok());
        editor.save();
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QCOMPARE(m_store->rights(m_clerk, QStringLiteral("Main")), 1u);
        QVERIFY(editor.findChild<QLabel *>(QStringLiteral("message"))
                    ->text()
                    .contains(QStringLiteral("administrator")));
    }
};

QTEST_MAIN(TstRightsEditor)
#include "tst_rightseditor.moc"
