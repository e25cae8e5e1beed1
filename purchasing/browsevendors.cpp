/*
 * Sets up the vendor list window, either in a chain of its own or on a caller's chain. Both
 * constructors run configure(), which adds eight columns, two sort orders with hidden incremental
 * locators, two tabs, four buttons and the vendor form.
 */
#include "browsevendors.h"

#include "browselist.h"
#include "context.h"
#include "programicons.h"
#include "updatevendor.h"

using namespace Qt::StringLiterals;

namespace {
// Key indices into the vendor file, added as sort orders in this order, so the vendor id becomes
// sort order 1 and the vendor name sort order 2.
constexpr int KeyVendorId = 0;   // VEN:KeyVendorId
constexpr int KeyVendorName = 1; // VEN:KeyVendorName
} // namespace

BrowseVendors::BrowseVendors(std::unique_ptr<Context> chain, const ProcedureServices &services,
                             QWidget *parent)
    : BrowseWindow(u"BrowseVendors"_s, FileId::Vendor, std::move(chain), services, parent)
{
    // The two constructors differ only in the chain they hand to the base class; all other setup
    // is shared here.
    configure();
}

BrowseVendors::BrowseVendors(Context &caller, const ProcedureServices &services, QWidget *parent)
    : BrowseWindow(u"BrowseVendors"_s, FileId::Vendor, caller, services, parent)
{
    configure();
}

void BrowseVendors::configure()
{
    setWindowTitle(u"Browse the Vendor File"_s);
    setWindowIcon(ProgramIcons::vendor());
    procedure().setDefaultSize({659, 317});

    list()->setColumns({
        fieldColumn(u"Vendor Id"_s, u"VENDORID", 44, u"S10"_s),
        fieldColumn(u"Vendor Name"_s, u"VENDORNAME", 80, u"S30"_s),
        fieldColumn(u"Address"_s, u"ADDRESS", 80, u"S30"_s),
        fieldColumn(u"CITY"_s, u"CITY", 80, u"S20"_s),
        fieldColumn(u"STATE"_s, u"STATE", 24, u"S2"_s),
        fieldColumn(u"ZIP"_s, u"ZIP", 44, u"S10"_s),
        fieldColumn(u"PHONE"_s, u"PHONE", 60, u"P(###)###-####P"_s),
        fieldColumn(u"FAX"_s, u"FAX", 60, u"P(###)###-####P"_s),
    });
    list()->setWallpaper(u":/images/Light Tan BG 2.jpg"_s);

    // Typing in the list builds the search text; no entry shows it.
    for (int key : {KeyVendorId, KeyVendorName}) {
        ListSortOrder order{ListOrder::byKey(key), ListSortOrder::Locator::Incremental, nullptr,
                            false};
        order.entryShown = false;
        list()->addSortOrder(order);
    }
    // Tab numbers refer to the sort orders added above: 1 is the id key and 2 the name key.
    // Swapping the loop's keys would swap what each tab sorts by.
    addSortTab(u"By Vendor Id"_s, 1);
    addSortTab(u"By Vendor Name"_s, 2);

    list()->setButton(BrowseList::Action::Select, u"Select"_s);
    list()->setButton(BrowseList::Action::Insert, u"Add"_s);
    list()->setButton(BrowseList::Action::Change, u"Open"_s);
    list()->setButton(BrowseList::Action::Delete, u"Delete"_s);

    // The form factory builds an UpdateVendor on whatever context it is handed.
    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateVendor(ctx, s); });
}
