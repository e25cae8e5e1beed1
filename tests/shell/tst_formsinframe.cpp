// The document forms as a clerk meets them on a 1366 x 768 screen: each opens wholly inside
// the frame's area, its buttons in reach and its lists showing all their columns.

#include "browselist.h"
#include "browsewindow.h"
#include "firststart.h"
#include "formwindow.h"
#include "main.h"
#include "updatepurhead.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

/// The newest child window of the frame holding a procedure named \p procedure.
QWidget *childNamed(Main *frame, const QString &procedure)
{
    QWidget *found = nullptr;
    for (QMdiSubWindow *sub : frame->area()->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == procedure)
            found = sub->widget();
    return found;
}

QString rectText(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

/// Where the form's child window lies wholly inside the frame's area, with its buttons, and
/// its lists show all their columns; what does not, as text.
QStringList outOfReach(Main *frame, FormWindow *form)
{
    QStringList faults;
    const QRect area = frame->area()->viewport()->rect();
    QWidget *sub = ProcedureWindow::placed(form);
    if (!area.contains(sub->geometry()))
        faults << u"window %1 past the area %2"_s.arg(rectText(sub->geometry()), rectText(area));
    for (QPushButton *b : {form->saveButton(), form->closeButton()}) {
        if (!b->isVisible())
            continue;
        const QRect at(b->mapTo(frame->area()->viewport(), QPoint()), b->size());
        if (!area.contains(at))
            faults << u"%1 at %2"_s.arg(b->text(), rectText(at));
    }
    for (BrowseList *list : form->findChildren<BrowseList *>())
        if (list->isVisible() && list->view()->horizontalScrollBar()->isVisible())
            faults << list->objectName() + u" scrolls its columns"_s;
    return faults;
}

/// Starts the program on a fresh folder and waits for its frame to fill the screen.
bool frameShown(FirstStart &s)
{
    if (!QTest::qWaitFor([&] { return s.loggedIn(); }) || !s.frame->isMaximized() ||
        !QTest::qWaitForWindowExposed(s.frame))
        return false;
    // The frame's area as on the smallest counter screen: the screen less the frame's bars.
    return QGuiApplication::primaryScreen()->size() == QSize(1366, 768) &&
           s.frame->area()->viewport()->width() > 1300;
}

} // namespace

class TstFormsInFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a form taller than the frame's area with Save and Close under its lower
    // edge (the invoice, whose hidden "Change Due" kept its row), and against a form's lines
    // hiding their last columns behind a scroll bar (the work order's "Extended" and "Tax").
    void documentFormsOpenInReach_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("add");
        QTest::newRow("work order") << u"BrowseWorkOrder"_s << u"UpdateWorkOrderHeader"_s << true;
        QTest::newRow("invoice") << u"BrowseInvoice"_s << u"UpdateInvoice"_s << true;
        QTest::newRow("purchase order") << u"BrowsePurchOrds"_s << u"UpdatePurHead"_s << true;
        QTest::newRow("account") << u"BrowseCustomer"_s << u"UpdateCustomer"_s << true;
        QTest::newRow("vendor") << u"BrowseVendors"_s << u"UpdateVendor"_s << true;
        QTest::newRow("company") << u"BrowseCompany"_s << u"UpdateCompany"_s << false;
    }
    void documentFormsOpenInReach()
    {
        QFETCH(QString, list);
        QFETCH(QString, form);
        QFETCH(bool, add);
        FirstStart s;
        QVERIFY(frameShown(s));
        s.frame->toolbarButton(list)->click();
        auto *browse = qobject_cast<BrowseWindow *>(childNamed(s.frame, list));
        QVERIFY(browse);
        if (add)
            browse->list()->insertRecord();
        else
            browse->list()->changeRecord();
        auto *opened = qobject_cast<FormWindow *>(childNamed(s.frame, form));
        QVERIFY(opened);
        const QStringList faults = outOfReach(s.frame, opened);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
        QVERIFY(opened->close());
        QVERIFY(browse->close());
    }

    // Guards against the purchase order form growing past the frame when its line form opens
    // over it.
    void purchaseOrderStaysInReachWithItsLineForm()
    {
        FirstStart s;
        QVERIFY(frameShown(s));
        s.frame->toolbarButton(u"BrowsePurchOrds"_s)->click();
        auto *browse = qobject_cast<BrowseWindow *>(childNamed(s.frame, u"BrowsePurchOrds"_s));
        QVERIFY(browse);
        browse->list()->insertRecord();
        auto *order = qobject_cast<UpdatePurHead *>(childNamed(s.frame, u"UpdatePurHead"_s));
        QVERIFY(order);
        order->lineList()->insertRecord();
        auto *line = qobject_cast<FormWindow *>(childNamed(s.frame, u"UpdatePurItems"_s));
        QVERIFY(line);
        for (FormWindow *form : {static_cast<FormWindow *>(order), line}) {
            const QStringList faults = outOfReach(s.frame, form);
            QVERIFY2(faults.isEmpty(),
                     qPrintable(form->objectName() + u": "_s + faults.join(u"; "_s)));
        }
        QVERIFY(line->close());
        QVERIFY(order->close());
        QVERIFY(browse->close());
    }
};

QTEST_MAIN(TstFormsInFrame)
#include "tst_formsinframe.moc"
