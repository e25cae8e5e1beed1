/*
 * Builds the work order line form: type, description, quantity, price, two "do not tax" checks,
 * the two taxes, the extended amount and a hidden work order number. On opening, the form reads
 * the company's two tax rates and ties a new line to the header buffer's work order. workOut
 * recomputes the taxes through computeLineAmounts, and recomputes the extended amount too when
 * asked. Before saving, checkBeforeSave requires one of the two types and recomputes and stores
 * the amounts. It then checks that this line, together with the work order's other stored lines,
 * gives subtotals that still fit the header.
 */
#include "updateworkorderline.h"

#include "amountrefusal.h"
#include "context.h"
#include "firstcompany.h"
#include "message.h"
#include "programicons.h"
#include "storedlines.h"
#include "workorderamounts.h"
#include "workorderfiles.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Ctrl+H.
constexpr int RecallKey = 584;

} // namespace

UpdateWorkOrderLine::UpdateWorkOrderLine(Context &ctx, const ProcedureServices &services,
                                         QWidget *parent)
    : RecordFormWindow(u"UpdateWorkOrderLine"_s, FileId::WorkOrderItem, ctx, services, parent)
{
    setWindowTitle(u"Edit Work Order Item"_s);
    setWindowIcon(ProgramIcons::workOrder());
    setDefaultSize({272, 157});
    setTitles({{Request::Insert, u"Record Will Be Added"_s},
               {Request::Change, u"Record Will Be Changed"_s},
               {Request::View, u"View Record"_s}});
    setCloseQuestion(CloseQuestion::ChangesWillBeLost);
    setRecallKey(RecallKey);

    const QString parts = PartsAndMaterials.toString();
    const QString service = ServiceAndLabor.toString();
    // Each option's stored value and shown text are the same string.
    addOptions(u"TYPE"_s, u"Type"_s, {{parts, parts}, {service, service}});
    addEntry(u"DESCRIPTION"_s, u"s50"_s, u"Description:"_s);
    beginLine();
    // A change to the quantity or price recomputes the extended amount; workOut's false, when the
    // amounts do not fit, becomes the step's result.
    addEntry(u"QTY"_s, u"n-14"_s, u"Qty:"_s).acceptStep([this] { return workOut(true); });
    addEntry(u"PRICE"_s, u"n$-14.2"_s, u"Price:"_s).acceptStep([this] { return workOut(true); });
    endLine();
    beginLine();
    addCheck(u"USETAX1"_s, u"Do Not Tax with Rate 1"_s).onAccepted([this] { workOut(true); });
    addEntry(u"TAX1"_s, u"n$-11.2"_s, u"Tax 1:"_s).readOnly();
    endLine();
    beginLine();
    addCheck(u"USETAX2"_s, u"Do Not Tax with Rate 2"_s).onAccepted([this] { workOut(false); });
    addEntry(u"TAX2"_s, u"n$-11.2"_s, u"Tax 2:"_s).readOnly();
    endLine();
    addEntry(u"TOTAL"_s, u"n$-14.2"_s, u"Extended:"_s).readOnly();
    addEntry(u"WORKORDERNO"_s, u"n-14"_s, u"Work Order No:"_s).hidden();

    setOpeningHandler([this, &ctx](Request request) {
        readFirstCompany(ctx);
        const Company &company = ctx.buffer<Company>();
        // The rates are kept for the whole time the form is open; workOut and checkBeforeSave both
        // use them.
        m_rate1 = company.TAXRATE1.value();
        m_rate2 = company.TAXRATE2.value();
        if (request == Request::Insert)
            ctx.buffer<WorkOrderItem>().WORKORDERNO = ctx.buffer<WorkOrderHeader>().WorkOrderNo;
        // The taxes follow the company's rates of today; the extended price stays as stored.
        workOut(false);
    });
    setSaveCheck([this] { return checkBeforeSave(); });
}

bool UpdateWorkOrderLine::workOut(bool extended)
{
    WorkOrderItem &line = context().buffer<WorkOrderItem>();
    const AmountResult<LineAmounts> amounts = computeLineAmounts(
        line.PRICE.value(), line.QTY, m_rate1, m_rate2, line.USETAX1 != 0, line.USETAX2 != 0);
    if (!amounts) {
        // Shown when the user typed it; on opening the stored amounts stay as they are.
        if (isVisible())
            tellAmountRefused(context().messages(), amounts.overflow());
        return false;
    }
    // With extended false the stored TOTAL stays; the two taxes are always replaced.
    if (extended)
        (void)line.TOTAL.set(amounts->total);
    (void)line.TAX1.set(amounts->tax1);
    (void)line.TAX2.set(amounts->tax2);
    // Shows the recomputed amounts in the read-only fields.
    redisplay();
    return true;
}

bool UpdateWorkOrderLine::checkBeforeSave()
{
    Context &ctx = context();
    WorkOrderItem &line = ctx.buffer<WorkOrderItem>();
    const QString type = line.TYPE.toString();
    // Only these two exact strings are accepted; a line with an empty or any other type is
    // refused.
    if (type != PartsAndMaterials && type != ServiceAndLabor) {
        // A line of no type would count in no subtotal, and the authorised total would be short.
        Message m;
        m.title = u"Type"_s;
        m.text = u"Choose the line's Type: \"Parts and Materials\" or \"Service and Labor\"."_s;
        m.icon = MessageIcon::Exclamation;
        ctx.messages().show(m);
        // Focus goes back to the type field so it can be chosen.
        if (FormField *f = field(u"TYPE"_s))
            refocus(*f);
        return false;
    }
    const AmountResult<LineAmounts> amounts = computeLineAmounts(
        line.PRICE.value(), line.QTY, m_rate1, m_rate2, line.USETAX1 != 0, line.USETAX2 != 0);
    if (!amounts) {
        tellAmountRefused(ctx.messages(), amounts.overflow());
        // The focus goes to the quantity field, since the quantity or the price makes the amounts
        // too large.
        if (FormField *f = field(u"QTY"_s))
            refocus(*f);
        return false;
    }
    // The amounts stored are those of the price and quantity stored, however the form was
    // left; with them the work order's subtotals must fit the header's fields too.
    storeLineAmounts(line, amounts.value());
    SubtotalAccumulator sums;
    // This line is counted from the buffer, with the amounts just stored.
    sums.add(line);
    // The stored copy of this line is skipped by its WOLINEID, so it is not counted twice; a read
    // error, already shown, stops the save.
    if (!addStoredLines(ctx, line.WORKORDERNO, line.WOLINEID, sums))
        return false;
    if (const AmountResult<WorkOrderSubtotals> total = sums.result(); !total) {
        // The subtotals would not fit the header's fields, so the line is not stored.
        tellAmountRefused(ctx.messages(), total.overflow());
        return false;
    }
    return true;
}
