// How the frame and the windows it opens look to a clerk: the frame's size on the first start,
// child windows inside its area, one font everywhere, access keys, the toolbar, the status
// bar and "Printer Setup".

#include "accesskeys.h"
#include "browsecompany.h"
#include "browsecustomer.h"
#include "browseemployee.h"
#include "browseinvoice.h"
#include "browselist.h"
#include "browsepurchords.h"
#include "browsevendors.h"
#include "browseworkorder.h"
#include "dialogunits.h"
#include "firststart.h"
#include "framewindows.h"
#include "main.h"
#include "message.h"
#include "printerchoice.h"
#include "printersetupdialog.h"
#include "program.h"
#include "updatecompany.h"
#include "updatecustomer.h"
#include "updateemployee.h"
#include "updateinvoice.h"
#include "updatepurhead.h"
#include "updatevendor.h"
#include "updateworkorderheader.h"
#include "usersdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The access keys that two controls of \p window, or one of them and the menu bar of the frame
// around it, both claim.
QStringList clashingKeys(QWidget *window, Main *frame)
{
    QHash<QChar, QString> owner;
    QStringList clashes;
    const auto take = [&](const QString &text) {
        const QChar key = AccessKeys::of(text);
        if (key.isNull())
            return;
        if (owner.contains(key))
            clashes << owner[key] + u" / "_s + text;
        else
            owner.insert(key, text);
    };
    for (const QAction *menu : frame->menuBar()->actions())
        take(menu->text());
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(window))
            take(b->text());
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->buddy() && l->isVisibleTo(window))
            take(l->text());
    return clashes;
}

bool sameFont(const QFont &a, const QFont &b)
{
    return a.family().compare(b.family(), Qt::CaseInsensitive) == 0 &&
           a.pointSizeF() == b.pointSizeF();
}

} // namespace

class TstFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { PrinterChoice::clear(); }

    // Guards against a frame that opens small on its first start, and a child window taller
    // than the frame's area whose buttons open out of reach below it.
    void firstStartMaximisedAndChildrenFitted()
    {
        FirstStart s;
        QTRY_VERIFY(s.loggedIn());
        QVERIFY(s.frame->isMaximized());
        const QRect area = s.frame->area()->viewport()->rect();
        // The employee list is designed taller than this area.
        QVERIFY(DialogUnits::application().toPixelsY(346) > area.height());
        s.frame->toolbarButton(u"BrowseEmployee"_s)->click();
        auto *employees = child<BrowseEmployee>(s.frame);
        QVERIFY(employees);
        QMdiSubWindow *sub = s.frame->area()->subWindowList().last();
        QVERIFY2(
            area.contains(sub->geometry()),
            qPrintable(
                u"%1,%2 %3x%4"_s.arg(sub->x()).arg(sub->y()).arg(sub->width()).arg(sub->height())));
    }

    // Guards against windows in another font than the lists and forms: the first-run, users
    // and list-format windows once came up larger.
    void oneFontEverywhere()
    {
        FirstStart s;
        QTRY_VERIFY(s.loggedIn());
        const QFont program = s.frame->font();
        QVERIFY(sameFont(s.firstRunFont, program));
        QVERIFY(sameFont(QApplication::font(), program));

        s.frame->toolbarButton(u"BrowseVendors"_s)->click();
        auto *vendors = child<BrowseVendors>(s.frame);
        QVERIFY(vendors);
        QVERIFY(sameFont(vendors->font(), program));
        vendors->list()->insertRecord();
        auto *form = child<UpdateVendor>(s.frame);
        QVERIFY(form);
        QVERIFY(sameFont(form->font(), program));
        QWidget *formats = vendors->list()->openFormatSetup();
        QVERIFY(sameFont(formats->font(), program));
        formats->close();

        s.frame->findChild<QPushButton *>(u"Users"_s)->click();
        auto *users = openDialog<UsersDialog>();
        QVERIFY(users);
        QVERIFY(sameFont(users->font(), program));
        users->close();
        form->close();
    }

    // Guards against two controls of a form sharing an access key: "&State:" taking Alt+S
    // from "&Save" in the company, employee and vendor forms, or the frame's menu taking it;
    // and a hidden "&Select" of a list inside the work order, invoice, purchase order and
    // account forms taking it.
    void formsShareNoAccessKey()
    {
        FirstStart s;
        QTRY_VERIFY(s.loggedIn());

        s.frame->toolbarButton(u"BrowseVendors"_s)->click();
        child<BrowseVendors>(s.frame)->list()->insertRecord();
        s.frame->toolbarButton(u"BrowseEmployee"_s)->click();
        child<BrowseEmployee>(s.frame)->list()->insertRecord();
        s.frame->toolbarButton(u"BrowseCompany"_s)->click();
        child<BrowseCompany>(s.frame)->list()->changeRecord();
        s.frame->toolbarButton(u"BrowseWorkOrder"_s)->click();
        child<BrowseWorkOrder>(s.frame)->list()->insertRecord();
        s.frame->toolbarButton(u"BrowseInvoice"_s)->click();
        child<BrowseInvoice>(s.frame)->list()->insertRecord();
        s.frame->toolbarButton(u"BrowsePurchOrds"_s)->click();
        child<BrowsePurchOrds>(s.frame)->list()->insertRecord();
        s.frame->toolbarButton(u"BrowseCustomer"_s)->click();
        child<BrowseCustomer>(s.frame)->list()->insertRecord();

        const QList<FormWindow *> forms{
            child<UpdateVendor>(s.frame),  child<UpdateEmployee>(s.frame),
            child<UpdateCompany>(s.frame), child<UpdateWorkOrderHeader>(s.frame),
            child<UpdateInvoice>(s.frame), child<UpdatePurHead>(s.frame),
            child<UpdateCustomer>(s.frame)};
        for (FormWindow *form : forms) {
            QVERIFY(form);
            QCOMPARE(form->saveButton()->text(), u"&Save"_s);
            const QStringList clashes = clashingKeys(form, s.frame);
            QVERIFY2(clashes.isEmpty(),
                     qPrintable(form->objectName() + u": "_s + clashes.join(u", "_s)));
            QVERIFY2(form->close(), qPrintable(form->objectName()));
        }
    }

    // Guards against a menu bar the keyboard cannot reach (F10 and Alt did nothing) and Start
    // menu entries without access keys.
    void menuBarReachedFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("F10") << u"F10"_s;
        QTest::newRow("Alt alone") << u"Alt"_s;
    }
    void menuBarReachedFromTheKeyboard()
    {
        QFETCH(QString, how);
        FirstStart s;
        QTRY_VERIFY(s.loggedIn());
        s.frame->toolbarButton(u"BrowseEmployee"_s)->click();
        child<BrowseEmployee>(s.frame)->list()->insertRecord();
        FormWindow *form = child<UpdateEmployee>(s.frame);
        QVERIFY(form);
        QApplication::setActiveWindow(s.frame);
        QCOMPARE(QApplication::activeWindow(), s.frame);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && form->isAncestorOf(focus));
        QVERIFY(!s.frame->menuBar()->activeAction());
        if (how == u"F10") {
            QTest::keyClick(focus, Qt::Key_F10);
        } else {
            QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(focus, Qt::Key_Alt, Qt::NoModifier);
        }
        auto *start = s.frame->findChild<QMenu *>(u"Start"_s);
        QTRY_COMPARE(s.frame->menuBar()->activeAction(), start->menuAction());
        if (QMenu *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            open->close();

        QSet<QChar> keys;
        for (const QAction *a : start->actions()) {
            if (a->isSeparator())
                continue;
            const QChar key = AccessKeys::of(a->text());
            QVERIFY2(!key.isNull() && !keys.contains(key), qPrintable(a->text()));
            keys.insert(key);
        }
        form->close();
    }

    // Guards against a toolbar whose "Company" group shows a small icon and its word twice,
    // Security entries that do not look like buttons, a Start menu shown as an icon alone,
    // no word of who is logged in, and switched-off buttons that do not say why.
    void toolbarAndStatusBar()
    {
        FirstStart s;
        QTRY_VERIFY(s.loggedIn());
        QToolButton *company = s.frame->toolbarButton(u"BrowseCompany"_s);
        QToolButton *vendor = s.frame->toolbarButton(u"BrowseVendors"_s);
        QCOMPARE(company->toolButtonStyle(), vendor->toolButtonStyle());
        QCOMPARE(company->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(company->iconSize(), vendor->iconSize());
        for (const QString &name : {u"Change Login"_s, u"Change Password"_s, u"Users"_s}) {
            auto *b = s.frame->findChild<QPushButton *>(name);
            QVERIFY2(b && !b->isFlat(), qPrintable(name));
        }
        auto *start = s.frame->menuBar()->findChild<QMenu *>(u"Start"_s);
        QVERIFY(start);
        QCOMPARE(start->menuAction()->text(), u"Start"_s);
        QVERIFY(start->menuAction()->icon().isNull());
        auto *who = s.frame->statusBar()->findChild<QLabel *>(u"loggedIn"_s);
        QVERIFY(who);
        QVERIFY(who->isVisible());
        QCOMPARE(who->text(), u"Logged in: owner"_s);

        for (const char *p : {"BrowseWorkOrder", "BrowseInvoice", "BrowsePurchOrds"}) {
            QToolButton *b = s.frame->toolbarButton(QString::fromLatin1(p));
            QVERIFY2(b->isEnabled(), p);
            QVERIFY2(!b->toolTip().endsWith(u"not built yet"_s), p);
        }
        QCOMPARE(vendor->toolTip(), u"Vendor"_s);
    }

    // Guards against "Printer Setup" opening a print dialog with a "Print" button, and a
    // choice made there that later printouts do not use.
    void printerSetupChoosesThePaper()
    {
        FirstStart s;
        QTRY_VERIFY(s.loggedIn());
        auto *action = s.frame->findChild<QAction *>(u"PrinterSetup"_s);
        QVERIFY(action);
        action->trigger();
        auto *dialog = openDialog<PrinterSetupDialog>();
        QVERIFY(dialog);
        QVERIFY(s.frame->isVisible()); // no nested loop: the call returned with the dialog open
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            QVERIFY2(!b->text().contains(u"Print"_s), qPrintable(b->text()));
        auto *ok = dialog->findChild<QPushButton *>(u"ok"_s);
        QCOMPARE(ok->text().remove(u'&'), u"OK"_s);
        const int a4 = dialog->papers()->findData(int(QPageSize::A4));
        QVERIFY(a4 >= 0);
        dialog->papers()->setCurrentIndex(a4);
        ok->click();
        QTRY_VERIFY(!openDialog<PrinterSetupDialog>());
        QVERIFY(PrinterChoice::current());
        QCOMPARE(PrinterChoice::current()->paper.id(), QPageSize::A4);
    }
};

QTEST_MAIN(TstFrame)
#include "tst_frame.moc"
