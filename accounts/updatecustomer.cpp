/*
 * Builds the account form on three tabs: general fields, the account's invoices and its notes. The
 * invoice list is a child list limited to invoices whose key starts with the buffered account's
 * number. It is sorted by that same key. Its buttons work only when setInvoiceForm has supplied a
 * form maker before the form is built. Before the invoice form is called, the account form stores
 * itself through storeNow.
 */
#include "updatecustomer.h"

#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "programicons.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
// Invoice key number whose first part is the customer number; used both as the range and as the
// sort.
constexpr int KeyCustomerDate = 2; // INV:CSTDATEKEY

// One maker shared by every account form, held in a function-local static; it stays empty until
// setInvoiceForm fills it.
ChildList::FormMaker &invoiceForm()
{
    static ChildList::FormMaker make;
    return make;
}
} // namespace

// Affects only account forms constructed afterwards, because each form checks the maker once in
// its constructor.
void UpdateCustomer::setInvoiceForm(ChildList::FormMaker make)
{
    invoiceForm() = std::move(make);
}

UpdateCustomer::UpdateCustomer(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdateCustomer"_s, FileId::Customer, ctx, services, parent)
{
    setWindowTitle(u"Update Account"_s);
    setWindowIcon(ProgramIcons::accounts());
    setDefaultSize({531, 306});
    setTitles(
        {{Request::Insert, u"Adding a Customer  (New)"_s}, {Request::View, u"View Record"_s}});
    // Only Change gets a title from here; other requests return an empty string, and Insert and
    // View have titles set above. With FName "Ann" and LName "Lee" the title is "Changing a
    // Customer  (Ann Lee)".
    setTitleRule([&ctx](Request request) {
        if (request != Request::Change)
            return QString();
        // The space between the names stays when the first name is blank.
        const Customer &c = ctx.buffer<Customer>();
        return u"Changing a Customer  (%1 %2)"_s.arg(c.FName.toString(), c.LName.toString());
    });
    setEnterActsAsTab(true);

    beginTab(u"&General"_s);
    // The number is reserved when the record is primed, so it is shown and never typed.
    addEntry(u"No"_s, u"n_8"_s, u"Account #:"_s).readOnly().status(u"Customer Number"_s);
    addEntry(u"CATAGORY"_s, u"s15"_s, u"Catagory:"_s).status(u"CUS"_s);
    addEntry(u"FName"_s, u"s15"_s, u"First Name:"_s);
    addEntry(u"LName"_s, u"s20"_s, u"Last Name:"_s);
    addEntry(u"BName"_s, u"s20"_s, u"Business:"_s);
    addEntry(u"Address"_s, u"s30"_s, u"Address:"_s);
    addEntry(u"City"_s, u"s20"_s, u"City:"_s);
    addEntry(u"State"_s, u"s2"_s, u"State:"_s);
    addEntry(u"Zip"_s, u"s10"_s, u"Zip:"_s);
    addEntry(u"Phone"_s, u"K(###)###-####KB"_s, u"Phone:"_s);
    addEntry(u"Phone2"_s, u"K(###)###-####KB"_s, u"Second Phone:"_s)
        .status(u"Second Phone Number"_s);

    beginTab(u"&Repair Invoices"_s);
    ChildList &invoices = addChildList(FileId::Invoice);
    // Every invoice column is fixed in width and has no indent; alignment defaults to left.
    auto column = [&](QString heading, QStringView field, int width, QString picture,
                      ListColumn::Align align = ListColumn::Align::Left) {
        ListColumn c = invoices.fieldColumn(heading, field, width, picture);
        c.indent = 0;
        c.align = align;
        c.resizable = false;
        return c;
    };
    constexpr auto Right = ListColumn::Align::Right;
    // Number, Total and Balance are right-aligned, and so are their headings, which need setting
    // apart.
    ListColumn number = column(u"Invoice #"_s, u"No", 42, u"n_8"_s, Right);
    number.headingAlign = Right;
    ListColumn total = column(u"Total"_s, u"Total", 56, u"n$-14.2"_s, Right);
    total.headingAlign = Right;
    ListColumn balance = column(u"Balance"_s, u"Balance", 44, u"n$-12.2"_s, Right);
    balance.headingAlign = Right;
    m_invoiceList = invoices.list();
    m_invoiceList->setObjectName(u"LIST:2"_s);
    m_invoiceList->setColumns({
        number,
        column(u"Date"_s, u"Date", 32, u"d1"_s),
        column(u"Name"_s, u"Name", 120, u"s30"_s),
        column(u"Make"_s, u"Make", 60, u"s12"_s),
        column(u"Model"_s, u"MODEL", 60, u"s12"_s),
        column(u"Year"_s, u"YEAR", 29, u"s4"_s),
        column(u"Odometer"_s, u"ODOMETER", 48, u"n10.1"_s, Right),
        total,
        balance,
    });
    // The customer number rides with each invoice row without being a column.
    invoices.view().addField(FileId::Invoice, u"CstNo");
    // The lambda reads the buffer's account number each time the range is applied. For account
    // 1042, only invoices keyed under 1042 are listed. ctx must outlive the list.
    invoices.view().setRange(
        KeyCustomerDate, [&ctx] { return QList<ListValue>{qint64(ctx.buffer<Customer>().No)}; });
    // Sorting on the range key puts one account's invoices in the key's date order.
    m_invoiceList->addSortOrder(
        {ListOrder::byKey(KeyCustomerDate), ListSortOrder::Locator::Step, nullptr, false});
    m_invoiceList->setButton(BrowseList::Action::Insert, u"Add"_s);
    m_invoiceList->setButton(BrowseList::Action::Change, u"Open"_s);
    m_invoiceList->setButton(BrowseList::Action::Delete, u"Delete"_s);
    // The list lives inside the form, which has its own close.
    m_invoiceList->setButtonHidden(BrowseList::Action::Close, true);
    // Without a maker, adding, opening and deleting invoices stays hidden for the whole life of
    // this form.
    if (invoiceForm()) {
        // A new invoice takes this account's number through the list's range.
        invoices.setForm(invoiceForm());
        // If the store fails, the call does not go ahead, so the invoice form never opens over
        // unsaved account values.
        invoices.setBeforeCall([this](Request) { return storeBeforeCall(); });
    } else {
        for (BrowseList::Action a :
             {BrowseList::Action::Insert, BrowseList::Action::Change, BrowseList::Action::Delete})
            m_invoiceList->setButtonHidden(a, true);
    }

    beginTab(u"Account Notes"_s);
    addMemo(u"NOTES"_s, u"NOTES:"_s).status(u"NOTES"_s);
    endTabs();
}

bool UpdateCustomer::storeBeforeCall()
{
    // The invoice form may show the account (a new invoice takes its number): what the form
    // holds is stored first, never over another station's change.
    return storeNow();
}
