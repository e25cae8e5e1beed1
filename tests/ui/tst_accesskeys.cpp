// Access keys of a window's controls: one control per key, the buttons' keys kept, no
// ampersand shown as written.

#include "accesskeys.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

class TstAccessKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against two controls of one window sharing an access key (Alt+S typing into
    // State instead of saving), a button losing its key to a prompt, and a label without a
    // buddy showing its '&'.
    void resolve_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QStringList>("shown"); // the prompts after resolving
        QTest::newRow("state beside save")
            << QStringList{u"&Save"_s, u"Close"_s}
            << QStringList{u"&Address:"_s, u"&City:"_s, u"&State:"_s, u"&Zip:"_s}
            << QStringList{u"&Address:"_s, u"&City:"_s, u"S&tate:"_s, u"&Zip:"_s};
        QTest::newRow("two prompts one letter, next word")
            << QStringList{u"&Save"_s} << QStringList{u"&Vendor Id:"_s, u"&Vendor Name:"_s}
            << QStringList{u"&Vendor Id:"_s, u"Vendor &Name:"_s};
        QTest::newRow("an earlier prompt keeps its own key")
            << QStringList{u"&Save"_s}
            << QStringList{u"&State:"_s, u"&Tax Rate 1:"_s, u"&Tax Rate 2:"_s}
            << QStringList{u"St&ate:"_s, u"&Tax Rate 1:"_s, u"Tax &Rate 2:"_s};
        QTest::newRow("no letter left")
            << QStringList{u"&A"_s, u"&B"_s} << QStringList{u"&AB"_s} << QStringList{u"AB"_s};
        QTest::newRow("literal ampersand kept")
            << QStringList{u"&Save"_s} << QStringList{u"Fee && &Sales:"_s}
            << QStringList{u"&Fee && Sales:"_s};
        QTest::newRow("no keys, nothing changes")
            << QStringList{u"Save"_s} << QStringList{u"Shop:"_s} << QStringList{u"Shop:"_s};
    }
    void resolve()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, prompts);
        QFETCH(QStringList, shown);
        QWidget window;
        auto *form = new QFormLayout(&window);
        QList<QLabel *> labels;
        for (const QString &p : prompts) {
            auto *label = new QLabel(p);
            label->setBuddy(new QLineEdit);
            form->addRow(label, label->buddy());
            labels.append(label);
        }
        QList<QPushButton *> pressed;
        for (const QString &b : buttons) {
            pressed.append(new QPushButton(b));
            form->addRow(pressed.last());
        }
        AccessKeys::resolve(&window);

        QStringList after;
        QSet<QChar> keys;
        for (QLabel *l : labels) {
            after.append(l->text());
            const QChar key = AccessKeys::of(l->text());
            QVERIFY2(key.isNull() || !keys.contains(key), qPrintable(l->text()));
            keys.insert(key);
        }
        QCOMPARE(after, shown);
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(pressed[i]->text(), buttons[i]);
            const QChar key = AccessKeys::of(pressed[i]->text());
            QVERIFY2(key.isNull() || !keys.contains(key), qPrintable(pressed[i]->text()));
        }
    }

    // Guards against a hidden "&Select" of a list inside a form taking Save's key (Alt+S then
    // typed an "s" and Save became Alt+A), and against option buttons and tabs that the
    // keyboard can reach only with Tab and the arrows.
    void reachableControlsKeepTheirKeys()
    {
        QWidget window;
        auto *rows = new QFormLayout(&window);
        auto *list = new QWidget;
        auto *listRow = new QHBoxLayout(list);
        auto *select = new QPushButton(u"&Select"_s);
        auto *view = new QPushButton(u"&View"_s);
        auto *add = new QPushButton(u"&Insert"_s);
        listRow->addWidget(select);
        listRow->addWidget(view);
        listRow->addWidget(add);
        select->hide();
        view->hide();
        rows->addRow(list);
        auto *shop = new QLabel(u"&Shop:"_s);
        shop->setBuddy(new QLineEdit);
        rows->addRow(shop, shop->buddy());
        auto *parts = new QRadioButton(u"Parts and Materials"_s);
        auto *labour = new QRadioButton(u"Service and Labor"_s);
        rows->addRow(parts);
        rows->addRow(labour);
        auto *tabs = new QTabWidget;
        tabs->addTab(new QWidget, u"Vehicles"_s);
        tabs->addTab(new QWidget, u"&Repair Invoices"_s);
        rows->addRow(tabs);
        auto *save = new QPushButton(u"&Save"_s, &window);
        rows->addRow(save);

        AccessKeys::resolve(&window);
        QCOMPARE(save->text(), u"&Save"_s);
        QCOMPARE(add->text(), u"&Insert"_s);
        QCOMPARE(shop->text(), u"S&hop:"_s);
        QCOMPARE(tabs->tabText(1), u"&Repair Invoices"_s);
        QSet<QChar> keys;
        for (const QString &text : {save->text(), add->text(), shop->text(), parts->text(),
                                    labour->text(), tabs->tabText(0), tabs->tabText(1)}) {
            const QChar key = AccessKeys::of(text);
            QVERIFY2(!key.isNull() && !keys.contains(key), qPrintable(text));
            keys.insert(key);
        }
        QVERIFY(AccessKeys::of(select->text()) != u's');

        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int saved = 0;
        connect(save, &QPushButton::clicked, this, [&] { ++saved; });
        shop->buddy()->setFocus();
        QTest::keyClick(shop->buddy(), Qt::Key_S, Qt::AltModifier);
        // A button's access key clicks it once it has shown itself pressed.
        QTRY_COMPARE(saved, 1);
        QTest::keyClick(shop->buddy(), AccessKeys::of(parts->text()).toLatin1(), Qt::AltModifier);
        QTRY_VERIFY(parts->isChecked());
    }

    // Guards against a label without a buddy showing "&Formats:" with its ampersand.
    void labelWithoutBuddyLosesItsMark()
    {
        QWidget window;
        auto *label = new QLabel(u"&Formats:"_s, &window);
        auto *literal = new QLabel(u"Fee && Tax"_s, &window);
        AccessKeys::resolve(&window);
        QCOMPARE(label->text(), u"Formats:"_s);
        QCOMPARE(literal->text(), u"Fee && Tax"_s);
    }
};

QTEST_MAIN(TstAccessKeys)
#include "tst_accesskeys.moc"
