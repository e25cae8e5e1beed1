/*
 * Builds the dictionary declarations of the master files, registers them, and answers whether an
 * account number exists. Each builder fills a FileDecl with the file's id, label, field-name
 * prefix, storage name, record size and field list, adds any memos, then hands its key list to
 * finishDeclaration before returning it. declareMasterFiles passes every result to the registry
 * and adds the account alias. accountOnFile reads the account file through the registered Customer
 * declaration in a context of its own, so the caller's record buffers keep what they hold.
 */
#include "masterfiles.h"

#include "context.h"
#include "filemanager.h"
#include "message.h"
#include "registry.h"

namespace {

FileDecl customer()
{
    FileDecl d;
    d.id = FileId::Customer;
    d.label = QStringLiteral("Customer");
    d.prefix = QStringLiteral("Cst");
    d.storageName = QStringLiteral("Customer.tps");
    // Must equal sizeof(Customer), which the header asserts to be 182; a layout change needs both
    // numbers changed together, and the same holds for every recordBytes below.
    d.recordBytes = 182;
    // The entries follow the member order of the Customer struct.
    d.fields = {
        OSTREVAN_FIELD(Customer, No),
        OSTREVAN_FIELD(Customer, FName),
        OSTREVAN_FIELD(Customer, CATAGORY),
        OSTREVAN_FIELD(Customer, LName),
        OSTREVAN_FIELD(Customer, BName),
        OSTREVAN_FIELD(Customer, Address),
        OSTREVAN_FIELD(Customer, City),
        OSTREVAN_FIELD(Customer, State),
        OSTREVAN_FIELD(Customer, Zip),
        OSTREVAN_FIELD(Customer, Phone),
        OSTREVAN_FIELD(Customer, Phone2),
        OSTREVAN_FIELD(Customer, Type),
        OSTREVAN_FIELD(Customer, Tax1),
        OSTREVAN_FIELD(Customer, Tax2),
        OSTREVAN_FIELD(Customer, LastDateofActivity),
    };
    // Kept in the order of Customer::Memos (NOTES 0, STATEMENTMSG 1), so each enum value and its
    // position in this list agree; both memos are given a size of 1000.
    d.memos = {{"NOTES", 1000}, {"STATEMENTMSG", 1000}};
    // Each key gives its name, an optional description, its fields, its flags and, on CST:NOKEY
    // only, a trailing 1. Only CST:NOKEY is unique, so many accounts may share a last name, a name
    // pair, a business name or a category.
    finishDeclaration(
        d, {
               {"CST:NOKEY", "Customer Number Key", {"No"}, Primary | Unique | NoCase, 1},
               {"Cst:LastNameKey", nullptr, {"LName"}, NoCase},
               {"CST:NAMEKEY", "Last and First name Key", {"LName", "FName"}, NoCase},
               {"CST:BUSNAMEKEY", "Business Name Key", {"BName"}, NoCase},
               {"Cst:KeyCatagory", nullptr, {"CATAGORY"}, NoCase},
           });
    return d;
}

FileDecl company()
{
    FileDecl d;
    d.id = FileId::Company;
    d.label = QStringLiteral("Company");
    d.prefix = QStringLiteral("COM");
    d.storageName = QStringLiteral("COMPANY");
    d.recordBytes = 177;
    d.fields = {
        OSTREVAN_FIELD(Company, RECID),
        OSTREVAN_FIELD(Company, NAME),
        OSTREVAN_FIELD(Company, ADDRESS),
        OSTREVAN_FIELD(Company, CITY),
        OSTREVAN_FIELD(Company, STATE),
        OSTREVAN_FIELD(Company, ZIP),
        OSTREVAN_FIELD(Company, PHONE),
        OSTREVAN_FIELD(Company, PHONE2),
        OSTREVAN_FIELD(Company, FAX),
        // The tax rates are fractions: 0.07 for 7 %.
        within(OSTREVAN_FIELD(Company, TAXRATE1), "0", "1"),
        within(OSTREVAN_FIELD(Company, TAXRATE2), "0", "1"),
        OSTREVAN_FIELD(Company, SFEES),
        OSTREVAN_FIELD(Company, ENVFEES),
    };
    // The only key; the relations use COM:RECID as the parent field of purchase orders, invoices
    // and work orders.
    finishDeclaration(d, {
                             {"COM:RecIdKey", nullptr, {"RECID"}, Primary | Unique | NoCase, 1},
                         });
    return d;
}

FileDecl employee()
{
    FileDecl d;
    d.id = FileId::Employee;
    d.label = QStringLiteral("Employee");
    d.prefix = QStringLiteral("EMP");
    d.storageName = QStringLiteral("EMPLOYEE");
    d.recordBytes = 140;
    d.fields = {
        OSTREVAN_FIELD(Employee, EmpId), OSTREVAN_FIELD(Employee, EMPSSN),
        OSTREVAN_FIELD(Employee, FNAME), OSTREVAN_FIELD(Employee, MN),
        OSTREVAN_FIELD(Employee, LNAME), OSTREVAN_FIELD(Employee, ADDRESS),
        OSTREVAN_FIELD(Employee, CITY),  OSTREVAN_FIELD(Employee, STATE),
        OSTREVAN_FIELD(Employee, ZIP),   OSTREVAN_FIELD(Employee, PHONE),
    };
    // No primary key: the numbered key is unique but not the record's identity.
    finishDeclaration(d, {
                             {"EMP:KeyEmpId", nullptr, {"EmpId"}, Unique | NoCase, 1},
                             {"EMP:KEYLASTNAME", "Orderby Lastname", {"LNAME"}, NoCase},
                         });
    return d;
}

FileDecl vendor()
{
    FileDecl d;
    d.id = FileId::Vendor;
    d.label = QStringLiteral("Vendor");
    d.prefix = QStringLiteral("VEN");
    d.storageName = QStringLiteral("VENDOR");
    d.recordBytes = 128;
    d.fields = {
        OSTREVAN_FIELD(Vendor, VENDORID), OSTREVAN_FIELD(Vendor, VENDORNAME),
        OSTREVAN_FIELD(Vendor, ADDRESS),  OSTREVAN_FIELD(Vendor, CITY),
        OSTREVAN_FIELD(Vendor, STATE),    OSTREVAN_FIELD(Vendor, ZIP),
        OSTREVAN_FIELD(Vendor, PHONE),    OSTREVAN_FIELD(Vendor, FAX),
    };
    // The identifier is text but numbered as a number.
    finishDeclaration(d,
                      {
                          {"VEN:KeyVendorId", nullptr, {"VENDORID"}, Primary | Unique | NoCase, 1},
                          {"VEN:KeyVendorName", nullptr, {"VENDORNAME"}, 0},
                      });
    return d;
}

FileDecl vehicle()
{
    FileDecl d;
    d.id = FileId::Vehicle;
    d.label = QStringLiteral("Vehicle");
    d.prefix = QStringLiteral("VEH");
    d.storageName = QStringLiteral("VEHICLE");
    // Equals sizeof(Vehicle), asserted as 56 in the header.
    d.recordBytes = 56;
    d.fields = {
        OSTREVAN_FIELD(Vehicle, VEHID),    OSTREVAN_FIELD(Vehicle, PRIORITY),
        OSTREVAN_FIELD(Vehicle, NO),       OSTREVAN_FIELD(Vehicle, MAKE),
        OSTREVAN_FIELD(Vehicle, MODEL),    OSTREVAN_FIELD(Vehicle, YR),
        OSTREVAN_FIELD(Vehicle, ODOMETER), OSTREVAN_FIELD(Vehicle, EXPENSES),
    };
    // Vehicle::Memos has the single value Note, matching this one entry.
    d.memos = {{"Note", 1000}};
    // No primary key; the numbered identifier (text, numbered as a number) admits duplicates.
    finishDeclaration(d, {
                             {"VEH:KeyVehId", nullptr, {"VEHID"}, NoCase, 1},
                             {"VEH:PriorityKey", nullptr, {"PRIORITY"}, Unique | NoCase},
                             {"VEH:MAKEKEY", "Make", {"MAKE"}, NoCase},
                             {"VEH:KEYNO", "FORIEGN KEY", {"NO"}, 0},
                         });
    return d;
}

// Installed below as Product's insertDefaults hook. The record is read as a Product, so it must
// point at a buffer of at least 84 bytes laid out as that struct. The context is not used, and
// only TAX1 and TAX2 are written; every other byte keeps what the caller put there.
void productDefaults(Context &, unsigned char *record)
{
    // New products are taxed at both rates until the user says otherwise.
    auto *p = reinterpret_cast<Product *>(record);
    p->TAX1 = 1;
    p->TAX2 = 1;
}

FileDecl product()
{
    FileDecl d;
    d.id = FileId::Product;
    d.label = QStringLiteral("Product");
    d.prefix = QStringLiteral("Prd");
    d.storageName = QStringLiteral("PRODUCT");
    d.recordBytes = 84;
    d.fields = {
        OSTREVAN_FIELD(Product, NO),       OSTREVAN_FIELD(Product, NAME),
        OSTREVAN_FIELD(Product, VENDORID), OSTREVAN_FIELD(Product, PRICE),
        OSTREVAN_FIELD(Product, LIST),     OSTREVAN_FIELD(Product, TAX1),
        OSTREVAN_FIELD(Product, TAX2),     OSTREVAN_FIELD(Product, QTYINSTOCK),
        OSTREVAN_FIELD(Product, ALERT),    OSTREVAN_FIELD(Product, PURCHASHIST),
    };
    // Among the master files, only Product sets an insertDefaults hook.
    d.insertDefaults = productDefaults;
    // No key here has the trailing 1 that other builders give their first key. PRD:NAMEKEY has no
    // flags, so names need not be unique; PRD:NO is the parent field the relations use for vendors
    // and invoice lines.
    finishDeclaration(d, {
                             {"PRD:NOKEY", "Product Number Key", {"NO"}, Primary | Unique | NoCase},
                             {"PRD:NAMEKEY", "Product Name Key", {"NAME"}, 0},
                             {"PRD:KEYVENDORID", "Vendor Id Key", {"VENDORID"}, NoCase},
                         });
    return d;
}

FileDecl pmtType()
{
    FileDecl d;
    d.id = FileId::PmtType;
    d.label = QStringLiteral("PmtType");
    d.prefix = QStringLiteral("Pmt");
    d.storageName = QStringLiteral("PMTTYPE");
    d.recordBytes = 30;
    d.fields = {
        OSTREVAN_FIELD(PmtType, ID),
        OSTREVAN_FIELD(PmtType, DISPLAYORDER),
        OSTREVAN_FIELD(PmtType, DESC),
    };
    // Neither key is NoCase. DISPLAYORDER's key is not unique, so two payment types may share the
    // same place in the order.
    finishDeclaration(d, {
                             {"Pmt:IDKey", nullptr, {"ID"}, Primary | Unique},
                             {"Pmt:DisplayKey", nullptr, {"DISPLAYORDER"}, 0},
                         });
    return d;
}

FileDecl sysPref()
{
    FileDecl d;
    d.id = FileId::SysPref;
    d.label = QStringLiteral("SysPref");
    d.prefix = QStringLiteral("SYS");
    d.storageName = QStringLiteral("SYSPREF");
    d.recordBytes = 17;
    d.fields = {
        OSTREVAN_FIELD(SysPref, RECNO),
        OSTREVAN_FIELD(SysPref, SALESTAX1),
        OSTREVAN_FIELD(SysPref, SALESTAX2),
    };
    // The single key, primary and unique, with the trailing 1; no relation names this file.
    finishDeclaration(d, {
                             {"SYS:Keyrecno", nullptr, {"RECNO"}, Primary | Unique, 1},
                         });
    return d;
}

FileDecl configurations()
{
    FileDecl d;
    d.id = FileId::Configurations;
    d.label = QStringLiteral("Configurations");
    d.prefix = QStringLiteral("Con");
    d.storageName = QStringLiteral("Configurations.tps");
    d.recordBytes = 40;
    d.fields = {
        OSTREVAN_FIELD(Configurations, TYPE),
        OSTREVAN_FIELD(Configurations, VALUE),
    };
    // TYPE is the whole identity, so there is one record per TYPE; as with the PmtType and SysPref
    // keys, the key has no NoCase flag.
    finishDeclaration(d, {
                             {"Con:PK_Type", nullptr, {"TYPE"}, Primary | Unique},
                         });
    return d;
}

} // namespace

// Registers the nine builders' declarations and one alias. CustAlias is added right after Customer
// and names it as its base, with its own label and the prefix CUSA but no FileDecl of its own; its
// struct derives from Customer, so both share the 182-byte layout.
void declareMasterFiles(Registry &r)
{
    r.add(customer());
    r.addAlias(FileId::CustAlias, FileId::Customer, QStringLiteral("CustAlias"),
               QStringLiteral("CUSA"));
    r.add(company());
    r.add(employee());
    r.add(vendor());
    r.add(vehicle());
    r.add(product());
    r.add(pmtType());
    r.add(sysPref());
    r.add(configurations());
}

bool accountOnFile(Context &ctx, qint32 number)
{
    // Zero and negative numbers count as absent, and the file is never opened for them.
    if (number <= 0)
        return false;
    // Messages raised while opening or reading go to this sink instead of ctx's, and end with it
    // when the function returns.
    CapturingMessageSink quiet;
    Context own(ctx.database(), quiet);
    FileManager &accounts = own.file<Customer>();
    if (!accounts.open())
        return false;
    // The number goes into own's Customer buffer, so ctx's Customer buffer is untouched.
    own.buffer<Customer>().No = number;
    // Key 0 is paired with No here, and the first key customer() declares is CST:NOKEY on No, so
    // that key stays first. Only the status is kept; the fetched record is not handed back.
    const bool found = accounts.fetch(0).isOk();
    // found is taken before closing, so the outcome of close does not change the answer.
    accounts.close();
    return found;
}
