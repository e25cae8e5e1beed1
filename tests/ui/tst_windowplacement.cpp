// Saving and restoring where windows stand: the settings file text after a first run, the
// keys written for each window state, sections that must be ignored, MDI child windows, and
// windows brought back onto the desktop.

#include "dialogunits.h"
#include "inidocument.h"
#include "settingsfile.h"
#include "windowplacement.h"

#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Main = u"Main"_s;
// Where a window stands as designed, before any placement is restored.
const QPoint DesignedPos(60, 50);
const QSize DesignedSize(300, 200);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::unique_ptr<QWidget> designedWindow()
{
    auto w = std::make_unique<QWidget>();
    w->move(DesignedPos);
    w->resize(DesignedSize);
    return w;
}

// A pixel value as it comes back after being stored in dialog units.
QPoint stored(QPoint px)
{
    const DialogUnits du = DialogUnits::application();
    return du.toPixels(du.toUnits(px));
}

QSize stored(QSize px)
{
    const DialogUnits du = DialogUnits::application();
    return du.toPixels(du.toUnits(px));
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(u"Ostrevan.INI"_s);
    }

    // Guards against a first run leaving a settings file in another form than the one other
    // stations and earlier versions read: wrong key order, sizes written for a fixed window,
    // or no index section.
    void firstRunLeavesThisFile_data()
    {
        QTest::addColumn<bool>("resizable");
        QTest::newRow("resizable frame") << true;
        QTest::newRow("fixed frame") << false;
    }
    void firstRunLeavesThisFile()
    {
        QFETCH(bool, resizable);
        const QPoint pos(120, 90);
        const QSize size(400, 300);
        {
            SettingsFile settings(m_path);
            QWidget window;
            window.move(pos);
            window.resize(size);
            QVERIFY(!WindowPlacement::restore(settings, Main, &window, resizable));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(WindowPlacement::save(settings, Main, &window, resizable));
        }
        const DialogUnits du = DialogUnits::application();
        QByteArray expected = "[Main]\r\nMaximize=No\r\nMinimize=No\r\n";
        expected += "XPos=" + QByteArray::number(du.toUnitsX(pos.x())) + "\r\n";
        expected += "YPos=" + QByteArray::number(du.toUnitsY(pos.y())) + "\r\n";
        if (resizable) {
            expected += "Width=" + QByteArray::number(du.toUnitsX(size.width())) + "\r\n";
            expected += "Height=" + QByteArray::number(du.toUnitsY(size.height())) + "\r\n";
        }
        expected += "[__Dont_Touch_Me__]\r\nSectors=0\r\n";
        QCOMPARE(readAll(m_path), expected);
    }

    // Guards against keys of an earlier, different state surviving a save (a maximised
    // window keeping the position of its last normal close), against sizes written for
    // a fixed window, and against other keys of the section being lost.
    void saveWritesTheKeysOfTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("maximize");
        QTest::addColumn<QString>("minimize");

        const QStringList all{u"Maximize"_s, u"Minimize"_s, u"XPos"_s, u"YPos"_s,
                              u"Width"_s,    u"Height"_s,   u"Other"_s};
        QTest::newRow("normal, resizable")
            << int(Qt::WindowNoState) << true << all << u"No"_s << u"No"_s;
        QTest::newRow("normal, fixed")
            << int(Qt::WindowNoState) << false
            << QStringList{u"Maximize"_s, u"Minimize"_s, u"XPos"_s, u"YPos"_s, u"Other"_s}
            << u"No"_s << u"No"_s;
        QTest::newRow("maximised")
            << int(Qt::WindowMaximized) << true
            << QStringList{u"Maximize"_s, u"Minimize"_s, u"Other"_s} << u"Yes"_s << u"No"_s;
        QTest::newRow("minimised")
            << int(Qt::WindowMinimized) << true
            << QStringList{u"Maximize"_s, u"Minimize"_s, u"Other"_s} << u"No"_s << u"Yes"_s;
    }
    void saveWritesTheKeysOfTheState()
    {
        QFETCH(int, state);
        QFETCH(bool, resizable);
        QFETCH(QStringList, keys);
        QFETCH(QString, maximize);
        QFETCH(QString, minimize);
        writeAll(m_path, "[Main]\r\nMaximize=No\r\nMinimize=No\r\nXPos=1\r\nYPos=2\r\nWidth=3\r\n"
                         "Height=4\r\nOther=1\r\n");
        SettingsFile settings(m_path);
        const auto window = designedWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->setWindowState(Qt::WindowStates(state));
        QVERIFY(WindowPlacement::save(settings, Main, window.get(), resizable));

        const IniDocument doc = settings.snapshot();
        QCOMPARE(doc.keys(Main), keys);
        QCOMPARE(doc.value(Main, u"Maximize"_s), maximize);
        QCOMPARE(doc.value(Main, u"Minimize"_s), minimize);
        if (state == Qt::WindowNoState) {
            const DialogUnits du = DialogUnits::application();
            QCOMPARE(doc.value(Main, u"XPos"_s).toInt(), du.toUnitsX(DesignedPos.x()));
            QCOMPARE(doc.value(Main, u"YPos"_s).toInt(), du.toUnitsY(DesignedPos.y()));
        }
    }

    // Guards against a saved placement not coming back as it was closed: position or size
    // lost or converted with a different rule, a fixed window resized, a saved normal state
    // not undoing a present maximised one, or a maximised window losing its designed
    // normal placement.
    void restoreAppliesTheSavedPlacement_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<bool>("maximizedBefore");
        QTest::addColumn<int>("state");
        QTest::addColumn<QPoint>("unitsPos"); // (-1, -1): designed position
        QTest::addColumn<QSize>("unitsSize"); // (-1, -1): designed size

        QTest::newRow("normal, resizable")
            << QByteArray("Maximize=No\r\nMinimize=No\r\nXPos=40\r\nYPos=30\r\nWidth=200\r\nHeight="
                          "120\r\n")
            << true << false << int(Qt::WindowNoState) << QPoint(40, 30) << QSize(200, 120);
        QTest::newRow("normal, fixed window keeps its size")
            << QByteArray("Maximize=No\r\nMinimize=No\r\nXPos=40\r\nYPos=30\r\nWidth=200\r\nHeight="
                          "120\r\n")
            << false << false << int(Qt::WindowNoState) << QPoint(40, 30) << QSize(-1, -1);
        QTest::newRow("saved normal undoes a present maximised state")
            << QByteArray("Maximize=No\r\nMinimize=No\r\n") << true << true
            << int(Qt::WindowNoState) << QPoint(-1, -1) << QSize(-1, -1);
        QTest::newRow("only the keys present are applied")
            << QByteArray("Maximize=No\r\nMinimize=No\r\nYPos=30\r\nWidth=200\r\n") << true << false
            << int(Qt::WindowNoState) << QPoint(-1, 30) << QSize(200, -1);
        QTest::newRow("maximised, designed normal placement")
            << QByteArray("Maximize=Yes\r\nMinimize=No\r\n") << true << false
            << int(Qt::WindowMaximized) << QPoint(-1, -1) << QSize(-1, -1);
        QTest::newRow("minimised") << QByteArray("Maximize=No\r\nMinimize=Yes\r\n") << true << false
                                   << int(Qt::WindowMinimized) << QPoint(-1, -1) << QSize(-1, -1);
    }
    void restoreAppliesTheSavedPlacement()
    {
        QFETCH(QByteArray, section);
        QFETCH(bool, resizable);
        QFETCH(bool, maximizedBefore);
        QFETCH(int, state);
        QFETCH(QPoint, unitsPos);
        QFETCH(QSize, unitsSize);
        writeAll(m_path, "[Main]\r\n" + section);
        SettingsFile settings(m_path);
        const auto window = designedWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (maximizedBefore) {
            window->showMaximized();
            QTRY_VERIFY(window->isMaximized());
        }

        QVERIFY(WindowPlacement::restore(settings, Main, window.get(), resizable));
        QCOMPARE(int(window->windowState()), state);
        // The normal placement, seen once the window is back to its normal state.
        window->setWindowState(Qt::WindowNoState);
        const DialogUnits du = DialogUnits::application();
        QTRY_COMPARE(window->pos().y(),
                     unitsPos.y() < 0 ? DesignedPos.y() : du.toPixelsY(unitsPos.y()));
        QCOMPARE(window->pos().x(),
                 unitsPos.x() < 0 ? DesignedPos.x() : du.toPixelsX(unitsPos.x()));
        QCOMPARE(window->width(),
                 unitsSize.width() < 0 ? DesignedSize.width() : du.toPixelsX(unitsSize.width()));
        QCOMPARE(window->height(),
                 unitsSize.height() < 0 ? DesignedSize.height() : du.toPixelsY(unitsSize.height()));
    }

    // Guards against a section with a damaged or missing "Maximize" being half applied.
    void sectionWithoutValidMaximizeIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("other word") << QByteArray("[Main]\r\nMaximize=Maybe\r\n");
        QTest::newRow("lower case") << QByteArray("[Main]\r\nMaximize=yes\r\n");
        QTest::newRow("empty") << QByteArray("[Main]\r\nMaximize=\r\n");
        QTest::newRow("missing key") << QByteArray("[Main]\r\n");
        QTest::newRow("missing section") << QByteArray("[Other]\r\nMaximize=No\r\n");
    }
    void sectionWithoutValidMaximizeIsIgnored()
    {
        QFETCH(QByteArray, file);
        writeAll(m_path, file + "Minimize=Yes\r\nXPos=1\r\nYPos=1\r\nWidth=20\r\nHeight=20\r\n");
        SettingsFile settings(m_path);
        const auto window = designedWindow();
        QVERIFY(!WindowPlacement::restore(settings, Main, window.get(), true));
        QCOMPARE(window->pos(), DesignedPos);
        QCOMPARE(window->size(), DesignedSize);
        QCOMPARE(int(window->windowState()), int(Qt::WindowNoState));
    }

    // Guards against a window closed maximised coming back normal, or at the position of
    // an earlier normal close.
    void closedMaximisedReopensMaximised()
    {
        SettingsFile settings(m_path);
        {
            const auto window = designedWindow();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->move(200, 150);
            QVERIFY(WindowPlacement::save(settings, Main, window.get(), true));
            window->showMaximized();
            QTRY_VERIFY(window->isMaximized());
            QVERIFY(WindowPlacement::save(settings, Main, window.get(), true));
        }
        QCOMPARE(settings.snapshot().keys(Main), (QStringList{u"Maximize"_s, u"Minimize"_s}));
        QCOMPARE(settings.value(Main, u"Maximize"_s), u"Yes"_s);

        const auto window = designedWindow();
        QVERIFY(WindowPlacement::restore(settings, Main, window.get(), true));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->isMaximized());
        window->showNormal();
        QTRY_COMPARE(window->pos(), DesignedPos);
    }

    // Guards against MDI child windows being placed by screen coordinates instead of by
    // their place in the frame's client area, and against the inner widget being measured
    // instead of the child window holding it.
    void mdiChildIsPlacedInsideItsArea()
    {
        QMdiArea area;
        area.move(100, 100);
        area.resize(600, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        SettingsFile settings(m_path);
        const QString section = u"BrowseWorkOrder"_s;
        const QRect closedAt(30, 40, 250, 150);
        {
            auto *inner = new QWidget;
            QMdiSubWindow *child = area.addSubWindow(inner);
            child->setGeometry(closedAt);
            child->show();
            QVERIFY(WindowPlacement::save(settings, section, inner, true));
            delete child;
        }
        const DialogUnits du = DialogUnits::application();
        QCOMPARE(settings.value(section, u"XPos"_s).toInt(), du.toUnitsX(closedAt.x()));
        QCOMPARE(settings.value(section, u"Width"_s).toInt(), du.toUnitsX(closedAt.width()));

        auto *inner = new QWidget;
        QMdiSubWindow *child = area.addSubWindow(inner);
        child->setGeometry(0, 0, 100, 100);
        child->show();
        QVERIFY(WindowPlacement::restore(settings, section, inner, true));
        QCOMPARE(child->geometry(), QRect(stored(closedAt.topLeft()), stored(closedAt.size())));

        // Outside the area (a larger frame last time): brought back inside it.
        child->move(900, 700);
        WindowPlacement::ensureVisibleOnDesktop(inner);
        QCOMPARE(child->geometry(), QRect(QPoint(area.viewport()->width() - child->width(),
                                                 area.viewport()->height() - child->height()),
                                          child->size()));
    }

    // Guards against a child window coming back at a saved size that hides its buttons: one
    // larger than the frame's area (saved with a larger frame), or one smaller than its
    // controls need (a picker saved at 176 x 192); and against a called window opening away
    // from the window that called it.
    void placementThatDoesNotFitIsIgnored_data()
    {
        QTest::addColumn<QSize>("saved"); // pixels
        QTest::addColumn<bool>("applied");
        QTest::newRow("fits") << QSize(320, 240) << true;
        QTest::newRow("wider than the area") << QSize(700, 240) << false;
        QTest::newRow("taller than the area") << QSize(320, 500) << false;
        QTest::newRow("smaller than its controls need") << QSize(120, 90) << false;
    }
    void placementThatDoesNotFitIsIgnored()
    {
        QFETCH(QSize, saved);
        QFETCH(bool, applied);
        QMdiArea area;
        area.resize(600, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        const DialogUnits du = DialogUnits::application();
        SettingsFile settings(m_path);
        QVERIFY(settings.edit([&](IniDocument &doc) {
            const QString section = u"UpdateInvoice"_s;
            doc.setValue(section, u"Maximize"_s, u"No"_s);
            doc.setValue(section, u"Minimize"_s, u"No"_s);
            doc.setValue(section, u"XPos"_s, u"0"_s);
            doc.setValue(section, u"YPos"_s, u"0"_s);
            doc.setValue(section, u"Width"_s, QString::number(du.toUnitsX(saved.width())));
            doc.setValue(section, u"Height"_s, QString::number(du.toUnitsY(saved.height())));
        }));
        auto *inner = new QWidget;
        inner->setMinimumSize(200, 150);
        QMdiSubWindow *child = area.addSubWindow(inner);
        child->setGeometry(50, 40, 260, 200);
        child->show();
        const QRect before = child->geometry();
        QCOMPARE(WindowPlacement::restore(settings, u"UpdateInvoice"_s, inner, true), applied);
        if (!applied)
            QCOMPARE(child->geometry(), before);
        else
            QVERIFY(child->geometry() != before);
    }

    // Guards against windows restored off the present desktop (a screen since removed or
    // made smaller) staying out of reach, and against windows already in view being moved.
    void windowsOffTheDesktopAreBroughtBack_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the screen's top-left corner
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected"); // (-1, -1): right or bottom edge on the screen's edge

        QTest::newRow("in view") << QPoint(10, 20) << QSize(200, 100) << QPoint(10, 20);
        QTest::newRow("right of and below the screen")
            << QPoint(5000, 4000) << QSize(200, 100) << QPoint(-1, -1);
        QTest::newRow("left of and above the screen")
            << QPoint(-3000, -50) << QSize(200, 100) << QPoint(0, 0);
        QTest::newRow("hanging over the right edge")
            << QPoint(10000, 30) << QSize(200, 100) << QPoint(-1, 30);
        QTest::newRow("larger than the screen")
            << QPoint(-100, 9000) << QSize(5000, 5000) << QPoint(0, 0);
    }
    void windowsOffTheDesktopAreBroughtBack()
    {
        QFETCH(QPoint, offset);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(size);
        window.move(screen.topLeft() + offset);
        WindowPlacement::ensureVisibleOnDesktop(&window);
        const QSize frame = window.frameGeometry().size();
        const QPoint want(expected.x() < 0 ? screen.right() + 1 - frame.width() : expected.x(),
                          expected.y() < 0 ? screen.bottom() + 1 - frame.height() : expected.y());
        QCOMPARE(window.pos(), screen.topLeft() + want);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
