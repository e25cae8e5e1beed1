#pragma once

// Record layouts of the master files: accounts, companies, employees, vendors, vehicles,
// products, payment types and the two settings files.

#include "filedecl.h"

#pragma pack(push, 1)

struct Customer
{
    static constexpr FileId fileId = FileId::Customer;
    struct Memos
    {
        enum : int
        {
            NOTES,
            STATEMENTMSG
        };
    };

    Long No;
    Text<15> FName;
    Text<15> CATAGORY;
    Text<20> LName;
    Text<20> BName;
    Text<30> Address;
    Text<20> City;
    Text<2> State;
    Text<10> Zip;
    Dec<11, 0> Phone;
    Text<20> Phone2;
    Text<10> Type;
    Text<3> Tax1;
    Text<3> Tax2;
    Date LastDateofActivity;
};

struct CustAlias : Customer
{
    static constexpr FileId fileId = FileId::CustAlias;
};

struct Company
{
    static constexpr FileId fileId = FileId::Company;

    Short RECID;
    Text<35> NAME;
    Text<30> ADDRESS;
    Text<20> CITY;
    Text<2> STATE;
    Text<10> ZIP;
    Text<20> PHONE;
    Text<20> PHONE2;
    Text<10> FAX;
    Dec<11, 5> TAXRATE1;
    Dec<11, 5> TAXRATE2;
    Real SFEES;
    Real ENVFEES;
};

struct Employee
{
    static constexpr FileId fileId = FileId::Employee;

    Long EmpId;
    Text<11> EMPSSN;
    Text<20> FNAME;
    Text<10> MN;
    Text<20> LNAME;
    Text<30> ADDRESS;
    Text<20> CITY;
    Text<2> STATE;
    Text<10> ZIP;
    Text<13> PHONE;
};

struct Vendor
{
    static constexpr FileId fileId = FileId::Vendor;

    Text<10> VENDORID;
    Text<30> VENDORNAME;
    Text<30> ADDRESS;
    Text<20> CITY;
    Text<2> STATE;
    Text<10> ZIP;
    Text<13> PHONE;
    Text<13> FAX;
};

struct Vehicle
{
    static constexpr FileId fileId = FileId::Vehicle;
    struct Memos
    {
        enum : int
        {
            Note
        };
    };

    Text<12> VEHID;
    Short PRIORITY;
    Long NO;
    Text<12> MAKE;
    Text<12> MODEL;
    Text<4> YR;
    Dec<9, 1> ODOMETER;
    Dec<9, 2> EXPENSES;
};

struct Product
{
    static constexpr FileId fileId = FileId::Product;

    Text<12> NO;
    Text<40> NAME;
    Text<10> VENDORID;
    Dec<7, 2> PRICE;
    Dec<7, 2> LIST;
    Byte TAX1;
    Byte TAX2;
    Long QTYINSTOCK;
    Long ALERT;
    Long PURCHASHIST;
};

struct PmtType
{
    static constexpr FileId fileId = FileId::PmtType;

    Text<4> ID;
    Byte DISPLAYORDER;
    Text<25> DESC;
};

struct SysPref
{
    static constexpr FileId fileId = FileId::SysPref;

    Dec<1, 0> RECNO;
    Real SALESTAX1;
    Real SALESTAX2;
};

struct Configurations
{
    static constexpr FileId fileId = FileId::Configurations;

    Text<20> TYPE;
    Text<20> VALUE;
};

#pragma pack(pop)

static_assert(sizeof(Customer) == 182 && sizeof(CustAlias) == 182);
static_assert(sizeof(Company) == 177);
static_assert(sizeof(Employee) == 140);
static_assert(sizeof(Vendor) == 128);
static_assert(sizeof(Vehicle) == 56);
static_assert(sizeof(Product) == 84);
static_assert(sizeof(PmtType) == 30);
static_assert(sizeof(SysPref) == 17);
static_assert(sizeof(Configurations) == 40);

class Context;

/// True when account \p number is on file; read in a context of its own, so that no record
/// buffer of \p ctx changes (a form may hold another account there). False as well when the
/// accounts cannot be read.
bool accountOnFile(Context &ctx, qint32 number);
