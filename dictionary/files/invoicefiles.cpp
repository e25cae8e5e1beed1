/*
 * Declares the invoice, invoice-line, payment and history files, together with an alias of
 * Invoice, and registers all of them. Each declaration lists fields in layout order, memos, an
 * insert-defaults hook that prime() runs after clearing the buffer, and keys. Line and
 * history-line defaults read the Invoice buffer of the same context, so the invoice must be in
 * that buffer before a line is primed.
 */
#include "invoicefiles.h"

#include "context.h"
#include "registry.h"

namespace {

void invoiceDefaults(Context &, unsigned char *record)
{
    // prime() calls this after clearing, so each new invoice is dated today, even when prime is
    // asked to keep the buffer.
    reinterpret_cast<Invoice *>(record)->Date = Date::today();
}

FileDecl invoice()
{
    FileDecl d;
    d.id = FileId::Invoice;
    d.label = QStringLiteral("Invoice");
    d.prefix = QStringLiteral("Inv");
    d.storageName = QStringLiteral("Invoice.tps");
    d.recordBytes = 450;
    // Each group's number equals the count of fields listed right after it, for example 5 for Name
    // through Phone2. Those five are the fields that CustomerContact fills.
    d.fields = {
        OSTREVAN_FIELD(Invoice, No),
        OSTREVAN_FIELD(Invoice, CstNo),
        holding(OSTREVAN_FIELD(Invoice, Date), FieldHolds::Date),
        OSTREVAN_GROUP("ShippingGroup", 5),
        OSTREVAN_FIELD(Invoice, Name),
        OSTREVAN_FIELD(Invoice, Address),
        OSTREVAN_FIELD(Invoice, CityStateZip),
        OSTREVAN_FIELD(Invoice, Phone1),
        OSTREVAN_FIELD(Invoice, Phone2),
        OSTREVAN_GROUP("TotalGroup", 7),
        OSTREVAN_FIELD(Invoice, Environment),
        OSTREVAN_FIELD(Invoice, ShopFees),
        OSTREVAN_FIELD(Invoice, Subtotal),
        OSTREVAN_FIELD(Invoice, Credit),
        OSTREVAN_FIELD(Invoice, Tax1),
        OSTREVAN_FIELD(Invoice, Tax2),
        OSTREVAN_FIELD(Invoice, Total),
        OSTREVAN_GROUP("PaymentGroup", 7),
        OSTREVAN_FIELD(Invoice, Pmt1Type),
        OSTREVAN_FIELD(Invoice, Pmt2Type),
        OSTREVAN_FIELD(Invoice, Pmt3Type),
        OSTREVAN_FIELD(Invoice, Pmt1Amt),
        OSTREVAN_FIELD(Invoice, Pmt2Amt),
        OSTREVAN_FIELD(Invoice, Pmt3Amt),
        OSTREVAN_FIELD(Invoice, Change),
        OSTREVAN_FIELD(Invoice, EmpId),
        OSTREVAN_FIELD(Invoice, SalesTax),
        OSTREVAN_FIELD(Invoice, VehicleId),
        OSTREVAN_FIELD(Invoice, Make),
        OSTREVAN_FIELD(Invoice, MODEL),
        OSTREVAN_FIELD(Invoice, YEAR),
        OSTREVAN_FIELD(Invoice, ODOMETER),
        OSTREVAN_FIELD(Invoice, AVN),
        OSTREVAN_FIELD(Invoice, Tag),
        OSTREVAN_FIELD(Invoice, VIN),
        OSTREVAN_FIELD(Invoice, Color),
        OSTREVAN_FIELD(Invoice, PaymentsRcvd),
        OSTREVAN_FIELD(Invoice, Balance),
        OSTREVAN_FIELD(Invoice, CompanyNbr),
    };
    d.memos = {{"Notes", 1000}};
    d.insertDefaults = invoiceDefaults;
    // Only the number key is unique, so duplicateKey can report only it. With the trailing 1, No
    // is the numbered component, and prime() writes each new invoice at once.
    finishDeclaration(d, {
        {"INV:NOKEY", "Invoice Number Key (AutoNum)", {"No"}, Primary | Unique, 1},
        {"Inv:CompanyKey", nullptr, {"CompanyNbr"}, 0},
        {"INV:CSTDATEKEY", "Customer/Date Key", {"CstNo", "Date"}, NoCase},
        {"INV:VEHICLEKEY", "Vehicle key", {"VehicleId"}, NoCase},
        {"INV:KEYEMPLOYEE", "Employee Id Key", {"EmpId"}, NoCase},
        {"INV:KEYCUSTOMERNO", "Customer Number", {"CstNo"}, NoCase},
        {"Inv:KeyDate", nullptr, {"Date"}, NoCase},
    });
    return d;
}

// Copies the account and date of whatever invoice is in this context's Invoice buffer, overwriting
// the cleared or kept values.
void invItemDefaults(Context &ctx, unsigned char *record)
{
    // A new line carries the account and date of the invoice being edited.
    const Invoice &inv = ctx.buffer<Invoice>();
    auto *item = reinterpret_cast<InvItem *>(record);
    item->CSTNO = inv.CstNo;
    item->DATE = inv.Date;
}

FileDecl invItem()
{
    FileDecl d;
    d.id = FileId::InvItem;
    d.label = QStringLiteral("InvItem");
    d.prefix = QStringLiteral("Itm");
    d.storageName = QStringLiteral("INVITEM");
    d.recordBytes = 102;
    // The REDUNDANTFIELDS group's 2 covers CSTNO and DATE, the two fields that the defaults fill
    // from the invoice.
    d.fields = {
        OSTREVAN_FIELD(InvItem, InvNo),
        OSTREVAN_FIELD(InvItem, ROW),
        OSTREVAN_FIELD(InvItem, PRDNO),
        OSTREVAN_FIELD(InvItem, QUANTITY),
        OSTREVAN_FIELD(InvItem, PRICE),
        OSTREVAN_FIELD(InvItem, DESCRIPTION),
        OSTREVAN_FIELD(InvItem, Extended),
        OSTREVAN_FIELD(InvItem, TAX1),
        OSTREVAN_FIELD(InvItem, TAX2),
        OSTREVAN_GROUP("REDUNDANTFIELDS", 2),
        OSTREVAN_FIELD(InvItem, CSTNO),
        holding(OSTREVAN_FIELD(InvItem, DATE), FieldHolds::Date),
        OSTREVAN_FIELD(InvItem, DO_NOT_TAX_1),
        OSTREVAN_FIELD(InvItem, DO_NOT_TAX_2),
    };
    // Both unique keys contain ROW, and duplicateKey checks them in this order, so a clash on the
    // line number is reported under Itm:InvItemNo first.
    d.insertDefaults = invItemDefaults;
    // Line numbers run over the whole file, so they are unique across all invoices.
    finishDeclaration(d, {
        {"Itm:InvItemNo", nullptr, {"ROW"}, Primary | Unique, 1},
        {"Itm:InvRowKey", nullptr, {"InvNo", "ROW"}, Unique},
        {"Itm:PrdDateKey", nullptr, {"PRDNO", "DATE"}, 0},
        {"Itm:CstDateKey", nullptr, {"CSTNO", "DATE"}, 0},
    });
    return d;
}

FileDecl payments()
{
    FileDecl d;
    d.id = FileId::Payments;
    d.label = QStringLiteral("Payments");
    d.prefix = QStringLiteral("PAY");
    d.storageName = QStringLiteral("Payments.tps");
    d.recordBytes = 62;
    d.fields = {
        OSTREVAN_FIELD(Payments, PAYMENTID),
        OSTREVAN_FIELD(Payments, InvoiceNbr),
        OSTREVAN_FIELD(Payments, METHOD),
        OSTREVAN_FIELD(Payments, AMOUNT),
    };
    // Payments has no memos and no defaults, so prime() only clears the buffer and then numbers
    // PAYMENTID.
    finishDeclaration(d, {
        {"PAY:PK_PaymentID", nullptr, {"PAYMENTID"}, Primary | Unique, 1},
        {"PAY:FK_InvoiceNbr", nullptr, {"InvoiceNbr"}, 0},
        {"PAY:IX_MethodOfPay", nullptr, {"METHOD"}, 0},
    });
    return d;
}

void invHistDefaults(Context &, unsigned char *record)
{
    // Dates a new history invoice today, as Invoice does.
    reinterpret_cast<InvHist *>(record)->DATE = Date::today();
}

FileDecl invHist()
{
    FileDecl d;
    d.id = FileId::InvHist;
    d.label = QStringLiteral("InvHist");
    d.prefix = QStringLiteral("Inv1");
    d.storageName = QStringLiteral("INVHIST");
    d.recordBytes = 281;
    // The history layout has no phones, sales tax, tag, VIN, color, payments-received, balance or
    // company fields, and no company key.
    d.fields = {
        OSTREVAN_FIELD(InvHist, NO),
        OSTREVAN_FIELD(InvHist, CSTNO),
        holding(OSTREVAN_FIELD(InvHist, DATE), FieldHolds::Date),
        OSTREVAN_GROUP("SHIPPINGGROUP", 3),
        OSTREVAN_FIELD(InvHist, NAME),
        OSTREVAN_FIELD(InvHist, ADDRESS),
        OSTREVAN_FIELD(InvHist, CITYSTATEZIP),
        OSTREVAN_GROUP("TOTALGROUP", 7),
        OSTREVAN_FIELD(InvHist, ENVIRONMENT),
        OSTREVAN_FIELD(InvHist, SHOPFEES),
        OSTREVAN_FIELD(InvHist, SUBTOTAL),
        OSTREVAN_FIELD(InvHist, CREDIT),
        OSTREVAN_FIELD(InvHist, TAX1),
        OSTREVAN_FIELD(InvHist, TAX2),
        OSTREVAN_FIELD(InvHist, TOTAL),
        OSTREVAN_GROUP("PAYMENTGROUP", 7),
        OSTREVAN_FIELD(InvHist, PMT1TYPE),
        OSTREVAN_FIELD(InvHist, PMT2TYPE),
        OSTREVAN_FIELD(InvHist, PMT3TYPE),
        OSTREVAN_FIELD(InvHist, PMT1AMT),
        OSTREVAN_FIELD(InvHist, PMT2AMT),
        OSTREVAN_FIELD(InvHist, PMT3AMT),
        OSTREVAN_FIELD(InvHist, CHANGE),
        OSTREVAN_FIELD(InvHist, EMPID),
        OSTREVAN_FIELD(InvHist, VEHICLEID),
        OSTREVAN_FIELD(InvHist, MAKE),
        OSTREVAN_FIELD(InvHist, MODEL),
        OSTREVAN_FIELD(InvHist, YEAR),
        OSTREVAN_FIELD(InvHist, ODOMETER),
        OSTREVAN_FIELD(InvHist, AVN),
    };
    d.memos = {{"Notes", 1000}};
    // With NO not numbered, prime() writes nothing, and insert stores the caller's NO as a plain
    // insert. A clash is reported under the key's description.
    d.insertDefaults = invHistDefaults;
    // The number key is not auto-numbered, whatever its description says.
    finishDeclaration(d, {
        {"INV1:NOKEY", "Invoice Number Key (AutoNum)", {"NO"}, Primary | Unique},
        {"INV1:CSTDATEKEY", "Customer/Date Key", {"CSTNO", "DATE"}, NoCase},
        {"INV1:VEHICLEKEY", "Vehicle key", {"VEHICLEID"}, NoCase},
        {"INV1:KEYEMPLOYEE", "Employee Id Key", {"EMPID"}, NoCase},
        {"INV1:KEYCUSTOMERNO", "Customer Number", {"CSTNO"}, NoCase},
        {"Inv1:KeyDate", nullptr, {"DATE"}, NoCase},
    });
    return d;
}

void itemHistDefaults(Context &ctx, unsigned char *record)
{
    // Reads the Invoice buffer, not InvHist's, for the account and date.
    const Invoice &inv = ctx.buffer<Invoice>();
    auto *item = reinterpret_cast<ItemHist *>(record);
    item->CSTNO = inv.CstNo;
    item->DATE = inv.Date;
}

FileDecl itemHist()
{
    FileDecl d;
    d.id = FileId::ItemHist;
    d.label = QStringLiteral("ItemHist");
    d.prefix = QStringLiteral("Itm1");
    d.storageName = QStringLiteral("ITEMHIST");
    d.recordBytes = 83;
    d.fields = {
        OSTREVAN_FIELD(ItemHist, INVNO),
        OSTREVAN_FIELD(ItemHist, ROW),
        OSTREVAN_FIELD(ItemHist, PRDNO),
        OSTREVAN_FIELD(ItemHist, QUANTITY),
        OSTREVAN_FIELD(ItemHist, PRICE),
        OSTREVAN_FIELD(ItemHist, DESCRIPTION),
        OSTREVAN_FIELD(ItemHist, EXTENDED),
        OSTREVAN_FIELD(ItemHist, TAX1),
        OSTREVAN_FIELD(ItemHist, TAX2),
        OSTREVAN_GROUP("REDUNDANTFIELDS", 2),
        OSTREVAN_FIELD(ItemHist, CSTNO),
        holding(OSTREVAN_FIELD(ItemHist, DATE), FieldHolds::Date),
    };
    // prime() clears the buffer before numbering, and the defaults do not set INVNO. A ROW is
    // numbered within a chosen invoice only when prime(true) runs with INVNO already in the
    // buffer.
    d.insertDefaults = itemHistDefaults;
    // Lines are numbered within each invoice: the second component counts per INVNO.
    finishDeclaration(d, {
        {"Itm1:InvRowKey", nullptr, {"INVNO", "ROW"}, Primary | Unique, 2},
        {"Itm1:PrdDateKey", nullptr, {"PRDNO", "DATE"}, 0},
        {"Itm1:CstDateKey", nullptr, {"CSTNO", "DATE"}, 0},
    });
    return d;
}

} // namespace

void declareInvoiceFiles(Registry &r)
{
    r.add(invoice());
    // The alias is registered right after the file it aliases. Writes through it run on Invoice's
    // instance.
    r.addAlias(FileId::Invoice_Alias, FileId::Invoice, QStringLiteral("Invoice_Alias"),
               QStringLiteral("INVA"));
    r.add(invItem());
    r.add(payments());
    r.add(invHist());
    r.add(itemHist());
}
