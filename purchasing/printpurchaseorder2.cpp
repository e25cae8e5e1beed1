/*
 * Builds the printed purchase order's layout and the description that ties it to the files it
 * reads. A page header carries the title, the shop block and the order's fields. One group per
 * order prints the vendor, the ship-to address and the column headings as its header and the
 * totals as its footer, repeats the headings on further pages, and prints one detail band per
 * line. Column right edges are shared constants so that headings and line amounts line up.
 * purchaseOrderPrintout builds the description once, and the PrintPurchaseOrder2 window hands it
 * to RecordPrintout.
 */
#include "printpurchaseorder2.h"

#include "firstcompany.h"
#include "masterfiles.h"
#include "picture.h"
#include "purchasefiles.h"
#include "purchasekeys.h"
#include "reportvalues.h"
#include "shopblock.h"

using namespace Qt::StringLiterals;

namespace {

// Arial is the layout's default font; Label, one point smaller, is used for labels, headings and
// line amounts.
const ReportFont Arial = ReportFont::arial(10);
const ReportFont Label = ReportFont::arial(9);

// Amounts print right-aligned in boxes whose right edges line up from heading to detail, in
// the labels' size so that seven columns of the largest amounts fit beside the description:
// each box holds -$99,999.99, the line total (the sum of four such amounts) -$399,999.96.
constexpr int QtyRight = 3274;
// Each amount column ends 690 after the one before (3274, 3964, 4654 … 6724), which leaves a gap
// of 10 between a 680-wide box and the next. The total column ends 755 later, so its 745-wide box
// keeps the same gap of 10.
constexpr int AmountRight = 3964;
constexpr int ExtendedRight = 4654;
constexpr int CoreRight = 5344;
constexpr int Tax1Right = 6034;
constexpr int Tax2Right = 6724;
constexpr int TotalRight = 7479;
constexpr int AmountWidth = 680;
constexpr int TotalWidth = 745;
constexpr QStringView LineAmount = u"n$-11.2";
constexpr QStringView LineTotal = u"n$-12.2";

// The box spans width to the left of right, at y 10 in its band; with the defaults a price box
// runs from 3284 to 3964.
ReportControl amount(int right, const QString &field, QStringView picture = LineAmount,
                     int width = AmountWidth)
{
    // With the minus sign: a returned part is a credit from the vendor, never a charge.
    return ReportControl::field(spanTo(right - width, 10, right), field)
        .pictured(picture)
        .aligned(Qt::AlignRight)
        .withFont(Label);
}

// Headings always use AmountWidth, even over the wider total column; because they are
// right-aligned, they still end where the amounts below them end.
ReportControl heading(int y, int right, const QString &text)
{
    return ReportControl::text(spanTo(right - AmountWidth, y, right), text)
        .aligned(Qt::AlignRight)
        .withFont(Label);
}

/// A label ending just before \p x, right-aligned, and the value after it.
void labelled(ReportBand &b, int x, int y, const QString &label, ReportControl value)
{
    // With x at 6104 the label runs from 4404 to 6064, leaving 40 before the value.
    b.add(ReportControl::text(spanTo(x - 1700, y, x - 40, 190), label)
              .aligned(Qt::AlignRight)
              .withFont(Label));
    b.add(std::move(value));
}

QString trimmed(const ReportValues &r, const QString &name)
{
    return r.value(name).toString().trimmed();
}

ReportBand pageHeader()
{
    ReportBand b;
    b.height = 1677;
    b.add(ReportControl::text(QRect(3146, 21, 2500, 300), u"Purchase Order"_s)
              .withFont(ReportFont::arial(14).bolded().italicised()));

    addShopBlock(b, 104, 781, 3500, 139);

    // Values start where the labels end and run to 7521, so each value box is 1417 wide.
    constexpr int ValueX = 6104;
    const auto value = [](int y, const QString &field) {
        return ReportControl::field(QRect(ValueX, y, 7521 - ValueX, 170), field).pictured(u"s20");
    };
    labelled(b, ValueX, 479, u"PO #:"_s, value(479, u"PURA:OrderNO"_s));
    labelled(
        b, ValueX, 635, u"Date:"_s,
        ReportControl::computed(QRect(ValueX, 635, 7521 - ValueX, 170), [](const ReportValues &r) {
            // The day number held as digits.
            return QVariant(trimmed(r, u"PURA:Date"_s).toInt());
        }).pictured(u"d2B"));
    labelled(b, ValueX, 781, u"Requisitioner:"_s, value(781, u"PURA:Requistioner"_s));
    labelled(b, ValueX, 917, u"Ship Via:"_s, value(917, u"PURA:ShipVia"_s));
    labelled(b, ValueX, 1052, u"Terms:"_s, value(1052, u"PURA:Terms"_s));
    labelled(b, ValueX, 1187, u"F.O.B. Point:"_s, value(1187, u"PURA:FOB_Point"_s));
    return b;
}

// Declared ahead of its definition because vendorAndShipTo, below, already adds the headings.
void addHeadings(ReportBand &b, int y);

ReportBand vendorAndShipTo()
{
    ReportBand b;
    b.height = 2010;
    constexpr int VendorWidth = 4500;
    b.add(ReportControl::field(QRect(73, 594, VendorWidth, 200), u"VEN:VENDORNAME"_s)
              .pictured(u"s30"));
    b.add(
        ReportControl::field(QRect(73, 823, VendorWidth, 200), u"VEN:ADDRESS"_s).pictured(u"s35"));
    b.add(ReportControl::computed(QRect(73, 1052, VendorWidth, 200), [](const ReportValues &r) {
        return QVariant(printedCityStateZip(r, u"VEN"_s));
    }));
    b.add(ReportControl::field(QRect(73, 1312, VendorWidth, 200), u"VEN:PHONE"_s)
              .pictured(u"P(###)###-####PB"));

    constexpr int ShipX = 4729;
    constexpr int ShipWidth = 7479 - ShipX;
    b.add(ReportControl::text(QRect(ShipX, 73, ShipWidth, 200), u"Ship To:"_s).withFont(Label));
    const struct
    {
        QString field;
        int y;
    } shipTo[] = {
        {u"PURA:ShipToName"_s, 333},   {u"PURA:ShipToCompanyName"_s, 594},
        {u"PURA:ShipToStreet"_s, 823}, {u"PURA:ShipToCSZ"_s, 1052},
        {u"PURA:ShipToPhone"_s, 1312},
    };
    for (const auto &s : shipTo) {
        ReportControl value = ReportControl::field(QRect(ShipX, s.y, ShipWidth, 200), s.field);
        if (s.field == u"PURA:ShipToPhone")
            value.pictured(PrintedPhone);
        b.add(value);
    }

    // Headings at 1719 put their rule at 1906, inside the band's height of 2010, so the first line
    // prints just under them.
    addHeadings(b, 1719);
    return b;
}

// The column headings of the lines at \p y, with the rule under them.
void addHeadings(ReportBand &b, int y)
{
    b.add(ReportControl::text(QRect(31, y, 900, 170), u"Product #"_s).withFont(Label));
    b.add(ReportControl::text(QRect(948, y, 2000, 170), u"Description"_s).withFont(Label));
    b.add(heading(y, QtyRight, u"Qty"_s));
    b.add(heading(y, AmountRight, u"Amount"_s));
    b.add(heading(y, ExtendedRight, u"Extended"_s));
    b.add(heading(y, CoreRight, u"Core Chg"_s));
    b.add(heading(y, Tax1Right, u"Tax 1"_s));
    b.add(heading(y, Tax2Right, u"Tax 2"_s));
    b.add(heading(y, TotalRight, u"Total"_s));
    // The rule sits 187 below the top of the headings and runs from 31 to 7403.
    b.add(ReportControl::rule(31, y + 187, 7372));
}

// The headings again at the top of each further page of a long order.
ReportBand continuedHeadings()
{
    ReportBand b;
    b.height = 280;
    // At 20 the rule lands at 207, within the band's height of 280.
    addHeadings(b, 20);
    return b;
}

ReportBand lineDetail()
{
    ReportBand b;
    b.height = 240;
    b.add(ReportControl::field(QRect(31, 10, 900, 200), u"PIT:PRODUCTNO"_s).pictured(u"S12"));
    b.add(ReportControl::field(spanTo(948, 10, 2814), u"PIT:DESCRIPTION"_s).pictured(u"S30"));
    // The quantity box ends at QtyRight and uses the label font, right-aligned, so it lines up
    // under the Qty heading.
    b.add(ReportControl::field(spanTo(2834, 10, QtyRight), u"PIT:QTY"_s)
              .pictured(u"n-7")
              .aligned(Qt::AlignRight)
              .withFont(Label));
    b.add(amount(AmountRight, u"PIT:PRICE"_s));
    b.add(amount(ExtendedRight, u"PIT:EXTENDED"_s));
    b.add(amount(CoreRight, u"PIT:CORECHARGETOTAL"_s));
    b.add(amount(Tax1Right, u"PIT:TAX1"_s));
    b.add(amount(Tax2Right, u"PIT:TAX2"_s));
    // The line total alone gets the wider picture and box, because it holds four amounts added
    // together.
    b.add(amount(TotalRight, u"PIT:TOTAL"_s, LineTotal, TotalWidth));
    return b;
}

ReportBand totals()
{
    ReportBand b;
    b.height = 1354;
    // The values hold -$99,999.99 (the order's total, the sum of five such, -$499,999.95)
    // and end at the body's right edge, under the lines' totals.
    constexpr int ValueX = 6437;
    // Width comes to 1042, so the order totals end at TotalRight, like the lines' totals; the rule
    // above starts at 6680 and ends there too.
    constexpr int Width = TotalRight - ValueX;
    b.add(ReportControl::rule(6680, 42, TotalRight - 6680));
    const auto value = [](int y, const QString &field) {
        return ReportControl::field(QRect(ValueX, y, Width, 190), field)
            .pictured(u"N$-11.2")
            .aligned(Qt::AlignRight);
    };
    // The order's core charges, the sum over its lines, as the order stores them.
    labelled(b, ValueX, 94, u"Core Charges:"_s, value(94, u"PIT:CORECHARGETOTAL"_s).summed());
    labelled(b, ValueX, 260, u"Sub Total:"_s, value(260, u"PURA:Subtotal"_s));
    labelled(b, ValueX, 427, u"Sales Tax:"_s, value(427, u"PURA:SalesTax"_s));
    labelled(b, ValueX, 583, u"Shipping + Handling:"_s, value(583, u"PURA:Ship_Handle"_s));
    labelled(b, ValueX, 729, u"Other:"_s, value(729, u"PURA:Other"_s));
    // The total's label is built here rather than through labelled so that it can be bold; both
    // label and value are 210 high, against 190 for the other totals.
    b.add(ReportControl::text(spanTo(ValueX - 1700, 990, ValueX - 40, 210), u"Total:"_s)
              .aligned(Qt::AlignRight)
              .withFont(Label.bolded()));
    b.add(ReportControl::field(QRect(ValueX, 990, Width, 210), u"PURA:HEADERTOTAL"_s)
              .pictured(u"N$-12.2")
              .aligned(Qt::AlignRight)
              .withFont(Arial.bolded()));
    return b;
}

} // namespace

ReportLayout purchaseOrderLayout()
{
    ReportLayout l;
    l.title = u"Purchase Order"_s;
    l.defaultFont = Arial;
    l.page = ReportPageSetup::letterForm();
    l.pageHeader = pageHeader();

    ReportGroup order;
    // The group breaks on this lines-file field; its header, footer and continued header are the
    // bands built above.
    order.breakField = u"PIT:OrdetNo"_s;
    order.header = vendorAndShipTo();
    order.footer = totals();
    order.continuedHeader = continuedHeadings();
    l.groups = {order};
    l.details = {lineDetail()};
    return l;
}

const DocumentPrintout &purchaseOrderPrintout()
{
    // A function-local static, built on the first call; RecordPrintout is handed this reference,
    // which lasts for the rest of the program. The vendor is looked up through the vendor key
    // using PURA:VendorId from the header alias, and the company record comes from
    // readFirstCompany. The layout ignores both the context and the date-time.
    static const DocumentPrintout printout{
        .procedure = u"PrintPurchaseOrder2"_s,
        .title = u"Purchase Order"_s,
        .header = FileId::PurHeadAlias,
        .headerKey = PurchaseKeys::OrderNumber,
        .lines = FileId::PurItems,
        .linesKey = PurchaseKeys::LinesOfOrder,
        .records = {DocumentRecord::lookedUp(FileId::Vendor, PurchaseKeys::VendorId,
                                             FileId::PurHeadAlias, u"PURA:VendorId"_s),
                    {FileId::Company, readFirstCompany}},
        .layout = [](Context &, const QDateTime &) { return purchaseOrderLayout(); },
    };
    return printout;
}

PrintPurchaseOrder2::PrintPurchaseOrder2(Context &caller, const ProcedureServices &services,
                                         QWidget *parent)
    : RecordPrintout(purchaseOrderPrintout(), caller, services, parent)
{
}
