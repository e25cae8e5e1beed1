#include "printinvoice.h"

#include "context.h"
#include "filemanager.h"
#include "firstcompany.h"
#include "invoicefiles.h"
#include "invoicekeys.h"
#include "picture.h"
#include "recordreportsource.h"
#include "recordview.h"
#include "shopblock.h"

using namespace Qt::StringLiterals;

namespace {

// The amounts of a line print right-aligned in boxes whose right edges line up with the ends
// of their headings and, for the line total, with the totals block below.
constexpr int QtyRight = 3852;
constexpr int PriceRight = 4718;
constexpr int Tax1Right = 5583;
constexpr int Tax2Right = 6447;
constexpr int TotalRight = 7312;

// Credits (a coupon sent from a work order) print with their minus sign; the widths hold the
// largest amount of a dec(7,2) field and the largest quantity with their signs.
constexpr QStringView LineAmount = u"n$-11.2";
constexpr QStringView LineQuantity = u"n-7";
// The invoice's charges are held to 9 digits (-$9,999,999.99), payments and balance to 7.
constexpr QStringView ChargeAmount = u"N$-14.2";

ReportBand pageHeader()
{
    ReportBand b;
    b.height = 1677;
    b.add(ReportControl::text(QRect(3146, 21, 2500, 320), u"Repair Invoice"_s)
              .withFont(ReportFont::arial(14).bolded().italicised()));

    // The shop.
    addShopBlock(b, 104, 781, 4300, 139);

    // The invoice and its vehicle: captions end just before their values. The values start
    // far enough left that a VIN of all its picture's 25 characters prints whole.
    const struct
    {
        QString label;
        QString field;
        QStringView picture;
        int y;
    } invoice[] = {
        {u"Invoice #:"_s, u"INVA:No"_s, u"n_10", 479}, {u"Date:"_s, u"INVA:Date"_s, u"d2", 635},
        {u"Year:"_s, u"INVA:YEAR"_s, u"s4", 781},      {u"Make:"_s, u"INVA:Make"_s, u"s20", 917},
        {u"Model:"_s, u"INVA:MODEL"_s, u"s20", 1052},  {u"Color:"_s, u"INVA:Color"_s, u"s20", 1187},
        {u"VIN:"_s, u"INVA:VIN"_s, u"s25", 1323},      {u"Tag:"_s, u"INVA:Tag"_s, u"s15", 1458},
    };
    for (const auto &i : invoice) {
        b.add(ReportControl::text(spanTo(4450, i.y + 10, 5150, 160), i.label)
                  .aligned(Qt::AlignRight)
                  .withFont(ReportFont::arial(9)));
        b.add(ReportControl::field(spanTo(5200, i.y, 7521, 170), i.field)
                  .pictured(i.picture)
                  .aligned(Qt::AlignLeft));
    }
    return b;
}

void addHeadings(ReportBand &b, int y);

ReportBand customerAndHeadings()
{
    ReportBand b;
    b.height = 2010;
    constexpr int Width = 4300;
    b.add(ReportControl::field(QRect(73, 594, Width, 170), u"INVA:Name"_s).pictured(u"s30"));
    b.add(ReportControl::field(QRect(73, 792, Width, 170), u"INVA:Address"_s).pictured(u"s35"));
    b.add(
        ReportControl::field(QRect(73, 990, Width, 170), u"INVA:CityStateZip"_s).pictured(u"s100"));
    b.add(ReportControl::field(QRect(73, 1187, 2000, 170), u"INVA:Phone1"_s)
              .pictured(u"K(###) ###-####K"));
    b.add(ReportControl::field(QRect(73, 1385, 2000, 170), u"INVA:Phone2"_s)
              .pictured(u"K(###) ###-####K"));

    addHeadings(b, 1720);
    return b;
}

// The column headings of the lines at \p y, with the rule under them.
void addHeadings(ReportBand &b, int y)
{
    const ReportFont small = ReportFont::arial(9);
    const auto heading = [&](int x, int right, const QString &text) {
        b.add(ReportControl::text(spanTo(x, y, right, 170), text)
                  .aligned(Qt::AlignRight)
                  .withFont(small));
    };
    b.add(ReportControl::text(QRect(31, y, 1000, 170), u"Product #"_s).withFont(small));
    b.add(ReportControl::text(QRect(1094, y, 2000, 170), u"Description"_s).withFont(small));
    heading(3604, QtyRight, u"Qty"_s);
    heading(4208, PriceRight, u"Amount"_s);
    heading(5208, Tax1Right, u"Tax 1"_s);
    heading(6073, Tax2Right, u"Tax 2"_s);
    heading(6969, TotalRight, u"Total"_s);
    b.add(ReportControl::rule(31, y + 186, 7372));
}

// The headings again at the top of each further page of a long invoice.
ReportBand continuedHeadings()
{
    ReportBand b;
    b.height = 280;
    addHeadings(b, 20);
    return b;
}

ReportBand lineDetail()
{
    ReportBand b;
    b.height = 240;
    const auto amount = [&](int x, int right, const QString &field, QStringView picture) {
        b.add(ReportControl::field(spanTo(x, 20, right, 200), field)
                  .pictured(picture)
                  .aligned(Qt::AlignRight));
    };
    b.add(ReportControl::field(QRect(31, 20, 1040, 200), u"ITM:PRDNO"_s).pictured(u"S12"));
    b.add(ReportControl::field(QRect(1094, 20, 3292 - 1094 - 20, 200), u"ITM:DESCRIPTION"_s)
              .pictured(u"s30"));
    amount(3292, QtyRight, u"ITM:QUANTITY"_s, LineQuantity);
    amount(3906, PriceRight, u"ITM:PRICE"_s, LineAmount);
    amount(4771, Tax1Right, u"ITM:TAX1"_s, LineAmount);
    amount(5635, Tax2Right, u"ITM:TAX2"_s, LineAmount);
    amount(6500, TotalRight, u"Itm:Extended"_s, LineAmount);
    return b;
}

ReportBand totals(const QList<InvoicePayment> &payments, bool withChange)
{
    ReportBand b;
    b.height = 1927;
    // The payments in the order taken, left of the totals: how the customer paid.
    constexpr int RowHeight = 198;
    b.add(ReportControl::text(QRect(73, 31, 3000, 170), u"Payments Received"_s)
              .withFont(ReportFont::arial(10).bolded()));
    int y = 31 + RowHeight;
    for (const InvoicePayment &p : payments) {
        const QString method = p.method;
        const Decimal amount = p.amount;
        b.add(ReportControl::computed(QRect(73, y, 2000, 170), [method](const ReportValues &) {
                  return QVariant(method);
              }).pictured(u"s30"));
        b.add(ReportControl::computed(
                  spanTo(2100, y, 3300, 170),
                  [amount](const ReportValues &) { return QVariant::fromValue(amount); })
                  .pictured(u"N$-11.2")
                  .aligned(Qt::AlignRight));
        y += RowHeight;
    }
    b.height = std::max(b.height, y + 100);
    b.add(ReportControl::rule(6594, 5, 698));
    const struct
    {
        QString label;
        QString field;
        int y;
    } charges[] = {
        {u"Items Sub Total:"_s, u"INVA:Subtotal"_s, 31},
        {u"Shop Fees:"_s, u"INVA:ShopFees"_s, 198},
        {u"Environment Fees:"_s, u"INVA:Environment"_s, 354},
        {u"Credit:"_s, u"INVA:Credit"_s, 531},
        {u"Tax 1:"_s, u"INVA:Tax1"_s, 719},
        {u"Tax 2:"_s, u"INVA:Tax2"_s, 896},
        {u"Total:"_s, u"INVA:Total"_s, 1073},
        {u"Payments Received:"_s, u"INVA:PaymentsRcvd"_s, 1271},
        {u"Balance:"_s, u"INVA:Balance"_s, 1479},
    };
    for (const auto &c : charges) {
        const ReportFont font =
            c.field == u"INVA:Total" ? ReportFont::arial(10).bolded() : ReportFont::arial(10);
        // The value's box reaches left of the line columns' so that the largest charge fits.
        b.add(ReportControl::text(spanTo(4400, c.y, 6330, 170), c.label)
                  .aligned(Qt::AlignRight)
                  .withFont(font));
        b.add(ReportControl::field(spanTo(6340, c.y, TotalRight, 170), c.field)
                  .pictured(ChargeAmount)
                  .aligned(Qt::AlignRight)
                  .withFont(font));
    }
    if (withChange) {
        // The invoice keeps the change it owes as a negative amount; the customer was given
        // the amount itself.
        b.add(ReportControl::text(spanTo(4400, 1677, 6330, 170), u"Change Given:"_s)
                  .aligned(Qt::AlignRight));
        b.add(ReportControl::computed(spanTo(6340, 1677, TotalRight, 170),
                                      [](const ReportValues &r) {
                                          return QVariant::fromValue(-Decimal::fromDouble(
                                              r.value(u"INVA:Change"_s).toDouble(), 2));
                                      })
                  .pictured(ChargeAmount)
                  .aligned(Qt::AlignRight));
    }
    return b;
}

// The payments of invoice \p invoiceNo in the order they were taken, opening the payments'
// file for the read; nothing when it cannot be read.
QList<InvoicePayment> paymentsOf(Context &ctx, qint32 invoiceNo)
{
    FileManager &file = ctx.file<Payments>();
    const bool opened = !file.isOpen();
    if (opened && !file.open())
        return {};
    RecordView view(ctx, FileId::Payments);
    view.setOrder(ListOrder::byKey(PaymentInvoiceKey));
    view.setRange(PaymentInvoiceKey, QList<ListValue>{qint64(invoiceNo)});
    RecordReportSource source(ctx, view);
    source.addFields(FileId::Payments);
    QList<InvoicePayment> payments;
    while (source.next())
        payments.append({source.value(u"PAY:METHOD"_s).toString().trimmed(),
                         source.value(u"PAY:AMOUNT"_s).value<Decimal>()});
    if (opened)
        file.close();
    return payments;
}

} // namespace

ReportLayout invoiceLayout(const QList<InvoicePayment> &payments, bool withChange)
{
    ReportLayout l;
    l.title = u"Invoice"_s;
    l.defaultFont = ReportFont::arial(10);
    // The page footer's place is kept clear; nothing prints there.
    l.page = ReportPageSetup::letterForm();
    l.pageHeader = pageHeader();

    ReportGroup invoice;
    invoice.breakField = u"Itm:InvNo"_s;
    invoice.header = customerAndHeadings();
    invoice.footer = totals(payments, withChange);
    invoice.continuedHeader = continuedHeadings();
    l.groups = {invoice};
    l.details = {lineDetail()};
    return l;
}

const DocumentPrintout &invoicePrintout()
{
    static const DocumentPrintout printout{
        .procedure = u"PrintInvoice2"_s,
        .title = u"Invoice"_s,
        .header = FileId::Invoice_Alias,
        .headerKey = InvoiceNumberKey, // INVA:NOKEY, as the alias keeps its file's keys
        .lines = FileId::InvItem,
        .linesKey = InvItemRowKey,
        .records = {{FileId::Company, readFirstCompany}},
        .layout =
            [](Context &ctx, const QDateTime &) {
                const Invoice_Alias &inv = ctx.buffer<Invoice_Alias>();
                return invoiceLayout(paymentsOf(ctx, inv.No), inv.Change != 0);
            },
    };
    return printout;
}

PrintInvoice2::PrintInvoice2(Context &caller, const ProcedureServices &services, QWidget *parent)
    : RecordPrintout(invoicePrintout(), caller, services, parent)
{
}
