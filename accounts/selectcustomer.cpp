/*
 * Builds the account picker on its caller's chain. It uses the account columns, three sort orders
 * with step locators and one tab for each order. Heading sorts are turned off, and the insert,
 * change and delete buttons are hidden, so the window only chooses a record.
 */
#include "selectcustomer.h"

#include "accountcolumns.h"
#include "browselist.h"
#include "programicons.h"

using namespace Qt::StringLiterals;

namespace {
// Sort orders, numbered in the order they are declared.
constexpr int SortLastName = 1;
// Must follow the order of the addSortOrder calls below: last name first, then business, then
// number.
constexpr int SortBusiness = 2;
constexpr int SortNumber = 3;
} // namespace

SelectCustomer::SelectCustomer(Context &caller, const ProcedureServices &services, QWidget *parent)
    : BrowseWindow(u"SelectCustomer"_s, FileId::Customer, caller, services, parent)
{
    setWindowTitle(u"Select a Account Record"_s);
    setWindowIcon(ProgramIcons::accounts());
    procedure().setDefaultSize({661, 315});

    list()->setColumns(accountColumns(*this, {u"No", u"FName", u"LName", u"BName", u"Address",
                                               u"City", u"State", u"Zip", u"Phone"}));
    list()->setWallpaper(u":/images/Light Tan BG.jpg"_s);
    // The picker keeps to its tabs' orders: its headings do not sort.
    list()->setHeaderSortEnabled(false);

    using Locator = ListSortOrder::Locator;
    // These three calls fix the sort numbers 1, 2 and 3 that the tabs refer to.
    list()->addSortOrder({ListOrder::byKey(CustomerKey::LastName), Locator::Step, nullptr, false});
    list()->addSortOrder({ListOrder::byKey(CustomerKey::Business), Locator::Step, nullptr, false});
    list()->addSortOrder({ListOrder::byKey(CustomerKey::Number), Locator::Step, nullptr, false});
    // The tabs run number, name, business; each one still picks its sort by number, not by
    // position.
    addSortTab(u"Account Number"_s, SortNumber);
    addSortTab(u"Last/First Name"_s, SortLastName);
    addSortTab(u"Business Name"_s, SortBusiness);

    // Only record choosing stays; Select and Close keep their base settings.
    list()->setButtonHidden(BrowseList::Action::Insert, true);
    list()->setButtonHidden(BrowseList::Action::Change, true);
    list()->setButtonHidden(BrowseList::Action::Delete, true);
}
