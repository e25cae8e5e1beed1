/*
 * Sets up the invoice browse. It joins each invoice to its customer, builds the columns with three
 * helpers over fieldColumn, and adds two searchable sort orders and a storage-order relevance
 * search. UpdateInvoice is the form. Hidden row fields feed the date column's check mark and the
 * search.
 */
#include "browseinvoice.h"

#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "invoicekeys.h"
#include "programicons.h"
#include "registry.h"
#include "updateinvoice.h"

#include <QLineEdit>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// Sort orders, numbered in the order they are declared.
constexpr int SortDate = 1;
constexpr int SortNumber = 2;

const QString Kind = u"BrowseInvoice"_s;

} // namespace

BrowseInvoice::BrowseInvoice(std::unique_ptr<Context> chain, const ProcedureServices &services,
                             QWidget *parent)
    : BrowseWindow(Kind, FileId::Invoice, std::move(chain), services, parent)
{
    setWindowTitle(u"Browse the Invoice File"_s);
    setWindowIcon(ProgramIcons::invoice());
    procedure().setDefaultSize({613, 332});

    const FileDecl &invoice = Registry::instance().file(FileId::Invoice);
    // Each invoice's CstNo finds its customer through CustomerNoKey, so customer fields can be
    // carried in each row.
    view().addJoin(FileId::Customer, CustomerNoKey, {invoice.fieldIndex(u"CstNo")});

    constexpr auto Right = ListColumn::Align::Right;
    constexpr auto Center = ListColumn::Align::Center;
    auto centred = [this](const QString &heading, QStringView field, int width,
                          const QString &picture) {
        // Both the cell and the heading are centred, while width and picture pass through
        // unchanged.
        ListColumn c = fieldColumn(heading, field, width, picture);
        c.align = Center;
        c.headingAlign = Center;
        return c;
    };
    // The invoice's total is held to 9 digits, payments and balance to 7.
    auto money = [this](const QString &heading, QStringView field, int width,
                        const QString &picture = u"n$-12.2"_s) {
        // Money columns are right-aligned with a one-character indent in cell and heading. The
        // picture defaults to n$-12.2, and Total passes n$-14.2 instead.
        ListColumn c = fieldColumn(heading, field, width, picture);
        c.align = Right;
        c.indent = 1;
        c.headingAlign = Right;
        c.headingIndent = 1;
        return c;
    };
    auto text = [this](const QString &heading, QStringView field, int width, const QString &picture,
                       bool resizable) {
        ListColumn c = fieldColumn(heading, field, width, picture);
        c.resizable = resizable;
        return c;
    };
    ListColumn date = centred(u"Date"_s, u"Date", 58, u"d2"_s);
    // The check mark: any of the three payment slots holds a type.
    const int slot1 = view().addField(FileId::Invoice, u"Pmt1Type");
    const int slot2 = view().addField(FileId::Invoice, u"Pmt2Type");
    const int slot3 = view().addField(FileId::Invoice, u"Pmt3Type");
    date.icon = [slot1, slot2, slot3](const std::vector<ListValue> &row) {
        for (const int slot : {slot1, slot2, slot3}) {
            // A slot that holds no string, or only spaces, counts as empty. For example, a blank
            // Pmt1Type with "CHK" in Pmt2Type still shows the mark.
            const auto *type = std::get_if<QString>(&row[size_t(slot)]);
            if (type && !type->trimmed().isEmpty())
                return ProgramIcons::checkMark();
        }
        return QIcon();
    };
    ListColumn number = centred(u"Invoice #"_s, u"No", 47, u"s12"_s);
    list()->setColumns({
        date,
        number,
        text(u"Name"_s, u"Name", 92, u"s30"_s, true),
        text(u"Address"_s, u"Address", 75, u"s30"_s, true),
        text(u"Make"_s, u"Make", 57, u"s12"_s, false),
        text(u"Model"_s, u"MODEL", 57, u"s12"_s, false),
        money(u"Total"_s, u"Total", 62, u"n$-14.2"_s),
        money(u"Payments Rcvd"_s, u"PaymentsRcvd", 65),
        money(u"Balance"_s, u"Balance", 44),
    });
    // Carried with each row for the search, not shown.
    view().addField(FileId::Customer, u"No");
    list()->setWallpaper(u":/images/Light Tan BG.jpg"_s);
    nameRecords(u"invoice"_s, 1, 2);

    // Each sort tab has an entry that locates within its order: invoice numbers on INV:NO with
    // picture s12, and dates on INV:DATE with picture d1.
    m_number = addTabEntry(addSortTab(u"By Invoice #"_s, SortNumber), u"Search by Invoice #:"_s,
                           u"INV:NO"_s, u"s12"_s);
    m_number->setStatusTip(u"Invoice Number"_s);
    m_date = addTabEntry(addSortTab(u"By Date"_s, SortDate), u"Date:"_s, u"INV:DATE"_s, u"d1"_s);

    using Locator = ListSortOrder::Locator;
    // These are added in the order SortDate (1) and SortNumber (2) count, so the tabs' numbers
    // select these orders. Swapping the two lines would point each tab at the other order.
    list()->addSortOrder({ListOrder::byKey(InvoiceDateKey), Locator::Entry, m_date, false});
    list()->addSortOrder({ListOrder::byKey(InvoiceNumberKey), Locator::Entry, m_number, false});
    // A third order in storage order has no locating entry and carries the relevance search under
    // this window's kind.
    addRelevanceSearch(Kind,
                       list()->addSortOrder({ListOrder::storage(), Locator::None, nullptr, true}));

    list()->setButton(BrowseList::Action::Insert, u"Add"_s, u"Add a new invoice"_s);
    list()->setButton(BrowseList::Action::Change, u"Open"_s,
                      u"Change current highlighted invoice."_s);
    list()->setButton(BrowseList::Action::Delete, u"&Delete"_s,
                      u"Delete Current highlighted invoice."_s);
    list()->setButton(BrowseList::Action::Close, u"Close"_s);

    // The factory builds a new UpdateInvoice on the context it is handed each time the form is
    // wanted.
    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateInvoice(ctx, s); });
}
