/*
 * Declares the packed layouts of the work order header and line records. The header alias reuses
 * the header layout under its own fileId, and static_asserts pin the sizes given as recordBytes in
 * workorderfiles.cpp.
 */
#pragma once

// Record layouts of the work order files: headers (with a second view of them) and lines.

#include "filedecl.h"

#pragma pack(push, 1)

struct WorkOrderHeader
{
    static constexpr FileId fileId = FileId::WorkOrderHeader;
    // Description is 0, the index of the one memo that workOrderHeader() declares.
    struct Memos { enum : int { Description }; };

    Short CompanyNbr;
    Long CustomerID;
    Long WorkOrderNo;
    Date WO_Date;
    Date WorkCompletedDate;
    Date AuthorizedDate;
    Dec<9, 2> SL_Subtotal;
    Dec<7, 2> SL_Tax;
    Dec<9, 2> PM_Subtotal;
    Dec<7, 2> PM_Tax;
    Dec<7, 2> Other;
    Dec<9, 2> Total;
    Dec<7, 2> Environment_Fees;
    Dec<7, 2> Credit;
    Text<20> Make;
    Text<20> Model;
    Text<20> Year;
    Dec<11, 2> Odometer;
    Text<20> Tag;
    Text<50> VIN;
    Text<20> Color;
    Text<20> EmpID;
    Text<50> Customer_Name;
    Text<50> Address;
    Text<75> City_State_Zip;
    Text<20> Phone1;
    Text<20> Phone2;
    Dec<7, 2> SL_Tax2;
    Dec<7, 2> PM_Tax_2;
};

// Adds only a static member, so its layout and size stay those of WorkOrderHeader, as the assert
// below checks.
struct WorkOrderHeaderAlias : WorkOrderHeader
{
    static constexpr FileId fileId = FileId::WorkOrderHeaderAlias;
};

struct WorkOrderItem
{
    static constexpr FileId fileId = FileId::WorkOrderItem;

    Long WOLINEID;
    Long WORKORDERNO;
    Text<30> TYPE;
    Text<50> DESCRIPTION;
    Long QTY;
    Dec<9, 2> PRICE;
    Byte USETAX1;
    Byte USETAX2;
    Dec<7, 2> TAX1;
    Dec<7, 2> TAX2;
    Dec<9, 2> TOTAL;
};

#pragma pack(pop)

static_assert(sizeof(WorkOrderHeader) == 456 && sizeof(WorkOrderHeaderAlias) == 456);
static_assert(sizeof(WorkOrderItem) == 112);
