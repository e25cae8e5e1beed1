#pragma once

// Record layouts of the invoice files: headers (with a second view of them), lines, payments,
// and the invoice history headers and lines.

#include "filedecl.h"

#pragma pack(push, 1)

struct Invoice
{
    static constexpr FileId fileId = FileId::Invoice;
    struct Memos { enum : int { Notes }; };

    Long No;
    Long CstNo;
    Long Date; ///< day number
    // ShippingGroup: the customer block
    Text<30> Name;
    Text<30> Address;
    Text<30> CityStateZip;
    Text<20> Phone1;
    Text<20> Phone2;
    // TotalGroup: the charges block
    Real Environment;
    Real ShopFees;
    Real Subtotal;
    Real Credit;
    Real Tax1;
    Real Tax2;
    Real Total;
    // PaymentGroup: the payment block
    Text<4> Pmt1Type;
    Text<4> Pmt2Type;
    Text<4> Pmt3Type;
    Real Pmt1Amt;
    Real Pmt2Amt;
    Real Pmt3Amt;
    Real Change;
    // (end of group)
    Text<6> EmpId;
    Text<3> SalesTax;
    Text<20> VehicleId;
    Text<12> Make;
    Text<12> MODEL;
    Text<4> YEAR;
    Dec<11, 2> ODOMETER;
    Text<3> AVN;
    Text<20> Tag;
    Text<60> VIN;
    Text<50> Color;
    Dec<7, 2> PaymentsRcvd;
    Dec<7, 2> Balance;
    Long CompanyNbr;
};

struct Invoice_Alias : Invoice
{
    static constexpr FileId fileId = FileId::Invoice_Alias;
};

struct InvItem
{
    static constexpr FileId fileId = FileId::InvItem;

    Text<20> InvNo; ///< the invoice number as left-aligned text
    // The line number is 32-bit, so numbering over the whole file never stops after 255 lines.
    Long ROW;
    Text<20> PRDNO;
    Short QUANTITY;
    Dec<7, 2> PRICE;
    Text<30> DESCRIPTION;
    Dec<7, 2> Extended;
    Dec<7, 2> TAX1;
    Dec<7, 2> TAX2;
    // REDUNDANTFIELDS: copies of the invoice header values
    Long CSTNO;
    Long DATE;
    // (end of group)
    Byte DO_NOT_TAX_1;
    Byte DO_NOT_TAX_2;
};

struct Payments
{
    static constexpr FileId fileId = FileId::Payments;

    Long PAYMENTID;
    Long InvoiceNbr;
    Text<50> METHOD;
    Dec<7, 2> AMOUNT;
};

struct InvHist
{
    static constexpr FileId fileId = FileId::InvHist;
    struct Memos { enum : int { Notes }; };

    Text<20> NO;
    Long CSTNO;
    Long DATE;
    // SHIPPINGGROUP: the customer block
    Text<30> NAME;
    Text<30> ADDRESS;
    Text<30> CITYSTATEZIP;
    // TOTALGROUP: the charges block
    Real ENVIRONMENT;
    Real SHOPFEES;
    Real SUBTOTAL;
    Real CREDIT;
    Real TAX1;
    Real TAX2;
    Real TOTAL;
    // PAYMENTGROUP: the payment block
    Text<4> PMT1TYPE;
    Text<4> PMT2TYPE;
    Text<4> PMT3TYPE;
    Real PMT1AMT;
    Real PMT2AMT;
    Real PMT3AMT;
    Real CHANGE;
    // (end of group)
    Text<6> EMPID;
    Text<20> VEHICLEID;
    Text<12> MAKE;
    Text<12> MODEL;
    Text<4> YEAR;
    Dec<11, 2> ODOMETER;
    Text<3> AVN;
};

struct ItemHist
{
    static constexpr FileId fileId = FileId::ItemHist;

    Long INVNO;
    Byte ROW;
    Text<20> PRDNO;
    Short QUANTITY;
    Real PRICE;
    Text<30> DESCRIPTION;
    Real EXTENDED;
    Text<1> TAX1;
    Text<1> TAX2;
    // REDUNDANTFIELDS: copies of the invoice header values
    Long CSTNO;
    Long DATE;
};

#pragma pack(pop)

static_assert(sizeof(Invoice) == 450 && sizeof(Invoice_Alias) == 450);
static_assert(sizeof(InvItem) == 102);
static_assert(sizeof(Payments) == 62);
static_assert(sizeof(InvHist) == 281);
static_assert(sizeof(ItemHist) == 83);
