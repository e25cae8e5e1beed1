// Relevance scores of the list searches: a few typed letters against whole row texts.

#include "fuzzymatcher.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFuzzyMatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against rows ranked in the wrong order: the better match must score higher.
    void betterMatchesScoreHigher_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("better");
        QTest::addColumn<QString>("worse");

        QTest::newRow("both words vs a look-alike name")
            << u"smith brake"_s << u"John Smith - front brake pads"_s << u"Smyth alternator"_s;
        QTest::newRow("start of a name vs scattered letters")
            << u"smi"_s << u"Smith"_s << u"Samuel Mitchell"_s;
        QTest::newRow("words in order vs reversed")
            << u"front brake"_s << u"front brake pads"_s << u"brake pads, front"_s;
        QTest::newRow("whole word vs start of a word")
            << u"pad"_s << u"brake pad set"_s << u"brake pads"_s;
        QTest::newRow("start of a word vs inside a word")
            << u"rake"_s << u"rake and broom"_s << u"front brake"_s;
        QTest::newRow("inside a word vs letters spread out")
            << u"rake"_s << u"front brake"_s << u"radiator kettle"_s;
        QTest::newRow("letters close vs far apart")
            << u"oil"_s << u"o-il filter"_s << u"oxygen sensor, left"_s;
        QTest::newRow("all letters vs some") << u"civic"_s << u"c i v i c"_s << u"Accord"_s;
        QTest::newRow("every word vs one of them")
            << u"smith 2019 civic"_s << u"Smith, Honda Civic 2019"_s << u"Smith, Ford F-150 2012"_s;
        QTest::newRow("case ignored, order counts")
            << u"SMITH brake"_s << u"smith BRAKE"_s << u"BRAKE smith"_s;
    }
    void betterMatchesScoreHigher()
    {
        QFETCH(QString, query);
        QFETCH(QString, better);
        QFETCH(QString, worse);
        const FuzzyMatcher matcher;
        const int b = matcher.score(query, better);
        const int w = matcher.score(query, worse);
        QVERIFY2(b > w, qPrintable(u"%1 vs %2"_s.arg(b).arg(w)));
    }

    // Guards against scores outside the bands a list relies on to keep or drop rows: words
    // found score high whatever the case or the rest of the row, near misses score low.
    void scoresFallInTheirBands_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");

        QTest::newRow("both words whole, in order")
            << u"smith brake"_s << u"John Smith - front brake pads"_s << 100 << 100;
        QTest::newRow("case ignored") << u"SMITH"_s << u"john smith"_s << 100 << 100;
        QTest::newRow("inside words")
            << u"mit rak"_s << u"John Smith - front brake pads"_s << 75 << 85;
        QTest::newRow("start of a name") << u"smi"_s << u"Smith"_s << 90 << 99;
        QTest::newRow("look-alike name, other job")
            << u"smith brake"_s << u"Smyth alternator"_s << 0 << 30;
        QTest::newRow("scattered letters") << u"smi"_s << u"Samuel Mitchell"_s << 20 << 45;
        QTest::newRow("nothing alike") << u"xyz"_s << u"John Smith"_s << 0 << 0;
        QTest::newRow("other letters") << u"é"_s << u"Cafe"_s << 0 << 0;
        QTest::newRow("accented case ignored") << u"ÉCOLE"_s << u"école auto"_s << 100 << 100;
        QTest::newRow("empty row") << u"smith"_s << QString() << 0 << 0;
        QTest::newRow("empty query") << QString() << u"John Smith"_s << 100 << 100;
        QTest::newRow("blank query") << u"  \t "_s << u"John Smith"_s << 100 << 100;
        QTest::newRow("empty query, empty row") << QString() << QString() << 100 << 100;
        QTest::newRow("query longer than row") << u"brakes and rotors"_s << u"brake"_s << 0 << 40;
    }
    void scoresFallInTheirBands()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(int, least);
        QFETCH(int, most);
        const FuzzyMatcher matcher;
        const int s = matcher.score(query, text);
        QVERIFY2(s >= least && s <= most, qPrintable(QString::number(s)));
        // A prepared query scores exactly as a one-off call.
        QCOMPARE(matcher.prepare(query).score(text), s);
    }

    // Guards against a search that is too slow to run on every keystroke over a large list.
    void scoresALargeListQuickly()
    {
        QStringList rows;
        for (int i = 0; i < 100000; ++i)
            rows.append(u"%1  Customer %2 Johnson-%3  Work order for front brake pads and rotors, "
                        u"2015 Honda Civic, plate ABC-%4"_s.arg(i)
                            .arg(i % 977)
                            .arg(i % 31)
                            .arg(i));
        const FuzzyQuery query = FuzzyMatcher().prepare(u"johnson civic 123"_s);
        QElapsedTimer timer;
        timer.start();
        qint64 total = 0;
        for (const QString &row : rows)
            total += query.score(row);
        const qint64 ms = timer.elapsed();
        QVERIFY(total > 0);
        qInfo("100000 rows scored in %lld ms", ms);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer build runs unoptimised, instrumented code several times slower; the
        // limit holds for the build the shop runs.
        QSKIP("the speed limit is checked in the optimised build");
#endif
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
    }
};

QTEST_GUILESS_MAIN(TestFuzzyMatcher)
#include "tst_fuzzymatcher.moc"
