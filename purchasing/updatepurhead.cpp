/*
 * The purchase order header form. It lays out the order, vendor and ship-to entries, a child list
 * of the order's stored lines, and the read-only sums beside the editable shipping and other
 * charges. On opening, the defaults are applied (only for a new order) and the sums are worked out
 * again from every stored line through PurchaseSumAccumulator; they go into the PurHead buffer and
 * the total follows. Each refresh reads the vendor again and works the total out again. When a
 * line is stored or deleted, the child list signals linesChanged, and the four sum fields are
 * taken from the stored order. The vendor is checked when it is accepted and when the user moves
 * into its field, and the vendor list opens when none is found.
 */
#include "updatepurhead.h"

#include "browselist.h"
#include "browsevendors.h"
#include "childlist.h"
#include "context.h"
#include "filemanager.h"
#include "firstcompany.h"
#include "lastvendorid.h"
#include "masterfiles.h"
#include "printpurchaseorder2.h"
#include "programicons.h"
#include "purchaseamounts.h"
#include "purchasefiles.h"
#include "purchasekeys.h"
#include "recordcodec.h"
#include "updatepuritems.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Ctrl with the key of virtual-key code 0xC0.
constexpr int RecallKey = 704;

// Reads a row's cell as a Decimal; a cell holding any other alternative gives a default Decimal.
// The index is not checked, so it must be one of the column fields set in the constructor, never
// the initial -1.
Decimal decimalIn(const std::vector<ListValue> &row, int field)
{
    if (const auto *d = std::get_if<Decimal>(&row[size_t(field)]))
        return *d;
    return {};
}

// The extended amount reaches the list row as a real, not a Decimal; a cell of another type counts
// as 0.0.
double realIn(const std::vector<ListValue> &row, int field)
{
    if (const auto *r = std::get_if<double>(&row[size_t(field)]))
        return *r;
    return 0.0;
}

// Trims each part and joins them with one space. Empty parts are kept, so "Springfield", "" and
// "12345" give "Springfield  12345".
QString joined(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString &p : parts)
        kept << p.trimmed();
    return kept.join(u' ');
}

} // namespace

UpdatePurHead::UpdatePurHead(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdatePurHead"_s, FileId::PurHead, ctx, services, parent)
{
    // Declared before any line can be stored through this form's child list, so that each stored
    // line carries the order's sums and total with it.
    declarePurchaseSums();
    setWindowTitle(u"Update the Purchase Header  File"_s);
    setRecordName(
        [&ctx] { return u"Purchase order %1"_s.arg(qint32(ctx.buffer<PurHead>().OrderNO)); });
    setWindowIcon(ProgramIcons::purchaseOrder());
    setDefaultSize({483, 286});
    setTitles({{Request::Insert, u"Adding a Purchase Order Record  (New)"_s},
               {Request::View, u"View Record"_s}});
    // For a change, the vendor is looked up first so that the title can show its name from the
    // Vendor buffer; an unknown vendor leaves the name blank.
    setTitleRule([this](Request request) {
        if (request != Request::Change)
            return windowTitle();
        lookUpVendor();
        return u"Changing a Purchase Order Record  (%1)"_s.arg(
            context().buffer<Vendor>().VENDORNAME.toString().trimmed());
    });
    setRecallKey(RecallKey);
    setButtonTexts(u"&Save"_s, u"Close"_s);

    beginColumns();
    beginGroup(u"Purchase Order"_s);
    addEntry(u"OrderNO"_s, u"n_10"_s, u"&Order No:"_s);
    addEntry(u"Date"_s, u"d2"_s, u"Date:"_s).status(u"Date"_s).withCalendar();
    addEntry(u"Requistioner"_s, u"s20"_s, u"Requistioner:"_s);
    addEntry(u"ShipVia"_s, u"s20"_s, u"Ship Via:"_s);
    addEntry(u"Terms"_s, u"s20"_s, u"Terms:"_s);
    addEntry(u"FOB_Point"_s, u"s20"_s, u"F.O.B. Point:"_s);
    endGroup();
    nextColumn(2);
    beginGroup(u"Vendor"_s);
    FormField &vendor = addEntry(u"VendorId"_s, u"S10"_s, u"&Vendor Id:"_s)
                            .withLookup(u"CALLLOOKUP"_s, [this] { pickVendor(); })
                            .acceptStep([this] { return vendorAccepted(); });
    // Kept so that eventFilter can tell focus moving into the vendor id from focus on any other
    // widget.
    m_vendorEntry = vendor.widget();
    m_vendorEntry->installEventFilter(this);
    // Shows whatever the Vendor buffer holds, so it follows the last lookUpVendor call.
    addDisplay(u"Vendor Name:"_s, u"S30"_s,
               [&ctx]() -> FormValue { return ctx.buffer<Vendor>().VENDORNAME.toString(); })
        .widget()
        ->setObjectName(u"VEN:VENDORNAME"_s);
    beginGroup(u"Ship To"_s);
    addEntry(u"ShipToName"_s, u"s50"_s, u"Name:"_s);
    addEntry(u"ShipToCompanyName"_s, u"s50"_s, u"Company Name:"_s);
    addEntry(u"ShipToStreet"_s, u"s50"_s, u"Street:"_s);
    addEntry(u"ShipToCSZ"_s, u"s100"_s, u"City State Zip:"_s);
    addEntry(u"ShipToPhone"_s, u"K(###)###-####KB"_s, u"Phone:"_s);
    endGroup();
    endGroup();
    endColumns();

    addCaptionBand(u"Purchase Items"_s);
    ChildList &lines = addChildList(FileId::PurItems);
    m_lines = &lines;
    // Makes a right-aligned figure column with a centred heading. The four amount columns are kept
    // below so that their row indexes can be read back in sumLines.
    auto figure = [&](const QString &heading, QStringView field, int width,
                      const QString &picture) {
        ListColumn c = lines.fieldColumn(heading, field, width, picture);
        c.align = ListColumn::Align::Right;
        c.indent = 2;
        c.headingAlign = ListColumn::Align::Center;
        return c;
    };
    ListColumn extended = figure(u"Extended"_s, u"EXTENDED", 44, u"n$-11.2"_s);
    ListColumn core = figure(u"Core"_s, u"CORECHARGETOTAL", 40, u"n$-11.2"_s);
    ListColumn tax1 = figure(u"Tax1"_s, u"TAX1", 40, u"n$-11.2"_s);
    ListColumn tax2 = figure(u"Tax2"_s, u"TAX2", 40, u"n$-11.2"_s);
    // These are the column positions within the rows that visitRows hands to sumLines.
    m_extended = extended.field;
    m_core = core.field;
    m_tax1 = tax1.field;
    m_tax2 = tax2.field;
    BrowseList *list = lines.list();
    list->setObjectName(u"BROWSE:2"_s);
    list->setColumns({
        figure(u"Product No"_s, u"PRODUCTNO", 55, u"S12"_s),
        lines.fieldColumn(u"Description"_s, u"DESCRIPTION", 100, u"s25"_s),
        figure(u"Qty"_s, u"QTY", 24, u"n-6"_s),
        figure(u"Price"_s, u"PRICE", 44, u"n$-11.2"_s),
        extended,
        core,
        tax1,
        tax2,
        figure(u"Total"_s, u"TOTAL", 48, u"n$-12.2"_s),
    });
    list->view()->setStatusTip(u"Browsing Records"_s);
    // Limits the list to lines whose LinesOfOrder key equals the current order number as text. The
    // number is read each time the range is used, so it follows a changed order number.
    lines.view().setRange(PurchaseKeys::LinesOfOrder, [&ctx] {
        return QList<ListValue>{QString::number(ctx.buffer<PurHead>().OrderNO)};
    });
    list->addSortOrder({ListOrder::byKey(PurchaseKeys::LinesOfOrder), ListSortOrder::Locator::None,
                        nullptr, false});
    list->setButton(BrowseList::Action::Insert, u"Add"_s);
    list->setButton(BrowseList::Action::Change, u"Open"_s);
    list->setButton(BrowseList::Action::Delete, u"Delete"_s);
    list->setButtonHidden(BrowseList::Action::Close, true);
    // Tall enough for seven rows at the view's default row height.
    list->setMinimumHeight(list->view()->verticalHeader()->defaultSectionSize() * 7);
    lines.setForm([](Context &c, const ProcedureServices &s) { return new UpdatePurItems(c, s); });
    connect(&lines, &ChildList::linesChanged, this, &UpdatePurHead::linesChanged);

    beginColumns(3);
    addNote(QString());
    nextColumn(2);
    beginLine();
    addEntry(u"CoreCharges"_s, u"N$-11.2"_s, u"Core Charges:"_s).readOnly();
    addEntry(u"Ship_Handle"_s, u"N$-11.2"_s, u"Shipping + Handling:"_s);
    endLine();
    beginLine();
    addEntry(u"Subtotal"_s, u"N$-11.2"_s, u"Subtotal:"_s).readOnly();
    addEntry(u"Other"_s, u"N$-11.2"_s, u"Other:"_s);
    endLine();
    beginLine();
    addEntry(u"SalesTax"_s, u"N$-11.2"_s, u"Sales Tax:"_s).readOnly();
    // With the minus sign: an order of returns credits the shop.
    addEntry(u"HEADERTOTAL"_s, u"N$-12.2"_s, u"Purchase Order Total:"_s).readOnly();
    endLine();
    endColumns();

    m_print = addButton(u"Print P.O."_s);
    m_print->setObjectName(u"BUTTON1"_s);
    m_print->setIcon(ProgramIcons::print());
    connect(m_print, &QPushButton::clicked, this, &UpdatePurHead::print);

    // Subtotal, SalesTax, CoreCharges and HEADERTOTAL: the fields that linesChanged takes from the
    // stored order instead of the window's edits.
    for (const QString &name : {u"Subtotal"_s, u"SalesTax"_s, u"CoreCharges"_s, u"HEADERTOTAL"_s})
        m_sumFields.append(field(name)->handle());

    // The sums are worked out again from the stored lines on every opening, overwriting whatever
    // sums the buffer was read with. A view-only form cannot print, because print stores first.
    setOpeningHandler([this](Request request) {
        applyDefaults(request);
        sumLines();
        if (isViewOnly())
            m_print->setEnabled(false);
    });
    // The total is rebuilt from the buffer's stored sums plus its current shipping and other
    // charges.
    setRefreshHandler([this] {
        lookUpVendor();
        workOutTotal();
    });
}

BrowseList *UpdatePurHead::lineList() const
{
    return m_lines->list();
}

// The company record is read for every request; the header fields are filled in only for a new
// order.
void UpdatePurHead::applyDefaults(Request request)
{
    Context &ctx = context();
    // The ship-to defaults and the printout's shop come from the first company record.
    readFirstCompany(ctx);
    if (request != Request::Insert)
        return;
    PurHead &h = ctx.buffer<PurHead>();
    const Company &company = ctx.buffer<Company>();
    // Cut to 10 characters to match the S10 vendor entry.
    h.VendorId = LastVendorId::get().left(10);
    h.CompanyID = services().defaultCompanyNbr;
    h.ShipToName = company.NAME.toString();
    h.ShipToCompanyName = company.NAME.toString();
    h.ShipToStreet = company.ADDRESS.toString();
    h.ShipToCSZ =
        joined({company.CITY.toString(), company.STATE.toString(), company.ZIP.toString()});
    h.ShipToPhone = company.PHONE.toString();
    (void)h.SalesTaxPct.set(company.TAXRATE1.value());
    h.Date = QString::number(Date::today());
}

bool UpdatePurHead::lookUpVendor()
{
    Context &ctx = context();
    // A closed vendor file returns false and leaves the Vendor buffer as it was.
    FileManager &vendors = ctx.file<Vendor>();
    if (!vendors.isOpen())
        return false;
    const QString id = ctx.buffer<PurHead>().VendorId.toString();
    vendors.codec().clear(vendors.record());
    ctx.buffer<Vendor>().VENDORID = id;
    // A blank id is never fetched. On a miss the record is cleared again and only the id put back,
    // so the displayed name is blank rather than left over from an earlier vendor.
    const bool found = !id.trimmed().isEmpty() && vendors.fetch(PurchaseKeys::VendorId).isOk();
    if (!found) {
        vendors.codec().clear(vendors.record());
        ctx.buffer<Vendor>().VENDORID = id;
    }
    return found;
}

void UpdatePurHead::workOutTotal()
{
    PurHead &h = context().buffer<PurHead>();
    // Converted to a real for the stored HEADERTOTAL field.
    h.HEADERTOTAL = computeOrderTotal(h).toDouble();
}

bool UpdatePurHead::sumLines()
{
    // The busy cursor covers the read of every row and is restored before either early return.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    PurchaseSumAccumulator sums;
    // Every stored line is added in turn. For example, extended amounts of 12.50 and 7.25, taxes
    // of 0.75 and 0, and core charges of 0 and 3.00 give a subtotal of 19.75, sales tax of 0.75
    // and core charges of 3.00.
    const bool read = m_lines->visitRows([&](const std::vector<ListValue> &row) {
        sums.add(realIn(row, m_extended), decimalIn(row, m_tax1), decimalIn(row, m_tax2),
                 decimalIn(row, m_core));
    });
    QApplication::restoreOverrideCursor();
    if (!read)
        return false;
    const PurchaseResult<PurchaseOrderSums> result = sums.result();
    // On a read error or an overflow the header buffer keeps its previous sums.
    if (!result) {
        tellPurchaseRefused(context().messages(), result.overflow);
        return false;
    }
    storeOrderSums(context().buffer<PurHead>(), *result.value);
    workOutTotal();
    return true;
}

void UpdatePurHead::linesChanged()
{
    // The lines were stored with the sums they make: the form takes them from the stored
    // order, while its other edits wait for "Save".
    takeStoredFields(m_sumFields, [this] { workOutTotal(); });
    // The refresh reads the vendor again and shows the taken sums and total.
    refresh();
}

bool UpdatePurHead::vendorAccepted()
{
    const QString id = context().buffer<PurHead>().VendorId.toString().trimmed();
    // Remembered even when blank or unknown; applyDefaults gives it to the next new order.
    LastVendorId::set(id);
    if (id.isEmpty() || lookUpVendor())
        return true;
    // A vendor that does not exist is chosen from the vendor list; the focus stays in the
    // field meanwhile, and there when the choice is cancelled.
    QTimer::singleShot(0, this, &UpdatePurHead::pickVendor);
    return false;
}

bool UpdatePurHead::eventFilter(QObject *watched, QEvent *event)
{
    // Nothing is checked while the form is view-only or another call is already open.
    if (watched == m_vendorEntry && event->type() == QEvent::FocusIn && !isViewOnly() &&
        !isCallOpen()) {
        // Only a move into the field by the user checks it, never the focus coming back from
        // the vendor list.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)
            QTimer::singleShot(0, this, &UpdatePurHead::checkVendorOnEntry);
    }
    return RecordFormWindow::eventFilter(watched, event);
}

void UpdatePurHead::checkVendorOnEntry()
{
    // Checked again because, by the time the timer fires, a call may have opened or the window may
    // have gone.
    if (isCallOpen() || !isVisible())
        return;
    if (lookUpVendor())
        refresh();
    else
        pickVendor();
}

void UpdatePurHead::pickVendor()
{
    // Prevents a second vendor list when the timer and the lookup button both ask for one.
    if (isCallOpen())
        return;
    // The list opens at the order's vendor, which the Vendor buffer holds.
    lookUpVendor();
    // The chosen id goes into the entry only when the selection completes. The header's id,
    // whatever it now holds, is remembered, and the form is refreshed either way.
    call<BrowseVendors>(Request::Select, [this](Response response) {
        if (response == Response::Completed) {
            if (FormField *f = field(u"VendorId"_s))
                putValue(*f, FormValue(context().buffer<Vendor>().VENDORID.toString()));
        }
        LastVendorId::set(context().buffer<PurHead>().VendorId.toString());
        refresh();
    });
}

void UpdatePurHead::print()
{
    // The printout shows what is stored: the window's values are stored first (a reserved new
    // order's lines follow a changed number), and another station's change (message 7) or a
    // refused value stops it.
    if (!storeNow())
        return;
    call<PrintPurchaseOrder2>(Request::None, [this](Response response) {
        // A new order the vendor has seen printed is kept even when the form is then closed
        // without saving, and its number is never given again.
        if (response == Response::Completed)
            keepAsStored();
        refresh();
    });
}
