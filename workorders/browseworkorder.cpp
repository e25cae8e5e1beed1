/*
 * Builds the work order browse window on the WorkOrderHeader file. Each header row is joined to
 * its customer and employee, so that columns and the search can show their fields. The three keyed
 * sort orders and a relevance order are added in a fixed order, and the Sort constants and the
 * index returned for relevance depend on that order. The "Send to Invoice" button loads the
 * highlighted row into the context's buffers, hands its number to sendWorkOrderToInvoice() and
 * then refreshes the list.
 */
#include "browseworkorder.h"

#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "masterfiles.h"
#include "programicons.h"
#include "registry.h"
#include "sendtoinvoice.h"
#include "updateworkorderheader.h"
#include "workorderfiles.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// Keys, numbered in declaration order.
constexpr int KeyWorkOrderNo = 2; // WOH:PK_WorkOrderNo
constexpr int KeyCustomer = 1;    // WOH:FK_Customer
constexpr int KeyDate = 3;        // WOH:DK_WO_Date
constexpr int KeyCustomerNo = 0;  // CST:NOKEY
constexpr int KeyEmpId = 0;       // EMP:KeyEmpId

// Sort orders, numbered in the order they are declared.
constexpr int SortNumber = 1;
// These numbers must follow the order of the addSortOrder() calls in the constructor, which add
// number, customer and then date. The tabs are added in a different order (Date, Number,
// Customer), so each tab names its order by number and not by its position.
constexpr int SortCustomer = 2;
constexpr int SortDate = 3;

// The same name goes to the base window and to addRelevanceSearch(), which ties this window to the
// relevance search mode that open work order lists share.
const QString Kind = u"BrowseWorkOrder"_s;

} // namespace

BrowseWorkOrder::BrowseWorkOrder(std::unique_ptr<Context> chain, const ProcedureServices &services,
                                 QWidget *parent)
    : BrowseWindow(Kind, FileId::WorkOrderHeader, std::move(chain), services, parent)
{
    setWindowTitle(u"Browse the Work Order file"_s);
    setWindowIcon(ProgramIcons::workOrder());
    procedure().setDefaultSize({523, 343});

    const FileDecl &header = Registry::instance().file(FileId::WorkOrderHeader);
    // The Customer columns and the fields carried for the search read from these joins. The
    // customer comes through the header's CustomerID and the employee through its EmpID.
    view().addJoin(FileId::Customer, KeyCustomerNo, {header.fieldIndex(u"CustomerID")});
    view().addJoin(FileId::Employee, KeyEmpId, {header.fieldIndex(u"EmpID")});

    constexpr auto Right = ListColumn::Align::Right;
    constexpr auto Center = ListColumn::Align::Center;
    // Numbers, dates and money sit right under centred headings; text sits left.
    auto figure = [this](const QString &heading, QStringView field, int width,
                         const QString &picture, const QString &group = {}) {
        // The member fieldColumn() reads from the header file. The lambda then sets right
        // alignment, an indent of 1 and a centred heading.
        ListColumn c = fieldColumn(heading, field, width, picture);
        c.align = Right;
        c.indent = 1;
        c.headingAlign = Center;
        c.group = group;
        return c;
    };
    auto text = [this](const QString &heading, QStringView field, int width, const QString &picture,
                       const QString &group = {}) {
        ListColumn c = fieldColumn(heading, field, width, picture);
        c.group = group;
        return c;
    };
    // Group captions. Several columns below take the same one.
    const QString account = u"Account"_s;
    const QString service = u"Service\\Labor"_s;
    const QString parts = u"Parts\\Materials"_s;
    const QString vehicle = u"Vehicle"_s;
    // Last Name belongs to the joined Customer file, so it is built with the free ::fieldColumn()
    // on the view and that file rather than with the lambdas, which read the header's fields.
    ListColumn lastName =
        ::fieldColumn(view(), FileId::Customer, u"Last Name"_s, u"LName", 80, u"s20"_s);
    lastName.group = account;
    list()->setColumns({
        figure(u"Work Order No"_s, u"WorkOrderNo", 55, u"n-14"_s),
        figure(u"Created Date"_s, u"WO_Date", 48, u"d2"_s),
        figure(u"Work Completed"_s, u"WorkCompletedDate", 61, u"d2B"_s),
        figure(u"Authorized"_s, u"AuthorizedDate", 48, u"d2B"_s),
        text(u"Customer Name"_s, u"Customer_Name", 102, u"s50"_s),
        text(u"Phone 1"_s, u"Phone1", 58, u"p(<<<)###-####pb"_s),
        figure(u"Acct #"_s, u"CustomerID", 45, u"n_8"_s, account),
        lastName,
        figure(u"Subtotal"_s, u"SL_Subtotal", 60, u"N$-14.2"_s, service),
        figure(u"Tax"_s, u"SL_Tax", 80, u"n$-11.2"_s, service),
        figure(u"Subtotal"_s, u"PM_Subtotal", 60, u"N$-14.2"_s, parts),
        // The parts tax, headed like the service tax beside it.
        figure(u"Tax"_s, u"PM_Tax", 80, u"n$-11.2"_s, parts),
        text(u"Tag"_s, u"Tag", 80, u"s20"_s, vehicle),
        text(u"Make"_s, u"Make", 80, u"s20"_s, vehicle),
        text(u"Model"_s, u"Model", 80, u"s20"_s, vehicle),
        text(u"VIN"_s, u"VIN", 200, u"s50"_s, vehicle),
    });
    // Carried with each row for the search, not shown.
    view().addField(FileId::Customer, u"No");
    view().addField(FileId::Employee, u"EmpId");
    list()->setWallpaper(u":/images/Light Tan BG 2.jpg"_s);
    nameRecords(u"work order"_s, 0, 4);
    list()->view()->setStatusTip(u"Browsing the WorkOrderHeader file"_s);

    // Date is added first, so it is the first tab. Its page is kept because the locator entry and
    // the button are placed on it.
    QWidget *datePage = addSortTab(u"Date"_s, SortDate);
    addSortTab(u"Work Order Number"_s, SortNumber);
    addSortTab(u"Customer"_s, SortCustomer);
    // A date is typed whole and read as a date ("3/15/24"), as in the invoice list, not as a
    // day number per digit.
    m_date = addTabEntry(datePage, u"Date:"_s, u"WOR:WO_DATE"_s, u"d1"_s);

    using Locator = ListSortOrder::Locator;
    // Number and customer use a step locator with no entry. Date locates from m_date, so that
    // entry must exist before this call.
    list()->addSortOrder({ListOrder::byKey(KeyWorkOrderNo), Locator::Step, nullptr, false});
    list()->addSortOrder({ListOrder::byKey(KeyCustomer), Locator::Step, nullptr, false});
    list()->addSortOrder({ListOrder::byKey(KeyDate), Locator::Entry, m_date, false});
    // The relevance order runs in storage order with no locator. Its index is what
    // addRelevanceSearch() needs below.
    const int relevance =
        list()->addSortOrder({ListOrder::storage(), Locator::None, nullptr, true});

    // On the "Date" tab's page, so it shows only while that tab is selected.
    m_send = new QPushButton(ProgramIcons::invoice(), u"Send to Invoice"_s, datePage);
    m_send->setObjectName(u"BUTTON1"_s);
    m_send->setAutoDefault(false);
    // This relies on addSortTab() giving the page a QHBoxLayout. The stretch added after the
    // button keeps the entry and the button packed to the left.
    static_cast<QHBoxLayout *>(datePage->layout())->addWidget(m_send);
    static_cast<QHBoxLayout *>(datePage->layout())->addStretch(1);
    connect(m_send, &QPushButton::clicked, this, &BrowseWorkOrder::sendToInvoice);
    addRelevanceSearch(Kind, relevance);

    // The Close button gets no caption, only its tip.
    list()->setButton(BrowseList::Action::Insert, u"Add"_s, u"Insert a Record"_s);
    list()->setButton(BrowseList::Action::Change, u"Open"_s, u"Change the Record"_s);
    list()->setButton(BrowseList::Action::Delete, u"Delete"_s, u"Delete the Record"_s);
    list()->setButton(BrowseList::Action::Close, QString(), u"Close Window"_s);

    // The browse builds the header form on demand for Add, Open and Delete, on the context and
    // services it passes in.
    setForm(
        [](Context &ctx, const ProcedureServices &s) { return new UpdateWorkOrderHeader(ctx, s); });
}

// Nothing happens with no highlighted row or while the form is open. load() fills the context's
// WorkOrderHeader buffer from that row, which is where the number comes from. The list is
// refreshed whether or not an invoice was made.
void BrowseWorkOrder::sendToInvoice()
{
    const ListPosition at = list()->currentPosition();
    if (at.isNull() || list()->isFormOpen())
        return;
    if (!view().load(at))
        return;
    const qint32 number = context().buffer<WorkOrderHeader>().WorkOrderNo;
    sendWorkOrderToInvoice(context(), number);
    list()->refresh();
}
