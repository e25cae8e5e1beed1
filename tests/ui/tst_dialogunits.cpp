// The one rule between pixels and dialog units, in which every window placement is stored.

#include "dialogunits.h"

#include <QApplication>
#include <QTest>

class TestDialogUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a different rounding (truncation, or halves towards zero for windows left
    // of the primary screen) or the horizontal and vertical bases being swapped.
    void convertsByTheRule_data()
    {
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("unitsX"); // average width 8: px * 4 / 8
        QTest::addColumn<int>("unitsY"); // height 13: px * 8 / 13

        QTest::newRow("zero") << 0 << 0 << 0;
        QTest::newRow("half rounds up") << 7 << 4 << 4;                     // 3.5, 4.31
        QTest::newRow("nearest") << 10 << 5 << 6;                           // 5.0, 6.15
        QTest::newRow("below zero, half away from zero") << -7 << -4 << -4; // -3.5, -4.31
        QTest::newRow("below zero, nearest") << -10 << -5 << -6;            // -5.0, -6.15
        QTest::newRow("one character high") << 13 << 7 << 8;                // 6.5, 8.0
        QTest::newRow("below zero, one character high") << -13 << -7 << -8;
        QTest::newRow("wide screen") << 3840 << 1920 << 2363; // 1920.0, 2363.08
    }
    void convertsByTheRule()
    {
        QFETCH(int, px);
        QFETCH(int, unitsX);
        QFETCH(int, unitsY);
        const DialogUnits du(8, 13);
        QCOMPARE(du.toUnitsX(px), unitsX);
        QCOMPARE(du.toUnitsY(px), unitsY);
    }

    // Guards against halves rounded towards zero on the way back to pixels.
    void halvesRoundAwayFromZero_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("pixelsX");  // average width 6: units * 6 / 4
        QTest::addColumn<int>("pixelsY");  // height 12: units * 12 / 8
        QTest::newRow("1") << 1 << 2 << 2; // 1.5
        QTest::newRow("3") << 3 << 5 << 5; // 4.5
        QTest::newRow("-1") << -1 << -2 << -2;
        QTest::newRow("-3") << -3 << -5 << -5;
        QTest::newRow("4") << 4 << 6 << 6;
    }
    void halvesRoundAwayFromZero()
    {
        QFETCH(int, units);
        QFETCH(int, pixelsX);
        QFETCH(int, pixelsY);
        const DialogUnits du(6, 12);
        QCOMPARE(du.toPixelsX(units), pixelsX);
        QCOMPARE(du.toPixelsY(units), pixelsY);
    }

    // Guards against a window creeping across the screen, one rounding step per open and
    // close: units survive the trip to pixels and back, and a pixel position stored once
    // comes back the same at every later save.
    void roundTripIsStable_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("application font") << QApplication::font();
        QFont big = QApplication::font();
        big.setPointSize(20);
        QTest::newRow("large font") << big;
    }
    void roundTripIsStable()
    {
        QFETCH(QFont, font);
        const DialogUnits du = DialogUnits::forFont(font);
        QVERIFY(du.averageCharWidth() >= 1 && du.charHeight() >= 1);
        for (int units = -500; units <= 2000; ++units) {
            QCOMPARE(du.toUnitsX(du.toPixelsX(units)), units);
            QCOMPARE(du.toUnitsY(du.toPixelsY(units)), units);
        }
        for (int px = -300; px <= 3000; ++px) {
            const int onceX = du.toPixelsX(du.toUnitsX(px));
            QVERIFY(qAbs(onceX - px) * 8 <= du.averageCharWidth() + 4);
            QCOMPARE(du.toPixelsX(du.toUnitsX(onceX)), onceX);
            const int onceY = du.toPixelsY(du.toUnitsY(px));
            QVERIFY(qAbs(onceY - px) * 16 <= du.charHeight() + 8);
            QCOMPARE(du.toPixelsY(du.toUnitsY(onceY)), onceY);
        }
    }

    // Guards against the base sizes not following the font: a larger dialog font must give
    // larger units, and the application's rule is the one of its font.
    void basesFollowTheFont()
    {
        QFont big = QApplication::font();
        big.setPointSize(QApplication::font().pointSize() * 3);
        const DialogUnits normal = DialogUnits::application();
        const DialogUnits large = DialogUnits::forFont(big);
        QVERIFY(large.averageCharWidth() > normal.averageCharWidth());
        QVERIFY(large.charHeight() > normal.charHeight());
        const DialogUnits same = DialogUnits::forFont(QApplication::font());
        QCOMPARE(same.averageCharWidth(), normal.averageCharWidth());
        QCOMPARE(same.charHeight(), normal.charHeight());
        QCOMPARE(normal.charHeight(), QFontMetrics(QApplication::font()).height());
    }
};

QTEST_MAIN(TestDialogUnits)
#include "tst_dialogunits.moc"
