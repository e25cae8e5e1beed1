/*
 * Builds the employee list for both kinds of start: on its own chain or on a caller's chain.
 * Either constructor sets up the base and then runs configure. configure sets the columns, a
 * single last-name sort with a step locator, and UpdateEmployee as the form.
 */
#include "browseemployee.h"

#include "browselist.h"
#include "context.h"
#include "filemanager.h"
#include "programicons.h"
#include "updateemployee.h"

using namespace Qt::StringLiterals;

namespace {
// Key number in the employee file's key order, used as the list's only sort.
constexpr int KeyLastName = 1; // EMP:KEYLASTNAME
}

BrowseEmployee::BrowseEmployee(std::unique_ptr<Context> chain, const ProcedureServices &services,
                               QWidget *parent)
    : BrowseWindow(u"BrowseEmployee"_s, FileId::Employee, std::move(chain), services, parent)
{
    configure();
}

BrowseEmployee::BrowseEmployee(Context &caller, const ProcedureServices &services,
                               QWidget *parent)
    : BrowseWindow(u"BrowseEmployee"_s, FileId::Employee, caller, services, parent)
{
    configure();
}

// Shared so both constructors give the same list. It runs in the constructor bodies, after the
// base class has built the list and procedure it uses.
void BrowseEmployee::configure()
{
    setWindowTitle(u"Browse the Employee File"_s);
    setWindowIcon(ProgramIcons::employee());
    procedure().setDefaultSize({523, 346});

    // Built apart so its heading can be indented by one before it goes into the column list.
    ListColumn id = fieldColumn(u"Emp Id"_s, u"EmpId", 60, u"n-14"_s);
    id.headingIndent = 1;
    list()->setColumns({
        id,
        fieldColumn(u"First Name"_s, u"FNAME", 80, u"S20"_s),
        fieldColumn(u"Last Name"_s, u"LNAME", 80, u"S20"_s),
        fieldColumn(u"Address"_s, u"ADDRESS", 80, u"S30"_s),
        fieldColumn(u"City"_s, u"CITY", 80, u"S20"_s),
        fieldColumn(u"State"_s, u"STATE", 24, u"S2"_s),
        fieldColumn(u"Zip"_s, u"ZIP", 44, u"S10"_s),
    });
    list()->setWallpaper(u":/images/Light Tan BG.jpg"_s);
    // A step locator with no entry widget, unlike the account list's typed locators.
    list()->addSortOrder({ListOrder::byKey(KeyLastName), ListSortOrder::Locator::Step, nullptr,
                          false});

    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateEmployee(ctx, s); });
}
