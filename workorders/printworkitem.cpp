/*
 * Describes the work order printout as data. workOrderLayout() assembles a page header, two nested
 * groups, one detail band and a page footer from helpers that each return one band.
 * workOrderPrintout() bundles that layout with the header and line files, their keys, the type
 * order and the first company record for RecordPrintout. The amount columns share right-edge
 * constants, so headings, lines, type subtotals and the totals block line up. Each line's total is
 * computed at print time from three of its fields.
 */
#include "printworkitem.h"

#include "context.h"
#include "firstcompany.h"
#include "picture.h"
#include "reportvalues.h"
#include "shopblock.h"
#include "workorderamounts.h"
#include "workorderfiles.h"
#include "workorderkeys.h"

using namespace Qt::StringLiterals;

// Printed wrapped in a 4490 by 1150 box at the left of the totals band, beside the fee amounts,
// which start at x 5100.
const QString WorkOrderAuthorizationNote =
    u"I hereby authorize the above repair work to be done along with the necessary materials "
    u"and hereby grant you and your employees\u2019 permission to operate the vehicle herein "
    u"described for the purpose of testing another inspection.  An express mechanics lien is "
    u"hereby acknowledged on above vehicle to secure the amount of repairs thereto."_s;

namespace {

// The base font. Captions take sized() and bolded() variants of it.
const ReportFont Sans{u"Microsoft Sans Serif"_s, 8};

// Amounts print right-aligned in boxes whose right edges line up from heading to footer. Each
// box holds the largest amount of its field with a minus sign: -$9,999,999.99 for a price and
// an extended amount (dec(9,2)), -$99,999.99 for a tax (dec(7,2)), and their sum in the total.
constexpr int QtyRight = 3900;
// Each column starts 20 past the right edge of the one before it. Qty spans 3417 to 3900 (483
// wide), price and extended 800 each, both taxes 640 each, and total 6880 to 7948 (1068).
constexpr int PriceRight = 4720;
constexpr int ExtendedRight = 5540;
constexpr int Tax1Right = 6200;
constexpr int Tax2Right = 6860;
constexpr int TotalRight = 7948;
// A price or extended amount, a tax, and a line's or a type's total (price, extended and both
// taxes: 10,199,999.97 at most).
constexpr QStringView Amount = u"n$-14.2";
// A tax, and in the totals band also each fee and the credit.
constexpr QStringView Tax = u"n$-11.2";
constexpr QStringView RowTotal = u"n$-15.2";

// A right-aligned field with its picture, spanning from x to the right edge constant of its
// column.
ReportControl amount(int x, int y, int right, const QString &field, QStringView picture)
{
    return ReportControl::field(spanTo(x, y, right), field)
        .pictured(picture)
        .aligned(Qt::AlignRight);
}

// Headings sit at y 229, the row of the "Description" caption in the type header.
ReportControl heading(int x, int right, const QString &text)
{
    return ReportControl::text(spanTo(x, 229, right), text).aligned(Qt::AlignRight);
}

// A value that is not a Decimal gives a default Decimal, so the line total can still be added up.
Decimal dec(const ReportValues &r, const QString &name)
{
    const QVariant v = r.value(name);
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>() : Decimal();
}

// Printed once at the start of each work order. The customer's lines sit at the left and the
// vehicle's labelled lines at the right, followed by the wrapped description of the work.
ReportBand customerAndVehicle()
{
    ReportBand b;
    b.height = 2958;
    const ReportFont caption = Sans.sized(9).bolded();
    b.add(
        ReportControl::text(QRect(42, 83, 2500, 200), u"Customer Information"_s).withFont(caption));
    b.add(ReportControl::text(QRect(2844, 83, 2500, 200), u"Vehicle Information"_s)
              .withFont(caption));
    b.add(ReportControl::text(QRect(6854, 83, 340, 200), u"Date:"_s).withFont(caption));
    b.add(ReportControl::field(QRect(7198, 83, 800, 200), u"WOH:WO_Date"_s)
              .pictured(u"d2")
              .aligned(Qt::AlignLeft)
              .withFont(caption));

    // 2844 - 250 - 60 = 2534, so customer text stops 60 short of the vehicle column at x 2844.
    const int customerWidth = 2844 - 250 - 60;
    b.add(ReportControl::field(QRect(250, 302, customerWidth, 167), u"WOH:Customer_Name"_s));
    b.add(ReportControl::field(QRect(250, 469, customerWidth, 156), u"WOH:Address"_s));
    b.add(ReportControl::field(QRect(250, 625, customerWidth, 167), u"WOH:City_State_Zip"_s));
    b.add(ReportControl::field(QRect(250, 792, customerWidth, 156), u"WOH:Phone1"_s)
              .pictured(u"P(###)###-####PB"));
    b.add(ReportControl::field(QRect(250, 948, customerWidth, 156), u"WOH:Phone2"_s)
              .pictured(u"P(###)###-####PB"));

    // Each label sits at x 3052 and its value at x 3635, on the row y given here. The rows step by
    // about 156 to 167.
    const struct
    {
        QString label;
        QString field;
        int y;
    } vehicle[] = {
        {u"Make:"_s, u"WOH:Make"_s, 302},    {u"Model:"_s, u"WOH:Model"_s, 469},
        {u"Year:"_s, u"WOH:Year"_s, 625},    {u"Odometer:"_s, u"WOH:Odometer"_s, 792},
        {u"Tag:"_s, u"WOH:Tag"_s, 948},      {u"VIN:"_s, u"WOH:VIN"_s, 1104},
        {u"Color:"_s, u"WOH:Color"_s, 1260},
    };
    for (const auto &v : vehicle) {
        b.add(ReportControl::text(QRect(3052, v.y, 560, 156), v.label));
        ReportControl value = ReportControl::field(QRect(3635, v.y, 4300, 156), v.field);
        // Only the odometer gets a number picture. The other vehicle fields print as stored.
        if (v.field == u"WOH:Odometer")
            value.pictured(u"n-14.2").aligned(Qt::AlignLeft);
        b.add(value);
    }

    b.add(ReportControl::text(QRect(115, 1583, 3000, 190), u"Description of Work"_s)
              .withFont(Sans.bolded()));
    b.add(ReportControl::field(QRect(115, 1792, 7750, 1094), u"WOH:Description"_s).wrapped());
    return b;
}

// Printed at each change of type: the type's name in bold, the column headings, and a rule under
// them.
ReportBand typeHeader()
{
    ReportBand b;
    b.height = 427;
    b.add(ReportControl::field(QRect(31, 31, 4000, 190), u"WOR:TYPE"_s).withFont(Sans.bolded()));
    b.add(ReportControl::text(QRect(490, 229, 2000, 180), u"Description"_s));
    b.add(heading(3417, QtyRight, u"Qty"_s));
    b.add(heading(3920, PriceRight, u"Price"_s));
    b.add(heading(4740, ExtendedRight, u"Extended"_s));
    b.add(heading(5560, Tax1Right, u"Tax 1"_s));
    b.add(heading(6220, Tax2Right, u"Tax 2"_s));
    b.add(heading(6880, TotalRight, u"Total"_s));
    b.add(ReportControl::rule(198, 415, 7740));
    return b;
}

// A line's extended amount and both its taxes.
ReportControl rowTotal(int y)
{
    // For example, an extended amount of 100.00 with taxes of 6.00 and 1.00 prints 107.00. The
    // stored TOTAL is the extended amount, so the taxes are added here.
    return ReportControl::computed(spanTo(6880, y, TotalRight),
                                   [](const ReportValues &r) {
                                       return QVariant::fromValue(dec(r, u"WOR:TAX1"_s) +
                                                                  dec(r, u"WOR:TAX2"_s) +
                                                                  dec(r, u"WOR:TOTAL"_s));
                                   })
        .pictured(RowTotal)
        .aligned(Qt::AlignRight);
}

ReportBand lineDetail()
{
    ReportBand b;
    b.height = 229;
    // The description ends at 3380, 37 short of the Qty column at 3417.
    b.add(ReportControl::field(QRect(490, 10, 3380 - 490, 200), u"WOR:DESCRIPTION"_s)
              .pictured(u"s50"));
    b.add(amount(3417, 10, QtyRight, u"WOR:QTY"_s, u"n-14"));
    b.add(amount(3920, 10, PriceRight, u"WOR:PRICE"_s, Amount));
    b.add(amount(4740, 10, ExtendedRight, u"WOR:TOTAL"_s, Amount));
    b.add(amount(5560, 10, Tax1Right, u"WOR:TAX1"_s, Tax));
    b.add(amount(6220, 10, Tax2Right, u"WOR:TAX2"_s, Tax));
    b.add(rowTotal(10));
    return b;
}

// Type subtotals. Qty and price have no sum. Extended, both taxes and the computed line total do.
ReportBand typeFooter()
{
    ReportBand b;
    b.height = 292;
    b.add(ReportControl::rule(31, 20, 7906));
    b.add(ReportControl::text(QRect(31, 62, 1500, 200), u"Sub Totals:"_s));
    b.add(amount(4740, 62, ExtendedRight, u"WOR:TOTAL"_s, Amount).summed());
    b.add(amount(5560, 62, Tax1Right, u"WOR:TAX1"_s, Tax).summed());
    b.add(amount(6220, 62, Tax2Right, u"WOR:TAX2"_s, Tax).summed());
    // The true sum of the lines printed above it, as the other columns are.
    b.add(rowTotal(62).summed());
    return b;
}

// Printed once after each work order's last type: fees, credit and the grand total at the right,
// with the authorisation text, signature lines and two dates at the left.
ReportBand totalsAndSignatures()
{
    ReportBand b;
    b.height = 1990;
    const struct
    {
        QString label;
        QString field;
        int y;
    } fees[] = {
        {u"Shop Fees:"_s, u"WOH:Other"_s, 187},
        {u"Environmental Fees:"_s, u"WOH:Environment_Fees"_s, 365},
        {u"Credit:"_s, u"WOH:Credit"_s, 542},
    };
    // The labels are right-aligned to end at 6950, and the amounts run from 7000 to the total
    // column's right edge.
    for (const auto &f : fees) {
        b.add(ReportControl::text(spanTo(5100, f.y, 6950, 170), f.label).aligned(Qt::AlignRight));
        b.add(amount(7000, f.y, TotalRight, f.field, Tax));
    }
    const ReportFont big = Sans.sized(10).bolded();
    b.add(ReportControl::text(spanTo(5100, 719, 6950, 210), u"Total:"_s)
              .aligned(Qt::AlignRight)
              .withFont(big));
    // The grand total takes the price picture rather than the tax picture, in the larger bold
    // font.
    b.add(amount(6960, 719, TotalRight, u"WOH:Total"_s, Amount).withFont(big));

    b.add(ReportControl::text(QRect(31, 42, 4490, 1150), WorkOrderAuthorizationNote).wrapped());
    b.add(ReportControl::text(
        QRect(42, 1229, 4900, 200),
        u"Work Authorized by:__________________________________________________________"_s));
    b.add(ReportControl::text(
        QRect(42, 1594, 4900, 200),
        u"Delivered to:_____________________________________________________________________"_s));
    b.add(ReportControl::text(QRect(4979, 1229, 850, 200), u"Date Promised:"_s));
    b.add(ReportControl::field(QRect(5833, 1229, 900, 200), u"WOH:WorkCompletedDate"_s)
              .pictured(u"d2B")
              .aligned(Qt::AlignLeft));
    b.add(ReportControl::text(QRect(4979, 1594, 850, 200), u"Date Delivered:"_s));
    b.add(ReportControl::field(QRect(5833, 1594, 900, 200), u"WOH:AuthorizedDate"_s)
              .pictured(u"d2B")
              .aligned(Qt::AlignLeft));
    return b;
}

// The day and time are taken from printedAt once and captured by value, so every page prints the
// same stamp.
ReportBand pageFooter(const QDateTime &printedAt)
{
    ReportBand b;
    b.height = 250;
    const ReportFont arial = ReportFont::arial(8);
    // The D17 picture is given the Julian day number, and T7 is given the value that
    // Picture::timeValue() derives from the time.
    const qint32 day = qint32(printedAt.date().toJulianDay());
    const qint32 time = Picture::timeValue(printedAt.time());
    // A long date ("Wednesday, September 30, 2026") needs about 1.6 inches: the time stands
    // after the longest one instead of cutting it.
    b.add(ReportControl::text(QRect(115, 52, 370, 180), u"Date:"_s).withFont(arial));
    b.add(ReportControl::computed(QRect(490, 52, 1780, 180),
                                  [day](const ReportValues &) { return QVariant(day); })
              .pictured(u"D17")
              .aligned(Qt::AlignLeft)
              .withFont(arial));
    b.add(ReportControl::text(QRect(2300, 52, 300, 180), u"Time:"_s).withFont(arial));
    b.add(ReportControl::computed(QRect(2602, 52, 900, 180),
                                  [time](const ReportValues &) { return QVariant(time); })
              .pictured(u"T7")
              .aligned(Qt::AlignLeft)
              .withFont(arial));
    // The page number sits at the right, from 6950 to 7950.
    b.add(ReportControl::pageNumber(QRect(6950, 52, 1000, 180)).withFont(arial));
    return b;
}

} // namespace

// The page regions stack with no overlap: header 250 to 1010, body 1020 to 10500, footer 10500 to
// 10750.
ReportLayout workOrderLayout(const QDateTime &printedAt)
{
    ReportLayout l;
    l.title = u"Work Order"_s;
    l.defaultFont = ReportFont{u"MS Sans Serif"_s, 8};
    l.page.pageSize = QPageSize(QPageSize::Letter);
    // The page header holds the title, the shop (from the first company record, as the
    // invoice prints it) at the left and the work order's number at the right.
    l.page.header = QRect(250, 250, 8000, 760);
    l.page.body = QRect(250, 1020, 8000, 9480);
    l.page.footer = QRect(250, 10500, 8000, 250);

    l.pageHeader.height = 760;
    l.pageHeader.add(ReportControl::text(QRect(0, 0, 8000, 302), u"Work Order"_s)
                         .withFont(Sans.sized(12).bolded())
                         .aligned(Qt::AlignHCenter | Qt::AlignTop));
    addShopBlock(l.pageHeader, 42, 0, 2700, 139);
    const ReportFont caption = Sans.sized(9).bolded();
    l.pageHeader.add(ReportControl::text(spanTo(5200, 0, 7150, 200), u"Work Order #:"_s)
                         .aligned(Qt::AlignRight)
                         .withFont(caption));
    // The number is printed left-aligned, just right of its right-aligned caption, which ends at
    // 7150.
    l.pageHeader.add(ReportControl::field(QRect(7198, 0, 800, 200), u"WOH:WorkOrderNo"_s)
                         .pictured(u"n_10")
                         .aligned(Qt::AlignLeft)
                         .withFont(caption));

    // The outer group breaks on each work order's number. Its header and footer bracket all of
    // that work order's types.
    ReportGroup workOrder;
    workOrder.breakField = u"WOR:WORKORDERNO"_s;
    workOrder.header = customerAndVehicle();
    workOrder.footer = totalsAndSignatures();

    // The source brings each type's lines together (see workOrderPrintout()), so each type
    // prints once, with the sums of all its lines.
    ReportGroup type;
    // The inner group breaks on type inside one work order, which is why it follows the work order
    // group in l.groups.
    type.breakField = u"WOR:TYPE"_s;
    type.header = typeHeader();
    type.footer = typeFooter();
    l.groups = {workOrder, type};
    l.details = {lineDetail()};
    l.pageFooter = pageFooter(printedAt);
    return l;
}

const DocumentPrintout &workOrderPrintout()
{
    // Built once on first call, as a function-local static, and shared by every PrintWorkItem.
    // Only printedAt differs between runs, since the layout lambda ignores the context.
    static const DocumentPrintout printout{
        .procedure = u"PrintWorkItem"_s,
        .title = u"Work Order"_s,
        .progressTitle = u"Report WorkOrderItem"_s,
        .header = FileId::WorkOrderHeader,
        .headerKey = WorkOrderKeys::headerByNumber(),
        .lines = FileId::WorkOrderItem,
        .linesKey = WorkOrderKeys::linesByWorkOrder(),
        // Parts and materials first, then service and labour, then any other type; each
        // type's lines in the order they were stored.
        .groupField = u"WOR:TYPE"_s,
        .groupOrder = {PartsAndMaterials.toString(), ServiceAndLabor.toString()},
        .records = {{FileId::Company, readFirstCompany}},
        .layout = [](Context &, const QDateTime &printedAt) { return workOrderLayout(printedAt); },
    };
    return printout;
}

// All behaviour comes from RecordPrintout, driven by the shared description.
PrintWorkItem::PrintWorkItem(Context &caller, const ProcedureServices &services, QWidget *parent)
    : RecordPrintout(workOrderPrintout(), caller, services, parent)
{
}
