/*
 * Builds the work order edit form: office, customer and vehicle entries, a child list of the work
 * order's lines, and the estimated-cost fields. On opening, a new work order gets its defaults,
 * and the lines are summed into the six subtotals. Each refresh reads the account and employee the
 * header names and works out the total. When the child list reports that lines were stored or
 * deleted, the stored sum fields are taken into the form before a refresh. An account or employee
 * number not on file opens a picker once its entry step has returned, and printing stores the form
 * first.
 */
#include "updateworkorderheader.h"

#include "amountrefusal.h"
#include "browseemployee.h"
#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "customercontact.h"
#include "filemanager.h"
#include "firstcompany.h"
#include "masterfiles.h"
#include "printworkitem.h"
#include "programicons.h"
#include "recordcodec.h"
#include "selectcustomer.h"
#include "storedlines.h"
#include "updateworkorderline.h"
#include "workorderamounts.h"
#include "workorderfiles.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Ctrl+H.
constexpr int RecallKey = 584;
// Key index by which the lines are ranged and ordered by their work order number.
constexpr int KeyLineWorkOrder = 1; // Wor:FK_WorkOrder
// Key indexes on which the customer and the employee are fetched by number.
constexpr int KeyCustomerNo = 0;    // CST:NOKEY
constexpr int KeyEmpId = 0;         // EMP:KeyEmpId

/// The employee number a work order's text field holds; 0 when it holds none.
qint32 employeeNumber(const WorkOrderHeader &h)
{
    // The field is text: " 12 " gives 12, while empty or non-numeric text gives 0, which reads the
    // same as no employee.
    bool ok = false;
    const qint32 n = h.EmpID.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

UpdateWorkOrderHeader::UpdateWorkOrderHeader(Context &ctx, const ProcedureServices &services,
                                             QWidget *parent)
    : RecordFormWindow(u"UpdateWorkOrderHeader"_s, FileId::WorkOrderHeader, ctx, services, parent)
{
    declareWorkOrderSums();
    setWindowTitle(u"Edit Work Order"_s);
    // The name is read from the buffer each time it is asked for, so it follows the work order
    // shown.
    setRecordName([&ctx] {
        return u"Work order %1"_s.arg(qint32(ctx.buffer<WorkOrderHeader>().WorkOrderNo));
    });
    setWindowIcon(ProgramIcons::workOrder());
    setDefaultSize({490, 348});
    setTitles({{Request::Insert, u"Record Will Be Added"_s},
               {Request::Change, u"Record Will Be Changed"_s},
               {Request::View, u"View Record"_s}});
    setCloseQuestion(CloseQuestion::ChangesWillBeLost);
    setRecallKey(RecallKey);

    // Each display reads the buffer at the time it is shown; lookUp either fetches that buffer or
    // leaves it blank but for the number.
    const auto lastName = [&ctx](FileId file) {
        return [&ctx, file]() -> FormValue {
            if (file == FileId::Customer)
                return ctx.buffer<Customer>().LName.toString();
            return ctx.buffer<Employee>().LNAME.toString();
        };
    };

    beginColumns();
    addCaptionBand(u"Office Information"_s);
    addEntry(u"WorkOrderNo"_s, u"n-14"_s, u"Work Order No:"_s).readOnly();
    beginLine();
    addEntry(u"CustomerID"_s, u"n_8"_s, u"&Account #:"_s)
        .status(u"Customer Number"_s)
        .withLookup(u"CALLLOOKUP"_s, [this] { pickAccount(); })
        .acceptStep([this] { return accountAccepted(); });
    addDisplay(QString(), u"s20"_s, lastName(FileId::Customer))
        .widget()
        ->setObjectName(u"CST:LName"_s);
    endLine();
    beginLine();
    addEntry(u"EmpID"_s, u"s20"_s, u"E&mp ID:"_s)
        .withLookup(u"CALLLOOKUP:2"_s, [this] { pickEmployee(); })
        .acceptStep([this] { return employeeAccepted(); });
    addDisplay(QString(), u"s20"_s, lastName(FileId::Employee))
        .widget()
        ->setObjectName(u"EMP:LNAME"_s);
    endLine();
    addEntry(u"WO_Date"_s, u"d2"_s, u"C&reated Date:"_s).withCalendar();
    addEntry(u"WorkCompletedDate"_s, u"D2B"_s, u"&Promised Date:"_s).withCalendar();
    addEntry(u"AuthorizedDate"_s, u"D2B"_s, u"De&livered Date:"_s).withCalendar();
    addCaptionBand(u"Description of Work"_s);
    addMemo(u"Description"_s, QString());

    nextColumn();
    addCaptionBand(u"Customer Information"_s);
    addEntry(u"Customer_Name"_s, u"s50"_s, u"Customer &Name:"_s);
    addEntry(u"Address"_s, u"s50"_s, u"A&ddress:"_s);
    addEntry(u"City_State_Zip"_s, u"s75"_s, u"C&ity State Zip:"_s);
    beginLine();
    addEntry(u"Phone1"_s, u"p(<<<)###-####pb"_s, u"P&hone 1:"_s);
    addEntry(u"Phone2"_s, u"p(<<<)###-####pb"_s, u"Phone &2:"_s);
    endLine();
    addCaptionBand(u"Vehicle Information"_s);
    beginLine();
    addEntry(u"Make"_s, u"s20"_s, u"Ma&ke:"_s);
    addEntry(u"Model"_s, u"s20"_s, u"M&odel:"_s);
    addEntry(u"Year"_s, u"s20"_s, u"&Year:"_s);
    endLine();
    beginLine();
    addEntry(u"Odometer"_s, u"n-12.2B"_s, u"Odomet&er:"_s);
    addEntry(u"Tag"_s, u"s20"_s, u"&Tag:"_s);
    addEntry(u"Color"_s, u"s20"_s, u"Colo&r:"_s);
    endLine();
    addEntry(u"VIN"_s, u"s50"_s, u"&VIN:"_s);
    endColumns();

    // The lines' six columns take the larger share.
    beginColumns(3);
    addCaptionBand(u"Line Items"_s);
    ChildList &lines = addChildList(FileId::WorkOrderItem);
    // Kept for sumLines, lineList and linesChanged, which all reach the lines through it.
    m_lines = &lines;
    auto column = [&](const QString &heading, QStringView field, int width, const QString &picture,
                      bool figure) {
        ListColumn c = lines.fieldColumn(heading, field, width, picture);
        if (figure) {
            c.align = ListColumn::Align::Right;
            c.indent = 1;
            c.headingAlign = ListColumn::Align::Center;
        }
        return c;
    };
    // The four sum fields are added to the list's view before any column is made, so the Type,
    // Extended and Tax columns can point at their row indexes.
    const LineSumFields sums = LineSumFields::addTo(lines.view());
    // Field -1: the column shows a computed value rather than a stored field.
    ListColumn tax = ListColumn::make(u"Tax"_s, -1, 52, u"N$-12.2"_s);
    tax.align = ListColumn::Align::Right;
    tax.indent = 1;
    tax.headingAlign = ListColumn::Align::Center;
    // The line's two taxes together.
    tax.compute = [sums](const std::vector<ListValue> &row) -> ListValue {
        // A missing or non-Decimal tax counts as zero; taxes of 1.50 and 0.75 show as 2.25.
        const auto *t1 = std::get_if<Decimal>(&row[size_t(sums.tax1)]);
        const auto *t2 = std::get_if<Decimal>(&row[size_t(sums.tax2)]);
        return (t1 ? *t1 : Decimal()) + (t2 ? *t2 : Decimal());
    };
    BrowseList *list = lines.list();
    list->setObjectName(u"LIST:2"_s);
    ListColumn type = ListColumn::make(u"Type"_s, sums.type, 101, u"s30"_s);
    type.indent = 2;
    ListColumn extended = ListColumn::make(u"Extended"_s, sums.total, 60, u"n$-14.2"_s);
    extended.align = ListColumn::Align::Right;
    extended.indent = 1;
    extended.headingAlign = ListColumn::Align::Center;
    list->setColumns({
        type,
        column(u"Description"_s, u"DESCRIPTION", 114, u"s50"_s, false),
        column(u"Qty"_s, u"QTY", 32, u"n-14"_s, true),
        column(u"Price"_s, u"PRICE", 60, u"n$-14.2"_s, true),
        extended,
        tax,
    });
    // The range is given as a function, so the work order number is read from the header buffer
    // each time the list is filled.
    lines.view().setRange(KeyLineWorkOrder, [&ctx] {
        return QList<ListValue>{qint64(ctx.buffer<WorkOrderHeader>().WorkOrderNo)};
    });
    // A single sort order, by the work order key, with no locator.
    list->addSortOrder(
        {ListOrder::byKey(KeyLineWorkOrder), ListSortOrder::Locator::None, nullptr, false});
    list->setButton(BrowseList::Action::Insert, u"Add"_s);
    list->setButton(BrowseList::Action::Change, u"Open"_s);
    list->setButton(BrowseList::Action::Delete, u"Delete"_s);
    list->setButtonHidden(BrowseList::Action::Close, true);
    // At least nine rows tall, measured by the default row height.
    list->setMinimumHeight(list->view()->verticalHeader()->defaultSectionSize() * 9);
    lines.setForm(
        [](Context &c, const ProcedureServices &s) { return new UpdateWorkOrderLine(c, s); });
    connect(&lines, &ChildList::linesChanged, this, &UpdateWorkOrderHeader::linesChanged);

    nextColumn(2);
    addCaptionBand(u"Estimated Costs"_s);
    beginGroup(u"Parts\\Materials"_s);
    beginLine();
    addEntry(u"PM_Subtotal"_s, u"N$-14.2"_s, u"Subtotal:"_s).readOnly();
    addEntry(u"PM_Tax"_s, u"n$-11.2"_s, u"Tax:"_s).readOnly();
    addEntry(u"PM_Tax_2"_s, u"N$-11.2"_s, u"Tax 2:"_s).readOnly();
    endLine();
    beginGroup(u"Service\\Labor"_s);
    beginLine();
    addEntry(u"SL_Subtotal"_s, u"N$-14.2"_s, u"Subtotal:"_s).readOnly();
    addEntry(u"SL_Tax"_s, u"n$-11.2"_s, u"Tax:"_s).readOnly();
    addEntry(u"SL_Tax2"_s, u"N$-11.2"_s, u"Tax 2:"_s).readOnly();
    endLine();
    endGroup();
    beginLine();
    addEntry(u"Other"_s, u"n$-11.2"_s, u"&Shop:"_s);
    addEntry(u"Environment_Fees"_s, u"N$-11.2"_s, u"Env &Fees:"_s);
    endLine();
    beginLine();
    addEntry(u"Credit"_s, u"N$-11.2"_s, u"Cre&dit:"_s);
    addEntry(u"Total"_s, u"n$-14.2"_s, u"Total:"_s).readOnly();
    endLine();
    endColumns();

    m_print = addButton(u"Print Work Order"_s);
    m_print->setObjectName(u"PrintWorkOrder"_s);
    m_print->setIcon(ProgramIcons::print());
    connect(m_print, &QPushButton::clicked, this, &UpdateWorkOrderHeader::print);
    saveButton()->setToolTip(u"Accept data and close the window"_s);
    closeButton()->setToolTip(u"Cancel operation"_s);

    // The handles of the six subtotals and the total; linesChanged takes exactly these from the
    // stored work order.
    for (const QString &name : {u"PM_Subtotal"_s, u"PM_Tax"_s, u"PM_Tax_2"_s, u"SL_Subtotal"_s,
                                u"SL_Tax"_s, u"SL_Tax2"_s, u"Total"_s})
        m_sumFields.append(field(name)->handle());

    // Defaults come first so the sums and the total start from them; a view-only form cannot
    // print, since printing stores the form.
    setOpeningHandler([this](Request request) {
        applyDefaults(request);
        sumLines();
        if (isViewOnly())
            m_print->setEnabled(false);
    });
    // Every refresh reads the account and employee again, so the found flags and the total follow
    // what the fields hold.
    setRefreshHandler([this] { lookUp(); });
    // A work order is stored only for an account on file.
    setSaveCheck([this, &ctx] {
        return accountGiven(u"CustomerID"_s, ctx.buffer<WorkOrderHeader>().CustomerID);
    });
}

BrowseList *UpdateWorkOrderHeader::lineList() const
{
    return m_lines->list();
}

void UpdateWorkOrderHeader::applyDefaults(Request request)
{
    // Only a new work order gets defaults; an existing one keeps what was stored.
    if (request != Request::Insert)
        return;
    Context &ctx = context();
    WorkOrderHeader &h = ctx.buffer<WorkOrderHeader>();
    h.CompanyNbr = qint16(services().defaultCompanyNbr);
    h.WO_Date = Date::today();
    // Fills the Company buffer that the fees below are read from.
    readFirstCompany(ctx);
    const Company &company = ctx.buffer<Company>();
    // The fees are kept as reals by the company: each is brought to cents once.
    if (h.Environment_Fees.value().isZero())
        (void)h.Environment_Fees.set(Decimal::fromDouble(company.ENVFEES, 2));
    if (h.Other.value().isZero())
        (void)h.Other.set(Decimal::fromDouble(company.SFEES, 2));
}

void UpdateWorkOrderHeader::lookUp()
{
    Context &ctx = context();
    WorkOrderHeader &h = ctx.buffer<WorkOrderHeader>();
    // A file that is not open is left untouched, and its found flag keeps its last value.
    FileManager &customers = ctx.file<Customer>();
    if (customers.isOpen()) {
        // The buffer is cleared before the number is set, so nothing of an earlier account is left
        // in it for the fetch.
        customers.codec().clear(customers.record());
        ctx.buffer<Customer>().No = h.CustomerID;
        // Account 0 is not looked up and counts as not found.
        m_customerFound = h.CustomerID != 0 && customers.fetch(KeyCustomerNo).isOk();
        if (!m_customerFound) {
            // Blank but for the number, where a picker opens.
            customers.codec().clear(customers.record());
            ctx.buffer<Customer>().No = h.CustomerID;
        }
    }
    FileManager &employees = ctx.file<Employee>();
    if (employees.isOpen()) {
        const qint32 number = employeeNumber(h);
        employees.codec().clear(employees.record());
        ctx.buffer<Employee>().EmpId = number;
        // As with the account, number 0 (including text that is not a number) is never fetched.
        m_employeeFound = number != 0 && employees.fetch(KeyEmpId).isOk();
        if (!m_employeeFound) {
            employees.codec().clear(employees.record());
            ctx.buffer<Employee>().EmpId = number;
        }
    }
    // No message on a refresh: when the total does not fit, it stays as it was.
    workOutTotal(false);
}

bool UpdateWorkOrderHeader::workOutTotal(bool tell)
{
    WorkOrderHeader &h = context().buffer<WorkOrderHeader>();
    // Worked out from the header's own fields, not from the lines.
    const AmountResult<Decimal> total = computeTotal(h);
    if (!total) {
        if (tell)
            tellAmountRefused(context().messages(), total.overflow());
        return false;
    }
    (void)h.Total.set(total.value());
    return true;
}

bool UpdateWorkOrderHeader::sumLines()
{
    // The busy cursor covers only the read, and it is restored before any message is shown.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    SubtotalAccumulator sums;
    // Reuses the fields the constructor added to this view, so the indexes match the rows visited.
    const LineSumFields fields = LineSumFields::addTo(m_lines->view());
    const bool read = m_lines->visitRows(
        [&](const std::vector<ListValue> &row) { sums.add(fields.lineOf(row)); });
    QApplication::restoreOverrideCursor();
    if (!read)
        return false;
    // A failed result means one of the six subtotals does not fit its field.
    const AmountResult<WorkOrderSubtotals> result = sums.result();
    if (!result) {
        tellAmountRefused(context().messages(), result.overflow());
        return false;
    }
    // The buffer's subtotals change only when all of them fit.
    storeSubtotals(context().buffer<WorkOrderHeader>(), result.value());
    return true;
}

void UpdateWorkOrderHeader::linesChanged()
{
    // The lines were stored with the sums they make: the form takes them from the stored
    // work order, while its other edits wait for "Save".
    takeStoredFields(m_sumFields, [this] { workOutTotal(false); });
    // The refresh runs lookUp, which works out the total again from the buffer.
    refresh();
}

void UpdateWorkOrderHeader::fillCustomer()
{
    // Only an account actually fetched is used, since otherwise the Customer buffer holds nothing
    // but the number.
    if (!m_customerFound)
        return;
    const CustomerContact c = CustomerContact::of(context().buffer<Customer>());
    fillIfBlank(u"Customer_Name"_s, c.name);
    fillIfBlank(u"Address"_s, c.address);
    fillIfBlank(u"City_State_Zip"_s, c.cityStateZip);
    fillIfBlank(u"Phone1"_s, c.phone1);
    fillIfBlank(u"Phone2"_s, c.phone2);
}

bool UpdateWorkOrderHeader::accountAccepted()
{
    if (m_customerFound)
        fillCustomer();
    // An empty account (0) or one on file lets the step pass; any other number opens the picker.
    if (context().buffer<WorkOrderHeader>().CustomerID == 0 || m_customerFound)
        return true;
    // An account that does not exist is picked; the focus stays in the field meanwhile, and
    // there when the pick is cancelled.
    QTimer::singleShot(0, this, &UpdateWorkOrderHeader::pickAccount);
    return false;
}

bool UpdateWorkOrderHeader::employeeAccepted()
{
    // Blank text passes. Text like "abc" is not blank but gives employee number 0, which is never
    // found, so the picker opens for it.
    if (context().buffer<WorkOrderHeader>().EmpID.toString().trimmed().isEmpty() || m_employeeFound)
        return true;
    // Opened after the step returns, as with the account.
    QTimer::singleShot(0, this, &UpdateWorkOrderHeader::pickEmployee);
    return false;
}

void UpdateWorkOrderHeader::pickAccount()
{
    // The picker opens at the work order's account, which the Customer buffer holds.
    call<SelectCustomer>(Request::Select, [this](Response response) {
        // The picked number goes into the field only when the pick is completed; a cancel leaves
        // the field as it was.
        if (response == Response::Completed) {
            if (FormField *f = field(u"CustomerID"_s))
                putValue(*f, FormValue(qint64(context().buffer<Customer>().No)));
        }
        // The refresh runs before fillCustomer, so lookUp has fetched the picked account and set
        // m_customerFound by the time the fields are filled.
        refresh();
        if (response == Response::Completed)
            fillCustomer();
    });
}

void UpdateWorkOrderHeader::pickEmployee()
{
    call<BrowseEmployee>(Request::Select, [this](Response response) {
        if (response == Response::Completed) {
            // The number goes into the text field written plainly.
            if (FormField *f = field(u"EmpID"_s))
                putValue(*f, FormValue(QString::number(context().buffer<Employee>().EmpId)));
        }
        // Rereads the employee, so the last-name display and m_employeeFound follow the picked
        // number.
        refresh();
    });
}

void UpdateWorkOrderHeader::print()
{
    // The printout shows what is stored: the window's values are stored first, and another
    // station's change (message 7) or a refused value stops it.
    if (!storeNow())
        return;
    // The print procedure reads the stored work order from the buffers that storeNow has just
    // written.
    call<PrintWorkItem>(Request::None, [this](Response response) {
        // A new work order the customer has seen printed is kept even when the form is then
        // closed without saving.
        if (response == Response::Completed)
            keepAsStored();
        // Redisplays after printing, whatever the response.
        refresh();
    });
}
