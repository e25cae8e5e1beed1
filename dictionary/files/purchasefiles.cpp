/*
 * Builds the declarations of the purchase order header and line files and registers them with the
 * header's alias. Each builder fills a FileDecl with id, label, prefix, storage name, record size
 * and fields, then passes its keys to finishDeclaration. declarePurchaseFiles adds the header,
 * then its alias PurHeadAlias under the prefix PURA, then the lines.
 */
#include "purchasefiles.h"

#include "registry.h"

namespace {

FileDecl purHead()
{
    FileDecl d;
    d.id = FileId::PurHead;
    d.label = QStringLiteral("PurHead");
    d.prefix = QStringLiteral("PUR");
    d.storageName = QStringLiteral("PurHead.tps");
    // Equals sizeof(PurHead), asserted as 410 in the header.
    d.recordBytes = 410;
    // Date is a text member, but holding marks it as a date field. The group entry counts 5,
    // spanning ShipToName through ShipToPhone, so adding a field to that block or taking one out
    // changes the count.
    d.fields = {
        OSTREVAN_FIELD(PurHead, OrderNO),
        OSTREVAN_FIELD(PurHead, VendorId),
        holding(OSTREVAN_FIELD(PurHead, Date), FieldHolds::Date),
        OSTREVAN_FIELD(PurHead, HEADERTOTAL),
        OSTREVAN_FIELD(PurHead, CompanyID),
        OSTREVAN_GROUP("ShipToGroup", 5),
        OSTREVAN_FIELD(PurHead, ShipToName),
        OSTREVAN_FIELD(PurHead, ShipToCompanyName),
        OSTREVAN_FIELD(PurHead, ShipToStreet),
        OSTREVAN_FIELD(PurHead, ShipToCSZ),
        OSTREVAN_FIELD(PurHead, ShipToPhone),
        OSTREVAN_FIELD(PurHead, Requistioner),
        OSTREVAN_FIELD(PurHead, ShipVia),
        OSTREVAN_FIELD(PurHead, FOB_Point),
        OSTREVAN_FIELD(PurHead, Terms),
        OSTREVAN_FIELD(PurHead, Subtotal),
        OSTREVAN_FIELD(PurHead, SalesTax),
        OSTREVAN_FIELD(PurHead, Ship_Handle),
        OSTREVAN_FIELD(PurHead, Other),
        OSTREVAN_FIELD(PurHead, SalesTaxPct),
        OSTREVAN_FIELD(PurHead, CoreCharges),
    };
    // OrderNO is the only unique key and the only one with the trailing 1. PUR:CompanyKey and
    // PUR:KeyVendorId are the child keys the relations use for the company and vendor links.
    finishDeclaration(d, {
        {"PUR:KeyOrderNO", nullptr, {"OrderNO"}, Primary | Unique, 1},
        {"PUR:CompanyKey", nullptr, {"CompanyID"}, 0},
        // Orders by the digit text of the date, character by character.
        {"PUR:DateKEy", nullptr, {"Date"}, NoCase},
        {"PUR:KeyVendorId", nullptr, {"VendorId"}, 0},
    });
    return d;
}

FileDecl purItems()
{
    FileDecl d;
    d.id = FileId::PurItems;
    d.label = QStringLiteral("PurItems");
    d.prefix = QStringLiteral("PIT");
    d.storageName = QStringLiteral("PURITEMS");
    d.recordBytes = 137;
    d.fields = {
        OSTREVAN_FIELD(PurItems, LINENO),
        OSTREVAN_FIELD(PurItems, OrdetNo),
        OSTREVAN_FIELD(PurItems, PRODUCTNO),
        OSTREVAN_FIELD(PurItems, DESCRIPTION),
        OSTREVAN_FIELD(PurItems, QTY),
        OSTREVAN_FIELD(PurItems, PRICE),
        OSTREVAN_FIELD(PurItems, LIST),
        OSTREVAN_FIELD(PurItems, INVREFNO),
        OSTREVAN_FIELD(PurItems, TOTAL),
        OSTREVAN_FIELD(PurItems, CORECHARGE),
        OSTREVAN_FIELD(PurItems, CORERETURN),
        OSTREVAN_FIELD(PurItems, CRREASON),
        OSTREVAN_FIELD(PurItems, TAX1),
        OSTREVAN_FIELD(PurItems, TAX2),
        OSTREVAN_FIELD(PurItems, DO_NOT_TAX_1),
        OSTREVAN_FIELD(PurItems, DO_NOT_TAX_2),
        OSTREVAN_FIELD(PurItems, EXTENDED),
        OSTREVAN_FIELD(PurItems, CORECHARGETOTAL),
    };
    // No primary key: lines are found by order number or product, and numbered over the file.
    finishDeclaration(d, {
        {"PIT:KeyLineNo", nullptr, {"LINENO"}, Unique | NoCase, 1},
        {"PIT:KEYPRODNO", "Product Number", {"PRODUCTNO"}, NoCase},
        {"PIT:KeyOrdetNo", nullptr, {"OrdetNo"}, 0},
    });
    return d;
}

} // namespace

void declarePurchaseFiles(Registry &r)
{
    r.add(purHead());
    // The prefix PURA matches the names the relations spell out, such as PURA:CompanyID and
    // PURA:OrderNO, so the prefix and those names change together.
    r.addAlias(FileId::PurHeadAlias, FileId::PurHead, QStringLiteral("PurHeadAlias"),
               QStringLiteral("PURA"));
    r.add(purItems());
}
