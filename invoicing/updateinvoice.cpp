#include "updateinvoice.h"

#include "amountrefusal.h"
#include "browseemployee.h"
#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "customercontact.h"
#include "filemanager.h"
#include "firstcompany.h"
#include "invoiceamounts.h"
#include "invoicefiles.h"
#include "invoicekeys.h"
#include "masterfiles.h"
#include "printinvoice.h"
#include "programicons.h"
#include "recordcodec.h"
#include "relationmanager.h"
#include "selectcustomer.h"
#include "sidefiles.h"
#include "updateinvitem.h"

#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

/// The employee number an invoice's text field holds; 0 when it holds none.
qint32 employeeNumber(const Invoice &invoice)
{
    bool ok = false;
    const qint32 n = invoice.EmpId.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

/// A file's buffer as it was, to be put back after a procedure that reads into it.
class KeptBuffer
{
public:
    explicit KeptBuffer(FileManager &file)
        : m_file(file)
        , m_record(reinterpret_cast<const char *>(file.record()), file.decl().layoutBytes())
        , m_original(file.originalRecord())
        , m_memos(file.memos())
        , m_row(file.position())
        , m_version(file.version())
    {
    }

    void restore()
    {
        std::memcpy(m_file.record(), m_original.constData(), size_t(m_original.size()));
        m_file.setCurrent(m_row, m_version);
        std::memcpy(m_file.record(), m_record.constData(), size_t(m_record.size()));
        m_file.memos() = m_memos;
    }

private:
    FileManager &m_file;
    QByteArray m_record;
    QByteArray m_original;
    QStringList m_memos;
    qint64 m_row = 0;
    qint64 m_version = 0;
};

/// Lets \p list show \p rows rows at least and take whatever height the form has beyond
/// that, instead of asking for a table's usual height (which made the form taller than a
/// screen).
void fitRows(BrowseList *list, int rows)
{
    QTableView *view = list->view();
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    view->setMinimumHeight(view->horizontalHeader()->sizeHint().height() +
                           view->verticalHeader()->defaultSectionSize() * rows +
                           2 * view->frameWidth());
}

ListColumn figure(ListColumn c)
{
    c.align = ListColumn::Align::Right;
    c.indent = 1;
    c.headingAlign = ListColumn::Align::Center;
    return c;
}

} // namespace

UpdateInvoice::UpdateInvoice(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdateInvoice"_s, FileId::Invoice, ctx, services, parent)
{
    declareInvoiceSums();
    setWindowTitle(u"Edit Invoice"_s);
    setRecordName([&ctx] { return u"Invoice %1"_s.arg(qint32(ctx.buffer<Invoice>().No)); });
    setWindowIcon(ProgramIcons::invoice());
    setDefaultSize({551, 320});

    beginColumns(3);
    beginGroup(u"Invoice Information"_s);
    addEntry(u"No"_s, u"s8"_s, u"Invoice #:"_s).readOnly();
    addEntry(u"CstNo"_s, u"n_8B"_s, u"Acct #:"_s)
        .status(u"Customer Number"_s)
        .withLookup(u"CALLLOOKUP:3"_s, [this] { pickAccount(); })
        .acceptStep([this] { return accountAccepted(); });
    addEntry(u"Date"_s, u"d1"_s, u"Date:"_s).readOnly();
    endGroup();
    beginGroup(u"Employee Information"_s);
    addEntry(u"EmpId"_s, u"s6"_s, u"Emp. ID:"_s).readOnly().withLookup(u"CALLLOOKUP:2"_s, [this] {
        pickEmployee();
    });
    addDisplay(u"Name:"_s, u"s20"_s, [this]() -> FormValue { return m_employeeName; })
        .widget()
        ->setObjectName(u"EMPLOYEENAME"_s);
    endGroup();
    nextColumn(4);
    beginGroup(u"Customer Information"_s);
    addEntry(u"Name"_s, u"s30"_s, u"&Name:"_s);
    addEntry(u"Address"_s, u"s30"_s, u"&Address:"_s);
    addEntry(u"CityStateZip"_s, u"s30"_s, u"C&ity, State, Zip:"_s);
    beginLine();
    addEntry(u"Phone1"_s, u"p(<<<)###-####pb"_s, u"P&hone 1:"_s);
    addEntry(u"Phone2"_s, u"p(<<<)###-####pb"_s, u"Phone &2:"_s);
    endLine();
    endGroup();
    beginGroup(u"Notes"_s);
    QWidget *notes = addMemo(u"Notes"_s, QString())
                         .status(u"Key in any comments about this Invoice Here."_s)
                         .widget();
    // Two lines show whole; more scroll. The form then fits a 1366 x 768 screen's frame.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(notes))
        memo->setMaximumHeight(memo->fontMetrics().lineSpacing() * 2 + 2 * memo->frameWidth() +
                               2 * int(memo->document()->documentMargin()));
    endGroup();
    nextColumn(4);
    beginGroup(u"Vehicle Information"_s);
    beginLine();
    addEntry(u"Make"_s, u"s12"_s, u"Ma&ke:"_s);
    addEntry(u"MODEL"_s, u"s12"_s, u"M&odel:"_s);
    endLine();
    beginLine();
    addEntry(u"YEAR"_s, u"s4"_s, u"&Year:"_s);
    addEntry(u"ODOMETER"_s, u"n10.1"_s, u"Odomet&er:"_s);
    endLine();
    addEntry(u"Tag"_s, u"s20"_s, u"&Tag:"_s);
    addEntry(u"VIN"_s, u"s60"_s, u"&VIN:"_s);
    addEntry(u"Color"_s, u"s50"_s, u"Colo&r:"_s);
    endGroup();
    endColumns();

    beginColumns(5);
    beginGroup(u"Line Items"_s);
    ChildList &lines = addChildList(FileId::InvItem);
    m_lines = &lines;
    const int tax1 = lines.view().addField(FileId::InvItem, u"TAX1");
    const int tax2 = lines.view().addField(FileId::InvItem, u"TAX2");
    ListColumn tax = figure(ListColumn::make(u"Tax"_s, -1, 48, u"N$-12.2"_s));
    // The line's two taxes together.
    tax.compute = [tax1, tax2](const std::vector<ListValue> &row) -> ListValue {
        const auto *t1 = std::get_if<Decimal>(&row[size_t(tax1)]);
        const auto *t2 = std::get_if<Decimal>(&row[size_t(tax2)]);
        return (t1 ? *t1 : Decimal()) + (t2 ? *t2 : Decimal());
    };
    BrowseList *lineRows = lines.list();
    lineRows->setObjectName(u"LIST"_s);
    // Credit lines (a coupon sent from a work order) show and read back with their minus sign.
    lineRows->setColumns({
        lines.fieldColumn(u"Product"_s, u"PRDNO", 60, u"S12"_s),
        lines.fieldColumn(u"Description"_s, u"DESCRIPTION", 112, u"s30"_s),
        figure(lines.fieldColumn(u"Qty"_s, u"QUANTITY", 33, u"n-6"_s)),
        figure(lines.fieldColumn(u"Price"_s, u"PRICE", 62, u"n$-11.2"_s)),
        figure(lines.fieldColumn(u"Extended"_s, u"Extended", 50, u"n$-11.2"_s)),
        tax,
    });
    lines.view().setRange(InvItemRowKey, [&ctx] {
        return QList<ListValue>{QString::number(ctx.buffer<Invoice>().No)};
    });
    lineRows->addSortOrder(
        {ListOrder::byKey(InvItemRowKey), ListSortOrder::Locator::None, nullptr, false});
    lineRows->setHeaderSortEnabled(false);
    for (BrowseList::Action a :
         {BrowseList::Action::Insert, BrowseList::Action::Change, BrowseList::Action::Delete})
        lineRows->setButton(a, QString());
    lineRows->button(BrowseList::Action::Insert)->setToolTip(u"Add a line"_s);
    lineRows->button(BrowseList::Action::Change)->setToolTip(u"Change the highlighted line"_s);
    lineRows->button(BrowseList::Action::Delete)->setToolTip(u"Delete the highlighted line"_s);
    lineRows->setButtonHidden(BrowseList::Action::Close, true);
    fitRows(lineRows, 4);
    lines.setForm([](Context &c, const ProcedureServices &s) { return new UpdateInvItem(c, s); });
    connect(&lines, &ChildList::linesChanged, this, [this] { listChanged(false); });
    endGroup();

    beginGroup(u"Payments"_s);
    ChildList &payments = addChildList(FileId::Payments);
    m_payments = &payments;
    BrowseList *paymentRows = payments.list();
    paymentRows->setObjectName(u"LIST:2"_s);
    paymentRows->setColumns({
        payments.fieldColumn(u"Method"_s, u"METHOD", 78, u"s50"_s),
        figure(payments.fieldColumn(u"Amount"_s, u"AMOUNT", 48, u"N$-11.2B"_s)),
    });
    payments.view().setRange(PaymentInvoiceKey,
                             [&ctx] { return QList<ListValue>{qint64(ctx.buffer<Invoice>().No)}; });
    paymentRows->addSortOrder(
        {ListOrder::byKey(PaymentInvoiceKey), ListSortOrder::Locator::None, nullptr, false});
    paymentRows->setHeaderSortEnabled(false);
    for (BrowseList::Action a :
         {BrowseList::Action::Insert, BrowseList::Action::Change, BrowseList::Action::Delete})
        paymentRows->setButton(a, QString());
    paymentRows->button(BrowseList::Action::Insert)->setToolTip(u"Take a payment"_s);
    paymentRows->button(BrowseList::Action::Change)
        ->setToolTip(u"Change the highlighted payment"_s);
    paymentRows->button(BrowseList::Action::Delete)
        ->setToolTip(u"Delete the highlighted payment"_s);
    paymentRows->setButtonHidden(BrowseList::Action::Close, true);
    fitRows(paymentRows, 3);
    payments.setEditInPlace({0, 1});
    connect(&payments, &ChildList::linesChanged, this, [this] { listChanged(true); });
    endGroup();

    nextColumn(2);
    beginGroup(u"Charges"_s);
    addEntry(u"Subtotal"_s, u"n$-14.2"_s, u"Subtotal:"_s).readOnly();
    addEntry(u"ShopFees"_s, u"n-13.2"_s, u"&Shop Fees:"_s).status(u"ShopFees"_s);
    addEntry(u"Environment"_s, u"n-13.2"_s, u"Environment Fees:"_s)
        .status(u"Environment Charges"_s);
    addEntry(u"Credit"_s, u"n$-14.2"_s, u"Cre&dit:"_s).status(u"Credit"_s);
    // The two taxes share a line, so that the charges are no taller than the lines beside them.
    beginLine();
    addEntry(u"Tax1"_s, u"n$-14.2"_s, u"Tax 1:"_s).readOnly();
    addEntry(u"Tax2"_s, u"n$-14.2"_s, u"Tax 2:"_s).readOnly();
    endLine();
    addEntry(u"Total"_s, u"n$-14.2"_s, u"Total:"_s).readOnly();
    addEntry(u"PaymentsRcvd"_s, u"n$-12.2"_s, u"Payments Rcvd:"_s).readOnly();
    addEntry(u"Balance"_s, u"n$-12.2"_s, u"Balance:"_s).readOnly();
    // The file keeps the change below zero, as money the shop owes; the clerk reads the amount
    // to hand back, which a minus sign would make look like a debt.
    addEntry(u"Change"_s, u"n$-14.2"_s, u"Change Due:"_s).hidden();
    addDisplay(u"Change to Give Back:"_s, u"n$14.2"_s,
               [this] {
                   const Decimal change =
                       Decimal::fromDouble(context().buffer<Invoice>().Change, 2);
                   return FormValue(change.isNegative() ? -change : Decimal(0, 2));
               })
        .widget()
        ->setObjectName(u"ChangeToGiveBack"_s);
    endGroup();
    endColumns();

    m_print = addButton(u"Print Invoice"_s);
    m_print->setObjectName(u"PrintInvoice"_s);
    m_print->setIcon(ProgramIcons::print());
    m_print->setToolTip(u"Print this Invoice"_s);
    connect(m_print, &QPushButton::clicked, this, &UpdateInvoice::print);

    for (const QString &name : {u"Subtotal"_s, u"Tax1"_s, u"Tax2"_s, u"PaymentsRcvd"_s, u"Total"_s,
                                u"Balance"_s, u"Change"_s})
        m_sumFields.append(field(name)->handle());

    setOpeningHandler([this](Request request) {
        // The report definitions are opened (and made when missing) for as long as the form is.
        if (request != Request::Delete && !m_rrdOpen)
            m_rrdOpen = context().relations(FileId::RRDefinition).open().isOk();
        applyDefaults(request);
        sumLists();
        if (isViewOnly())
            m_print->setEnabled(false);
    });
    setRefreshHandler([this] { lookUp(); });
    // A payment still in edit is stored (or kept in edit) before the invoice is, and the
    // invoice only for an account on file.
    setSaveCheck([this, &ctx] {
        return paymentList()->completeRowEdit() &&
               accountGiven(u"CstNo"_s, ctx.buffer<Invoice>().CstNo);
    });
}

UpdateInvoice::~UpdateInvoice()
{
    if (m_rrdOpen)
        context().relations(FileId::RRDefinition).close();
}

void UpdateInvoice::closeEvent(QCloseEvent *event)
{
    // A payment row still in edit is given up (a new one taken out again) while the files
    // are open; the form's own question follows.
    if (paymentList()->isEditingRow())
        paymentList()->cancelRowEdit();
    RecordFormWindow::closeEvent(event);
}

BrowseList *UpdateInvoice::lineList() const
{
    return m_lines->list();
}

BrowseList *UpdateInvoice::paymentList() const
{
    return m_payments->list();
}

void UpdateInvoice::applyDefaults(Request request)
{
    if (request != Request::Insert)
        return;
    // Only a new invoice takes the company's fees: a stored invoice keeps the fees it was
    // made with, a waived (zero) fee included, so reopening it never changes its total.
    Context &ctx = context();
    Invoice &invoice = ctx.buffer<Invoice>();
    invoice.CompanyNbr = services().defaultCompanyNbr;
    readFirstCompany(ctx);
    const Company &company = ctx.buffer<Company>();
    if (realAmount(invoice.Environment).isZero())
        invoice.Environment = realFieldValue(realAmount(company.ENVFEES));
    if (realAmount(invoice.ShopFees).isZero())
        invoice.ShopFees = realFieldValue(realAmount(company.SFEES));
}

void UpdateInvoice::lookUp()
{
    // The account is not read here: nothing of it is shown, and the account form that may
    // have called this form holds its own record in the same buffer.
    Context &ctx = context();
    const Invoice &invoice = ctx.buffer<Invoice>();
    FileManager &employees = ctx.file<Employee>();
    m_employeeName.clear();
    const qint32 number = employeeNumber(invoice);
    if (employees.isOpen()) {
        employees.codec().clear(employees.record());
        ctx.buffer<Employee>().EmpId = number;
        if (number > 0 && employees.fetch(EmployeeIdKey).isOk()) {
            const Employee &e = ctx.buffer<Employee>();
            m_employeeName =
                (e.FNAME.toString().trimmed() + u' ' + e.LNAME.toString().trimmed()).trimmed();
        } else {
            employees.codec().clear(employees.record());
            ctx.buffer<Employee>().EmpId = number;
        }
    }
    workOutTotals(false);
}

bool UpdateInvoice::workOutTotals(bool tell)
{
    Invoice &invoice = context().buffer<Invoice>();
    const AmountResult<InvoiceAmounts> amounts = recomputeInvoiceTotals(invoice);
    if (!amounts) {
        if (tell)
            tellAmountRefused(context().messages(), amounts.overflow());
        return false;
    }
    storeInvoiceAmounts(invoice, amounts.value());
    return true;
}

bool UpdateInvoice::sumLists()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::vector<InvItem> lines;
    const int extended = m_lines->view().addField(FileId::InvItem, u"Extended");
    const int tax1 = m_lines->view().addField(FileId::InvItem, u"TAX1");
    const int tax2 = m_lines->view().addField(FileId::InvItem, u"TAX2");
    const auto decimalAt = [](const std::vector<ListValue> &row, int field) {
        const auto *d = std::get_if<Decimal>(&row[size_t(field)]);
        return d ? *d : Decimal();
    };
    bool read = m_lines->visitRows([&](const std::vector<ListValue> &row) {
        InvItem line{};
        (void)line.Extended.set(decimalAt(row, extended));
        (void)line.TAX1.set(decimalAt(row, tax1));
        (void)line.TAX2.set(decimalAt(row, tax2));
        lines.push_back(line);
    });
    std::vector<Payments> payments;
    const int amount = m_payments->view().addField(FileId::Payments, u"AMOUNT");
    read = read && m_payments->visitRows([&](const std::vector<ListValue> &row) {
        Payments payment{};
        (void)payment.AMOUNT.set(decimalAt(row, amount));
        payments.push_back(payment);
    });
    QApplication::restoreOverrideCursor();
    if (!read)
        return false;
    Invoice &invoice = context().buffer<Invoice>();
    const AmountResult<InvoiceAmounts> amounts = computeInvoiceAmounts(invoice, lines, payments);
    if (!amounts) {
        tellAmountRefused(context().messages(), amounts.overflow());
        return false;
    }
    storeInvoiceAmounts(invoice, amounts.value());
    return true;
}

void UpdateInvoice::listChanged(bool payment)
{
    // The lines and payments were stored with the sums they make: the form takes them from
    // the stored invoice, while its other edits wait for "Save".
    takeStoredFields(m_sumFields, [this] { workOutTotals(false); });
    // A new invoice that holds a payment is kept: the payment refuses its deletion. It is
    // stored with everything typed into it so far (customer, account), so that closing it
    // without saving never leaves a nameless invoice on no account.
    if (payment && saveRequest() == Request::Insert) {
        bool any = false;
        m_payments->visitRows([&any](const std::vector<ListValue> &) { any = true; });
        if (any) {
            storeNow();
            keepAsStored();
        }
    }
    refresh();
}

bool UpdateInvoice::accountAccepted()
{
    const qint32 number = context().buffer<Invoice>().CstNo;
    if (number == 0 || accountOnFile(context(), number))
        return true;
    // An account that does not exist is picked; the focus stays in the field meanwhile, and
    // there when the pick is cancelled.
    QTimer::singleShot(0, this, &UpdateInvoice::pickAccount);
    return false;
}

void UpdateInvoice::pickAccount()
{
    if (!takeAll())
        return;
    // The picker answers in the Customer buffer, which an account form that called this form
    // holds its record in: the buffer is given back as it was once the number is taken.
    FileManager &customers = context().file<Customer>();
    auto kept = std::make_shared<KeptBuffer>(customers);
    customers.codec().clear(customers.record());
    context().buffer<Customer>().No = context().buffer<Invoice>().CstNo;
    call<SelectCustomer>(Request::Select, [this, kept](Response response) {
        const qint32 chosen = context().buffer<Customer>().No;
        const CustomerContact contact = CustomerContact::of(context().buffer<Customer>());
        kept->restore();
        if (response == Response::Completed) {
            if (FormField *f = field(u"CstNo"_s))
                putValue(*f, FormValue(qint64(chosen)));
            // The account fills the customer fields left blank; what was typed stays.
            fillIfBlank(u"Name"_s, contact.name);
            fillIfBlank(u"Address"_s, contact.address);
            fillIfBlank(u"CityStateZip"_s, contact.cityStateZip);
            fillIfBlank(u"Phone1"_s, contact.phone1);
            fillIfBlank(u"Phone2"_s, contact.phone2);
        }
        refresh();
    });
}

void UpdateInvoice::pickEmployee()
{
    if (!takeAll())
        return;
    call<BrowseEmployee>(Request::Select, [this](Response response) {
        if (response == Response::Completed) {
            // The number goes into the text field written plainly.
            if (FormField *f = field(u"EmpId"_s))
                putValue(*f, FormValue(QString::number(context().buffer<Employee>().EmpId)));
        }
        refresh();
    });
}

void UpdateInvoice::print()
{
    // The printout shows what is stored: the window's values are stored first, as an update
    // that another station's change refuses (message 7), and then nothing is printed.
    if (!paymentList()->completeRowEdit() || !storeNow())
        return;
    call<PrintInvoice2>(Request::None, [this](Response response) {
        // A new invoice the customer has seen printed is kept, and its number with it, even
        // when the form is then closed without saving.
        if (response == Response::Completed)
            keepAsStored();
        refresh();
    });
}
