// The work order printout: its bands and values on paper (as PDF text against a golden file),
// the type groups by runs of lines with the header's figure in each footer's last column, and
// the procedure's run through progress window and preview to its answer.

#include "errormanager.h"
#include "masterfiles.h"
#include "pdftext.h"
#include "printoutfonts.h"
#include "printworkitem.h"
#include "procedureservices.h"
#include "recordfields.h"
#include "recordreportsource.h"
#include "reportpaginator.h"
#include "reportpreview.h"
#include "reportprocedure.h"
#include "reportprogresswindow.h"
#include "reportrun.h"
#include "settingsfile.h"
#include "workorderfixture.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Parts = PartsAndMaterials.toString();
const QString Labour = ServiceAndLabor.toString();
const QDateTime PrintedAt(QDate(2026, 3, 15), QTime(14, 30));

// The shop, the first company record; its phones typed as bare digits and with dots.
void addShopCompany(ShopFolder &shop)
{
    shop.add<Company>([](Company &c) {
        c.RECID = 1;
        c.NAME = u"Harbor Auto Repair"_s;
        c.ADDRESS = u"480 Commercial Street"_s;
        c.CITY = u"Portland"_s;
        c.STATE = u"ME"_s;
        c.ZIP = u"04101"_s;
        c.PHONE = u"2075550100"_s;
        c.PHONE2 = u"207.555.0101"_s;
    });
    shop.ctx.file<Company>().close();
}

void customer(WorkOrderHeader &h)
{
    h.CompanyNbr = 1;
    h.CustomerID = 1300;
    h.WO_Date = Date::fromQDate(QDate(2026, 3, 14));
    h.WorkCompletedDate = Date::fromQDate(QDate(2026, 3, 18));
    h.Customer_Name = u"Maria Lopez"_s;
    h.Address = u"12 Harbor View Lane"_s;
    h.City_State_Zip = u"Portland, ME 04101"_s;
    h.Phone1 = u"2075550142"_s;
    h.Phone2 = u"(207) 555-0199"_s;
    h.Make = u"Subaru"_s;
    h.Model = u"Outback"_s;
    h.Year = u"2017"_s;
    QVERIFY(h.Odometer.set(decimalOf(u"104233.5"_s)));
    h.Tag = u"4471-KX"_s;
    h.VIN = u"4S4BSANC5H3201234"_s;
    h.Color = u"Twilight Blue"_s;
    QVERIFY(h.Other.set(decimalOf(u"12.50"_s)));
    QVERIFY(h.Environment_Fees.set(decimalOf(u"3.00"_s)));
    QVERIFY(h.Credit.set(decimalOf(u"10.00"_s)));
}

// Parts, Labour, Parts (with a description too wide for its box), then a line of no type.
const QList<LineGiven> GroupedLines{
    {Parts, u"Oil filter"_s, 1, u"8.95"_s},
    {Parts, u"Motor oil 5W-30"_s, 5, u"4.10"_s},
    {Labour, u"Oil change and inspection"_s, 1, u"25.00"_s, false, true},
    {Parts, u"WHEEL BEARING AND HUB ASSEMBLY, FRONT, HEAVY DUTY X"_s, 2, u"89.99"_s},
    {QString(), u"Shop supplies"_s, 1, u"4.00"_s, true, true},
};

QString description()
{
    QStringList paragraphs;
    paragraphs << u"Customer reports a grinding noise from the front left wheel above 30 mph "
                  u"and a slow oil leak after the last change."_s;
    for (int i = 1; i <= 12; ++i)
        paragraphs << u"Check %1: inspect, measure and record the findings for the customer."_s.arg(
            i);
    return paragraphs.join(u'\n');
}

QString golden(const QString &name)
{
    QFile f(QStringLiteral(OSTREVAN_WORKORDERS_GOLDEN) + u'/' + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestPrintWorkItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printoutMatchesGolden();
    void eachTypePrintsOnceWithItsTrueSums();
    void largestAmountsPrintWhole_data();
    void largestAmountsPrintWhole();
    void missingOrEmptyWorkOrderPrintsNothing();
    void previewClosedAnswersCompleted();
    void workOrderWithoutLinesAnswersCancelled();
    void cancelledRunPrintsNothing();
};

// Guards against a band, caption or value missing or moved on paper (the shop's block and
// the work order's number in the page header among them), the authorisation text
// altered (its typographic apostrophe included), a long description running past its box and
// the footers' sums wrong.
void TestPrintWorkItem::printoutMatchesGolden()
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QVERIFY_PRINTOUT_FONTS(workOrderLayout(PrintedAt));
    ShopFolder shop;
    addShopCompany(shop);
    const qint32 wo = addWorkOrder(shop, customer, GroupedLines, description());
    const QString pdf = shop.dir.filePath(u"wo.pdf"_s);
    QString why;
    QCOMPARE(printDocumentToPdf(shop.ctx, workOrderPrintout(), wo, pdf, &why, PrintedAt),
             PrintoutOutcome::Written);

    QCOMPARE(WorkOrderAuthorizationNote.size(), 333);
    QCOMPARE(WorkOrderAuthorizationNote.count(u'\u2019'), 1);
    QString text = pdfLayoutText(pdf);
    // The footer's stamps follow the system's regional formats; the golden file keeps them out.
    static const QRegularExpression stamps(u"^Date:\\s+.*\\s+Time:\\s+.*\\s+Page (\\d+)$"_s,
                                           QRegularExpression::MultilineOption);
    text.replace(stamps, u"Date:  [date]  Time:  [time]  Page \\1"_s);
    const QString expected = golden(u"workorder_groups.txt"_s);
    if (text != expected) {
        QFile out(QDir::temp().filePath(u"workorder_groups.actual.txt"_s));
        if (out.open(QIODevice::WriteOnly))
            out.write(text.toUtf8());
        QFile::remove(QDir::temp().filePath(u"workorder_groups.actual.pdf"_s));
        QFile::copy(pdf, QDir::temp().filePath(u"workorder_groups.actual.pdf"_s));
    }
    QCOMPARE(text, expected);
}

// Guards against a type printed twice when its lines are not stored together (Parts, Labour,
// Parts), each footer then showing the whole type's figure under lines that add up to less:
// each type prints once, parts first, its lines in stored order, its footer their sum.
void TestPrintWorkItem::eachTypePrintsOnceWithItsTrueSums()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, customer, GroupedLines);
    QVERIFY(shop.ctx.file<WorkOrderItem>().open());
    DocumentReport report(shop.ctx, workOrderPrintout(), wo);
    const ReportLayout layout = workOrderLayout(PrintedAt);
    ReportPaginator paginator(layout);
    while (report.source().next())
        paginator.add(report.source());
    const ReportDocument doc = paginator.finish();
    shop.ctx.file<WorkOrderItem>().close();

    QStringList groups;
    QStringList descriptions;
    QStringList footerLastColumn;
    bool inFooter = false;
    for (const ReportPage &page : doc.pages) {
        for (const ReportItem &item : page.items) {
            inFooter = inFooter || item.text == u"Sub Totals:";
            // Type captions sit at the left edge of the body, in bold, one per group header.
            if (item.kind == ReportItem::Kind::Text && item.rect.left() == 250 + 31 &&
                item.font.bold && item.rect.top() > 1020 + 2958 - 1)
                groups << item.text;
            // Line descriptions, in the body below the headings (the page footer's date
            // stands at the same left edge).
            if (item.kind == ReportItem::Kind::Text && item.rect.left() == 250 + 490 &&
                item.text != u"Description" && item.rect.top() < 10500)
                descriptions << item.text;
            if (inFooter && item.kind == ReportItem::Kind::Text && item.rect.left() == 250 + 6880) {
                footerLastColumn << item.text.trimmed();
                inFooter = false;
            }
        }
    }
    QCOMPARE(groups, (QStringList{Parts, Labour, QString()}));
    QCOMPARE(descriptions, (QStringList{u"Oil filter"_s, u"Motor oil 5W-30"_s,
                                        u"WHEEL BEARING AND HUB ASSEMBLY, FRONT, HEAVY DUTY"_s,
                                        u"Oil change and inspection"_s, u"Shop supplies"_s}));
    // Parts: 8.95 + 20.50 + 179.98 = 209.43, tax 1 14.67, tax 2 2.10: 226.20; labour 25.00 +
    // 1.75; the line of no type 4.00.
    QCOMPARE(footerLastColumn, (QStringList{u"$226.20"_s, u"$26.75"_s, u"$4.00"_s}));
}

// Guards against an amount cut or shown as # marks on paper: the largest amount each field can
// hold, and the largest credit, prints whole; a line's total adds its extended amount and
// both taxes, each at its largest.
void TestPrintWorkItem::largestAmountsPrintWhole_data()
{
    QTest::addColumn<QStringList>("assignments"); // FIELD=VALUE, stored last
    QTest::addColumn<QString>("shown");
    const auto both = [](const QString &field, const QString &largest, const QString &shown) {
        QTest::addRow("%s largest", qPrintable(field))
            << QStringList{field + u'=' + largest} << shown;
        QTest::addRow("%s credit", qPrintable(field))
            << QStringList{field + u"=-"_s + largest} << u'-' + shown;
    };
    for (const QString &f : {u"WOR:PRICE"_s, u"WOR:TOTAL"_s, u"WOH:Total"_s})
        both(f, u"9999999.99"_s, u"$9,999,999.99"_s);
    for (const QString &f :
         {u"WOR:TAX1"_s, u"WOR:TAX2"_s, u"WOH:Other"_s, u"WOH:Environment_Fees"_s, u"WOH:Credit"_s})
        both(f, u"99999.99"_s, u"$99,999.99"_s);
    QTest::newRow("line total largest")
        << QStringList{u"WOR:TOTAL=9999999.99"_s, u"WOR:TAX1=99999.99"_s, u"WOR:TAX2=99999.99"_s}
        << u"$10,199,999.97"_s;
    QTest::newRow("line total credit")
        << QStringList{u"WOR:TOTAL=-9999999.99"_s, u"WOR:TAX1=-99999.99"_s, u"WOR:TAX2=-99999.99"_s}
        << u"-$10,199,999.97"_s;
}

void TestPrintWorkItem::largestAmountsPrintWhole()
{
    QFETCH(QStringList, assignments);
    QFETCH(QString, shown);
    ShopFolder shop;
    const auto touch = [&assignments](auto &record, QStringView prefix) {
        for (const QString &a : assignments)
            if (a.startsWith(prefix))
                setField(record, a.section(u'=', 0, 0), a.section(u'=', 1));
    };
    const qint32 wo = addWorkOrder(
        shop, customer, {{Parts, u"Oil filter"_s, 1, u"8.95"_s}}, QString(),
        [&](WorkOrderItem &l) { touch(l, u"WOR:"); },
        [&](WorkOrderHeader &h) { touch(h, u"WOH:"); });
    const QString pdf = shop.dir.filePath(u"wo.pdf"_s);
    QString why;
    QCOMPARE(printDocumentToPdf(shop.ctx, workOrderPrintout(), wo, pdf, &why, PrintedAt),
             PrintoutOutcome::Written);
    const QStringList words = pdfLayoutText(pdf).split(QRegularExpression(u"\\s+"_s));
    QVERIFY2(words.contains(shown), qPrintable(words.join(u' ')));
}

// Guards against an empty PDF (or a crash) for a work order that is missing or has no lines.
void TestPrintWorkItem::missingOrEmptyWorkOrderPrintsNothing()
{
    ShopFolder shop;
    const qint32 empty = addWorkOrder(shop, customer, {});
    const QString pdf = shop.dir.filePath(u"none.pdf"_s);
    QString why;
    QCOMPARE(printDocumentToPdf(shop.ctx, workOrderPrintout(), empty, pdf, &why, PrintedAt),
             PrintoutOutcome::NoLines);
    QVERIFY(why.contains(QString::number(empty)));
    QCOMPARE(printDocumentToPdf(shop.ctx, workOrderPrintout(), 4711, pdf, &why, PrintedAt),
             PrintoutOutcome::NoSuchDocument);
    QVERIFY(why.contains(u"4711"_s));
    QVERIFY(!QFile::exists(pdf));
}

// Guards against the caller never hearing back, the progress and preview placements not being
// kept, and the lines' file left open after the preview closes.
void TestPrintWorkItem::previewClosedAnswersCompleted()
{
    ShopFolder shop;
    ErrorManager errors;
    SettingsFile settings(shop.dir.filePath(u"Ostrevan.INI"_s));
    const ProcedureServices services{&settings, &errors, nullptr, {}};
    addWorkOrder(shop, customer, GroupedLines);

    const int opens = shop.ctx.file<WorkOrderItem>().openCount();
    PrintWorkItem print(shop.ctx, services);
    QSignalSpy answered(&print, &PrintWorkItem::finished);
    print.start();
    QVERIFY(print.procedure()->run()->progressWindow());
    QCOMPARE(print.procedure()->run()->progressWindow()->windowTitle(), u"Report WorkOrderItem"_s);
    QTRY_VERIFY(print.procedure()->preview());
    ReportPreview *preview = print.procedure()->preview();
    QCOMPARE(preview->document().pages.size(), 1);
    QCOMPARE(preview->windowTitle(),
             u"Work Order %1"_s.arg(shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo));
    QVERIFY(preview->isMaximized());
    QCOMPARE(answered.size(), 0);

    preview->close();
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().value<Response>(), Response::Completed);
    QCOMPARE(shop.ctx.response, Response::Completed);
    QCOMPARE(shop.ctx.file<WorkOrderItem>().openCount(), opens);
    QCOMPARE(settings.value(u"PrintWorkItem"_s, u"Maximize"_s), u"No"_s);
    QCOMPARE(settings.value(u"PrintWorkItem Preview"_s, u"Maximize"_s), u"Yes"_s);
}

// Guards against an empty preview for a work order without lines: "No Records" is shown and
// the caller hears cancelled.
void TestPrintWorkItem::workOrderWithoutLinesAnswersCancelled()
{
    ShopFolder shop;
    ErrorManager errors;
    SettingsFile settings(shop.dir.filePath(u"Ostrevan.INI"_s));
    const ProcedureServices services{&settings, &errors, nullptr, {}};
    addWorkOrder(shop, customer, {});

    PrintWorkItem print(shop.ctx, services);
    QSignalSpy answered(&print, &PrintWorkItem::finished);
    print.start();
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().value<Response>(), Response::Cancelled);
    QVERIFY(!print.procedure()->preview());
    QCOMPARE(shop.sink.messages().last().title, u"No Records"_s);
    QCOMPARE(shop.sink.messages().last().text, u"There are no records available to process."_s);
}

// Guards against a cancelled run still opening the preview, or leaving its caller waiting.
void TestPrintWorkItem::cancelledRunPrintsNothing()
{
    ShopFolder shop;
    ErrorManager errors;
    SettingsFile settings(shop.dir.filePath(u"Ostrevan.INI"_s));
    const ProcedureServices services{&settings, &errors, nullptr, {}};
    addWorkOrder(shop, customer, GroupedLines);

    PrintWorkItem print(shop.ctx, services);
    QSignalSpy answered(&print, &PrintWorkItem::finished);
    print.start();
    QTest::mouseClick(print.procedure()->run()->progressWindow()->cancelButton(), Qt::LeftButton);
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().value<Response>(), Response::Cancelled);
    QTest::qWait(50);
    QVERIFY(!print.procedure()->preview());
    QCOMPARE(answered.size(), 1);
}

QTEST_MAIN(TestPrintWorkItem)
#include "tst_printworkitem.moc"
