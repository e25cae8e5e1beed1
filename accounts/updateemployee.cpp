/*
 * Builds the employee form. Enter moves to the next field, and a recall key is set. The form has
 * entries for the employee fields, with the id read-only, and its buttons are renamed Save and
 * Close.
 */
#include "updateemployee.h"

#include "programicons.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

UpdateEmployee::UpdateEmployee(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdateEmployee"_s, FileId::Employee, ctx, services, parent)
{
    setWindowTitle(u"Update Employee"_s);
    setWindowIcon(ProgramIcons::employee());
    setDefaultSize({222, 182});
    setTitles({{Request::Insert, u"Adding a Employee Record"_s},
               {Request::Change, u"Changing a Employee Record"_s},
               {Request::View, u"View Record"_s}});
    // Set before the entries are added, as on the account form.
    setEnterActsAsTab(true);
    // Ctrl with the ` key.
    setRecallKey(704);

    // The number is reserved when the record is primed, so it is shown and never typed.
    addEntry(u"EmpId"_s, u"S6"_s, u"Employee Id:"_s).readOnly();
    // A plain text entry of eleven characters, with no picture mask.
    addEntry(u"EMPSSN"_s, u"S11"_s, u"SSN:"_s);
    addEntry(u"FNAME"_s, u"S20"_s, u"First Name:"_s);
    addEntry(u"MN"_s, u"S10"_s, u"Middle Name:"_s);
    addEntry(u"LNAME"_s, u"S20"_s, u"Last Name:"_s);
    addEntry(u"ADDRESS"_s, u"S30"_s, u"&Address:"_s);
    addEntry(u"CITY"_s, u"S20"_s, u"&City:"_s);
    addEntry(u"STATE"_s, u"S2"_s, u"&State:"_s);
    addEntry(u"ZIP"_s, u"S10"_s, u"&Zip:"_s);
    // Uses the same phone picture as the account list's phone column, not the K picture of the
    // other forms.
    addEntry(u"PHONE"_s, u"p(<<<)###-####pb"_s, u"&Phone:"_s);

    // Only the button texts change; what the buttons do stays as RecordFormWindow sets it.
    setButtonTexts(u"&Save"_s, u"Close"_s);
}
