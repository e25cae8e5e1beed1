/*
 * Sets up the purchase order list window: three columns, two tabs that each pick a sort order and
 * carry a locator entry, a third sort in storage order that holds the relevance search, four
 * buttons, and the purchase order form the list opens. Sort orders are numbered by the order of
 * the addSortOrder calls below, so the two constants must follow those calls.
 */
#include "browsepurchords.h"

#include "browselist.h"
#include "context.h"
#include "programicons.h"
#include "purchasekeys.h"
#include "updatepurhead.h"

#include <QLineEdit>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// Sort orders, numbered in the order they are declared.
constexpr int SortVendor = 1;
// The vendor key is added first, so it is order 1; the "By Order No" tab comes first on screen but
// selects order 2.
constexpr int SortNumber = 2;

// Names the window kind for the base class and is passed again to addRelevanceSearch to key the
// relevance mode.
const QString Kind = u"BrowsePurchOrds"_s;

} // namespace

BrowsePurchOrds::BrowsePurchOrds(std::unique_ptr<Context> chain, const ProcedureServices &services,
                                 QWidget *parent)
    : BrowseWindow(Kind, FileId::PurHead, std::move(chain), services, parent)
{
    setWindowTitle(u"Browse the Purchase Order Header File"_s);
    setWindowIcon(ProgramIcons::purchaseOrder());
    procedure().setDefaultSize({521, 352});

    // Built on its own so its alignments can be set: values right-aligned, heading centred, unlike
    // the other two columns.
    ListColumn date = fieldColumn(u"Date"_s, u"Date", 80, u"d2B"_s);
    date.align = ListColumn::Align::Right;
    date.headingAlign = ListColumn::Align::Center;
    list()->setColumns({
        fieldColumn(u"Order NO"_s, u"OrderNO", 44, u"S10"_s),
        fieldColumn(u"Vendor Id"_s, u"VendorId", 44, u"S10"_s),
        date,
    });
    list()->setWallpaper(u":/images/Light Tan BG.jpg"_s);
    list()->view()->setStatusTip(u"Browsing Records"_s);

    // Each tab is made first and its entry added to it; the entries are kept so the sort orders
    // below can use them as locators.
    m_orderEntry = addTabEntry(addSortTab(u"By Order No"_s, SortNumber), u"Search  P.O.#"_s,
                               u"PUR:ORDERNO"_s, u"S10"_s);
    m_vendorEntry = addTabEntry(addSortTab(u"By Vendor Id"_s, SortVendor), u"Search Vendor#:"_s,
                                u"PUR:VENDORID"_s, u"S10"_s);
    using Locator = ListSortOrder::Locator;
    list()->addSortOrder(
        {ListOrder::byKey(PurchaseKeys::OrderVendor), Locator::Incremental, m_vendorEntry, false});
    list()->addSortOrder(
        {ListOrder::byKey(PurchaseKeys::OrderNumber), Locator::Incremental, m_orderEntry, false});
    // The third order, storage order with no locator or entry; the number addSortOrder returns for
    // it is what addRelevanceSearch receives.
    addRelevanceSearch(Kind, list()->addSortOrder({ListOrder::storage(), Locator::None, nullptr,
                                                   true}));


    list()->setButton(BrowseList::Action::Select, u"&Select"_s);
    list()->setButton(BrowseList::Action::Insert, u"&Add"_s);
    list()->setButton(BrowseList::Action::Change, u"Open"_s);
    list()->setButton(BrowseList::Action::Delete, u"&Delete"_s);

    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdatePurHead(ctx, s); });
}
