#pragma once

// Record layouts of the purchase order files: order headers (with their alias) and order lines.

#include "filedecl.h"

#pragma pack(push, 1)

struct PurHead
{
    static constexpr FileId fileId = FileId::PurHead;

    Long OrderNO;
    Text<10> VendorId;
    Text<10> Date; ///< the order date's day number written as decimal digits
    Real HEADERTOTAL;
    Long CompanyID;
    // ShipToGroup
    Text<50> ShipToName;
    Text<50> ShipToCompanyName;
    Text<50> ShipToStreet;
    Text<100> ShipToCSZ;
    Text<20> ShipToPhone;
    // end of ShipToGroup
    Text<20> Requistioner;
    Text<20> ShipVia;
    Text<20> FOB_Point;
    Text<20> Terms;
    Dec<7, 2> Subtotal;
    Dec<7, 2> SalesTax;
    Dec<7, 2> Ship_Handle;
    Dec<7, 2> Other;
    Dec<7, 2> SalesTaxPct;
    Dec<7, 2> CoreCharges;
};

struct PurHeadAlias : PurHead
{
    static constexpr FileId fileId = FileId::PurHeadAlias;
};

struct PurItems
{
    static constexpr FileId fileId = FileId::PurItems;

    Long LINENO;
    Text<10> OrdetNo; ///< the order number written as text, left-aligned
    Text<12> PRODUCTNO;
    Text<25> DESCRIPTION;
    Dec<5, 0> QTY;
    Real PRICE;
    Real LIST;
    Text<20> INVREFNO;
    Real TOTAL;
    Dec<7, 2> CORECHARGE;
    Text<3> CORERETURN;
    Text<10> CRREASON;
    Dec<7, 2> TAX1;
    Dec<7, 2> TAX2;
    Byte DO_NOT_TAX_1;
    Byte DO_NOT_TAX_2;
    Real EXTENDED;
    Dec<7, 2> CORECHARGETOTAL;
};

#pragma pack(pop)

static_assert(sizeof(PurHead) == 410 && sizeof(PurHeadAlias) == 410);
static_assert(sizeof(PurItems) == 137);
