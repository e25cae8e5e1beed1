/*
 * Builds the declarations of the work order header and line files and registers them, together
 * with an alias of the header. Each builder sets the identity, the record size, the field list in
 * struct order and the keys, then calls finishDeclaration. declareWorkOrderFiles adds the header
 * first, then its alias, then the line file.
 */
#include "workorderfiles.h"

#include "registry.h"

namespace {

FileDecl workOrderHeader()
{
    FileDecl d;
    d.id = FileId::WorkOrderHeader;
    d.label = QStringLiteral("WorkOrderHeader");
    d.prefix = QStringLiteral("WOH");
    d.storageName = QStringLiteral("WorkOrderHeader.tps");
    // 456 is sizeof(WorkOrderHeader), which the header also asserts for the alias.
    d.recordBytes = 456;
    d.fields = {
        OSTREVAN_FIELD(WorkOrderHeader, CompanyNbr),
        OSTREVAN_FIELD(WorkOrderHeader, CustomerID),
        OSTREVAN_FIELD(WorkOrderHeader, WorkOrderNo),
        OSTREVAN_FIELD(WorkOrderHeader, WO_Date),
        OSTREVAN_FIELD(WorkOrderHeader, WorkCompletedDate),
        OSTREVAN_FIELD(WorkOrderHeader, AuthorizedDate),
        OSTREVAN_FIELD(WorkOrderHeader, SL_Subtotal),
        OSTREVAN_FIELD(WorkOrderHeader, SL_Tax),
        OSTREVAN_FIELD(WorkOrderHeader, PM_Subtotal),
        OSTREVAN_FIELD(WorkOrderHeader, PM_Tax),
        OSTREVAN_FIELD(WorkOrderHeader, Other),
        OSTREVAN_FIELD(WorkOrderHeader, Total),
        OSTREVAN_FIELD(WorkOrderHeader, Environment_Fees),
        OSTREVAN_FIELD(WorkOrderHeader, Credit),
        OSTREVAN_FIELD(WorkOrderHeader, Make),
        OSTREVAN_FIELD(WorkOrderHeader, Model),
        OSTREVAN_FIELD(WorkOrderHeader, Year),
        OSTREVAN_FIELD(WorkOrderHeader, Odometer),
        OSTREVAN_FIELD(WorkOrderHeader, Tag),
        OSTREVAN_FIELD(WorkOrderHeader, VIN),
        OSTREVAN_FIELD(WorkOrderHeader, Color),
        OSTREVAN_FIELD(WorkOrderHeader, EmpID),
        OSTREVAN_FIELD(WorkOrderHeader, Customer_Name),
        OSTREVAN_FIELD(WorkOrderHeader, Address),
        OSTREVAN_FIELD(WorkOrderHeader, City_State_Zip),
        OSTREVAN_FIELD(WorkOrderHeader, Phone1),
        OSTREVAN_FIELD(WorkOrderHeader, Phone2),
        OSTREVAN_FIELD(WorkOrderHeader, SL_Tax2),
        OSTREVAN_FIELD(WorkOrderHeader, PM_Tax_2),
    };
    // The Description memo is declared with 1000 and is WorkOrderHeader::Memos::Description, index
    // 0.
    d.memos = {{"Description", 1000}};
    // No insert defaults: a new header starts cleared and receives only its number.
    finishDeclaration(d, {
        {"WOH:FK_Company", nullptr, {"CompanyNbr"}, 0},
        {"WOH:FK_Customer", nullptr, {"CustomerID"}, 0},
        {"WOH:PK_WorkOrderNo", nullptr, {"WorkOrderNo"}, Primary | Unique, 1},
        {"WOH:DK_WO_Date", nullptr, {"WO_Date"}, 0},
        {"WOH:FK_Emp", nullptr, {"EmpID"}, 0},
    });
    return d;
}

FileDecl workOrderItem()
{
    FileDecl d;
    d.id = FileId::WorkOrderItem;
    d.label = QStringLiteral("WorkOrderItem");
    d.prefix = QStringLiteral("Wor");
    d.storageName = QStringLiteral("WorkOrderItem.tps");
    // 112 is the asserted sizeof(WorkOrderItem).
    d.recordBytes = 112;
    d.fields = {
        OSTREVAN_FIELD(WorkOrderItem, WOLINEID),    OSTREVAN_FIELD(WorkOrderItem, WORKORDERNO),
        OSTREVAN_FIELD(WorkOrderItem, TYPE),        OSTREVAN_FIELD(WorkOrderItem, DESCRIPTION),
        OSTREVAN_FIELD(WorkOrderItem, QTY),         OSTREVAN_FIELD(WorkOrderItem, PRICE),
        OSTREVAN_FIELD(WorkOrderItem, USETAX1),     OSTREVAN_FIELD(WorkOrderItem, USETAX2),
        OSTREVAN_FIELD(WorkOrderItem, TAX1),        OSTREVAN_FIELD(WorkOrderItem, TAX2),
        OSTREVAN_FIELD(WorkOrderItem, TOTAL),
    };
    // Lines are unique by WOLINEID. FK_WorkOrder has no flags, so many lines can share one
    // WORKORDERNO and be found by their header's number. Both primary keys in this file carry a
    // fifth value of 1.
    finishDeclaration(d, {
        {"Wor:PK_WOLineID", nullptr, {"WOLINEID"}, Primary | Unique, 1},
        {"Wor:FK_WorkOrder", nullptr, {"WORKORDERNO"}, 0},
    });
    return d;
}

} // namespace

void declareWorkOrderFiles(Registry &r)
{
    r.add(workOrderHeader());
    // The alias gets its own id, label and prefix, but names WorkOrderHeader, added on the line
    // above, as its target file.
    r.addAlias(FileId::WorkOrderHeaderAlias, FileId::WorkOrderHeader,
               QStringLiteral("WorkOrderHeaderAlias"), QStringLiteral("WOHA"));
    r.add(workOrderItem());
}
