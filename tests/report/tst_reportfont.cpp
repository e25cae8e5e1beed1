// The printouts' fonts: every family a layout names prints in the one installed face, in the
// weight and slant asked for, with Arial's widths, whatever other fonts the machine has.

#include "reportfont.h"
#include "reportlayout.h"

#include <QFontInfo>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ReportFont)

class TestReportFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a printout's family left to the system's font matching, which picks a
    // face of other widths on a machine without it (and so moves lines on paper): each family
    // and style the printouts use resolves to the installed face, or the test names the package.
    void familiesPrintInTheInstalledFace_data()
    {
        QTest::addColumn<ReportFont>("font");
        QTest::newRow("Arial 10") << ReportFont{u"Arial"_s, 10};
        QTest::newRow("Arial 9 bold") << ReportFont{u"Arial"_s, 9, true};
        QTest::newRow("Arial 14 bold italic") << ReportFont{u"Arial"_s, 14, true, true};
        QTest::newRow("MS Sans Serif 8") << ReportFont{u"MS Sans Serif"_s, 8};
        QTest::newRow("Microsoft Sans Serif 12 bold")
            << ReportFont{u"Microsoft Sans Serif"_s, 12, true};
        QTest::newRow("a family nobody has") << ReportFont{u"No Such Family"_s, 10};
    }
    void familiesPrintInTheInstalledFace()
    {
        QFETCH(ReportFont, font);
        const QString problem = font.resolutionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QFontInfo info(font.toFont());
        QCOMPARE(info.family(), ReportFont::face());
        QCOMPARE(info.bold(), font.bold);
        QCOMPARE(info.italic(), font.italic);
    }

    // Guards against a font of a band missing from the fonts a printout is checked for: the
    // default font and every control's, each once.
    void layoutFontsAreCollected()
    {
        ReportLayout l;
        l.defaultFont = {u"Arial"_s, 10};
        l.pageHeader.add(
            ReportControl::text({0, 0, 100, 100}, u"T"_s).withFont({u"Arial"_s, 14, true}));
        l.pageFooter.add(ReportControl::text({0, 0, 100, 100}, u"F"_s).withFont({u"Arial"_s, 8}));
        ReportGroup g;
        g.footer.add(
            ReportControl::text({0, 0, 100, 100}, u"G"_s).withFont({u"Arial"_s, 14, true}));
        l.groups = {g};
        ReportBand detail;
        detail.add(ReportControl::text({0, 0, 100, 100}, u"D"_s));
        l.details = {detail};
        const QList<ReportFont> expected{{u"Arial"_s, 10}, {u"Arial"_s, 14, true}, {u"Arial"_s, 8}};
        QCOMPARE(reportFonts(l), expected);
    }
};

QTEST_MAIN(TestReportFont)
#include "tst_reportfont.moc"
