/*
 * Sets up the account list with four sort orders. Each sort order has a tab and a typed entry
 * locator on that tab. The tabs are added in the order number, last name, business, category, but
 * each one names its sort order by number. Those numbers come from the order of the sortBy calls
 * below. Opening, adding and deleting go through UpdateCustomer.
 */
#include "browsecustomer.h"

#include "accountcolumns.h"
#include "browselist.h"
#include "context.h"
#include "programicons.h"
#include "updatecustomer.h"

#include <QLineEdit>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {
// Sort orders, numbered in the order they are declared.
constexpr int SortLastName = 1;
// These numbers must match the order of the sortBy calls below; reordering those calls without
// renumbering sends each tab to the wrong key.
constexpr int SortBusiness = 2;
constexpr int SortCategory = 3;
constexpr int SortNumber = 4;

} // namespace

BrowseCustomer::BrowseCustomer(std::unique_ptr<Context> chain, const ProcedureServices &services,
                               QWidget *parent)
    : BrowseWindow(u"BrowseCustomer"_s, FileId::Customer, std::move(chain), services, parent)
{
    setWindowTitle(u"Accounts"_s);
    setWindowIcon(ProgramIcons::accounts());
    procedure().setDefaultSize({525, 346});

    // The same field names and pictures as the account picker uses, minus Phone and plus Category.
    list()->setColumns(accountColumns(*this, {u"No", u"FName", u"CATAGORY", u"LName", u"BName",
                                              u"Address", u"City", u"State", u"Zip"}));
    list()->setWallpaper(u":/images/Light Tan BG.jpg"_s);
    nameRecords(u"account"_s, 0, 3);

    // Each tab gets its own line edit, which the matching sort order uses as its locator.
    QLineEdit *number = addTabEntry(addSortTab(u"Account Number"_s, SortNumber), u"Account #:"_s,
                                    u"CST:NO"_s, u"n_8"_s);
    number->setStatusTip(u"Customer Number"_s);
    QLineEdit *last = addTabEntry(addSortTab(u"Last Name"_s, SortLastName), u"Last Name:"_s,
                                  u"CST:LNAME"_s, u"s20"_s);
    QLineEdit *business = addTabEntry(addSortTab(u"Business Name"_s, SortBusiness), u"Business:"_s,
                                      u"CST:BNAME"_s, u"s20"_s);
    QLineEdit *category = addTabEntry(addSortTab(u"Category"_s, SortCategory), u"Category:"_s,
                                      u"CST:CATAGORY"_s, u"s15"_s);
    category->setStatusTip(u"CUS"_s);
    // Kept in sort-order order, so locatorEntry(order) reads index order - 1: order 4 gives index
    // 3, the number entry.
    m_entries = {last, business, category, number};

    // Each call appends one sort order. The first call becomes order 1, so the calls must run last
    // name, business, category, number.
    auto sortBy = [this](int key, QLineEdit *entry) {
        list()->addSortOrder({ListOrder::byKey(key), ListSortOrder::Locator::Entry, entry, false});
    };
    sortBy(CustomerKey::LastName, last);
    sortBy(CustomerKey::Business, business);
    sortBy(CustomerKey::Category, category);
    sortBy(CustomerKey::Number, number);

    list()->setButton(BrowseList::Action::Select, u"&Select"_s, u"Select the Record"_s);
    list()->setButton(BrowseList::Action::Insert, u"Add"_s, u"Insert a Record"_s);
    list()->setButton(BrowseList::Action::Change, u"Open"_s, u"Change the Record"_s);
    list()->setButton(BrowseList::Action::Delete, u"Delete"_s, u"Delete the Record"_s);
    list()->setButton(BrowseList::Action::Close, u"&Close"_s, u"Close Window"_s);
    list()->view()->setStatusTip(u"Browsing the Customer file"_s);

    // Every Add, Open and Delete builds a fresh UpdateCustomer on the context the list passes.
    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateCustomer(ctx, s); });
}
