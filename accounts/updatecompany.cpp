/*
 * Builds the company form. It lists the company fields in order and groups the two fee entries in
 * a labelled box. A closing note tells the user how tax rates are written.
 */
#include "updatecompany.h"

#include "programicons.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

UpdateCompany::UpdateCompany(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdateCompany"_s, FileId::Company, ctx, services, parent)
{
    setWindowTitle(u"Update Company"_s);
    setWindowIcon(ProgramIcons::company());
    setDefaultSize({239, 182});
    setTitles({{Request::Insert, u"Adding a Company Record"_s},
               {Request::Change, u"Changing a Company Record"_s},
               {Request::View, u"View Record"_s}});
    // Ctrl with the ' key.
    setRecallKey(734);

    // Read-only, so the company name is shown but the form never changes it.
    addEntry(u"NAME"_s, u"S35"_s, u"&Name:"_s).readOnly();
    addEntry(u"ADDRESS"_s, u"s30"_s, u"&Address:"_s);
    addEntry(u"CITY"_s, u"s20"_s, u"&City:"_s);
    addEntry(u"STATE"_s, u"s2"_s, u"&State:"_s);
    addEntry(u"ZIP"_s, u"s10"_s, u"&zip:"_s);
    addEntry(u"PHONE"_s, u"K(###)###-####KB"_s, u"&Phone:"_s);
    addEntry(u"PHONE2"_s, u"K(###)###-####KB"_s, u"&Fax:"_s);
    // Rates are fractions, as the note below says: 10% is entered as 0.10.
    addEntry(u"TAXRATE1"_s, u"n7.5"_s, u"&Tax Rate 1:"_s);
    addEntry(u"TAXRATE2"_s, u"n7.5"_s, u"&Tax Rate 2:"_s);
    // beginGroup and endGroup must pair; only the two fee entries sit inside the group.
    beginGroup(u"Fee's"_s);
    addEntry(u"SFEES"_s, u"n10.2"_s, u"Shop:"_s).status(u"Shop Fees"_s);
    addEntry(u"ENVFEES"_s, u"n10.2"_s, u"Environment :"_s).status(u"Environment Fees"_s);
    endGroup();
    addNote(u"Tax rates should be entered in this format 0.10 for 10% "_s);

}
