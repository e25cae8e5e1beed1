/*
 * The vendor record form: a plain column of the vendor's id, name, address, phone and fax entries,
 * with titles for adding, changing and viewing.
 */
#include "updatevendor.h"

#include "programicons.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

UpdateVendor::UpdateVendor(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdateVendor"_s, FileId::Vendor, ctx, services, parent)
{
    setWindowTitle(u"Update the Vendor File"_s);
    setWindowIcon(ProgramIcons::vendor());
    setDefaultSize({197, 149});
    setTitles({{Request::Insert, u"Adding a Vendor Record"_s},
               {Request::Change, u"Changing a Vendor Record"_s},
               {Request::View, u"View Record"_s}});
    // Ctrl with the ` key.
    setRecallKey(704);

    // The id is 10 characters wide, the same width the purchase order's vendor entry uses and
    // trims its default to.
    addEntry(u"VENDORID"_s, u"S10"_s, u"&Vendor Id:"_s);
    addEntry(u"VENDORNAME"_s, u"S30"_s, u"&Vendor Name:"_s);
    addEntry(u"ADDRESS"_s, u"S30"_s, u"&Address:"_s);
    addEntry(u"CITY"_s, u"S20"_s, u"&City:"_s);
    addEntry(u"STATE"_s, u"S2"_s, u"&State:"_s);
    addEntry(u"ZIP"_s, u"S10"_s, u"&Zip:"_s);
    // Phone and fax share one picture.
    addEntry(u"PHONE"_s, u"P(<<<)###-####PB"_s, u"&Phone:"_s);
    addEntry(u"FAX"_s, u"P(<<<)###-####PB"_s, u"&Fax:"_s);

}
