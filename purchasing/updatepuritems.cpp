/*
 * The purchase order line form. The unit core charge, unit cost and quantity entries and the two
 * tax boxes each call workOut when accepted. workOut computes the amounts from the PurItems buffer
 * and the two rates read at opening, stores them in the buffer and redisplays; when an amount does
 * not fit, it names the field and stores nothing. A new line is tied to its order when the form
 * opens.
 */
#include "updatepuritems.h"

#include "context.h"
#include "firstcompany.h"
#include "programicons.h"
#include "purchaseamounts.h"
#include "purchasefiles.h"

using namespace Qt::StringLiterals;

namespace {

// Ctrl with the key of virtual-key code 0xC0.
constexpr int RecallKey = 704;

} // namespace

UpdatePurItems::UpdatePurItems(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdatePurItems"_s, FileId::PurItems, ctx, services, parent)
{
    setWindowTitle(u"Update the Purchase Order LineItems File"_s);
    setWindowIcon(ProgramIcons::purchaseOrder());
    setDefaultSize({223, 272});
    setTitles({{Request::Insert, u"Adding a PurItems Record"_s},
               {Request::Change, u"Changing a PurItems Record"_s},
               {Request::View, u"View Record"_s}});
    setRecallKey(RecallKey);

    addEntry(u"PRODUCTNO"_s, u"S12"_s, u"&Product No:"_s);
    addEntry(u"DESCRIPTION"_s, u"s25"_s, u"Description:"_s).status(u"Description"_s);
    addEntry(u"INVREFNO"_s, u"s8"_s, u"Inv Ref No:"_s)
        .status(u"Invoice Reference Number"_s)
        .widget()
        ->setToolTip(u"Enter the Reference Repair Invoice number for this product!"_s);
    // workOut's result becomes the step's result, so an amount that does not fit fails the step.
    addEntry(u"CORECHARGE"_s, u"N$-11.2"_s, u"Unit Core Charge:"_s)
        .status(u"CORE"_s)
        .acceptStep([this] { return workOut(); });
    addEntry(u"PRICE"_s, u"N$-11.2"_s, u"&Unit Cost"_s)
        .status(u"Cost of Product"_s)
        .acceptStep([this] { return workOut(); });
    addEntry(u"QTY"_s, u"n_4"_s, u"&Qty:"_s).status(u"Quantity"_s).acceptStep([this] {
        return workOut();
    });
    // Here workOut's result is ignored: the box keeps its new state even when the amounts are
    // refused.
    addCheck(u"DO_NOT_TAX_1"_s, u"Do Not Tax with Rate 1"_s).onAccepted([this] { workOut(); });
    addCheck(u"DO_NOT_TAX_2"_s, u"Do Not Tax with Rate 2"_s).onAccepted([this] { workOut(); });

    beginColumns();
    addOptions(u"CORERETURN"_s, u"Core Returned"_s, {{u"YES"_s, u"YES"_s}, {u"NO"_s, u"NO"_s}})
        .status(u"CORE RETURNED"_s);
    nextColumn();
    addOptions(u"CRREASON"_s, u"Reason for Return"_s,
               {{u"WARRANTY"_s, u"WARRANTY"_s},
                {u"DEFECT"_s, u"DEFECT"_s},
                {u"WRONG PART"_s, u"WRONG PART"_s},
                {u"NONE"_s, u"NONE"_s}})
        .status(u"CORE RETURN REASONS"_s);
    endColumns();

    // Amounts that may be negative (a return) show their minus sign.
    addEntry(u"EXTENDED"_s, u"n$-11.2"_s, u"Extended:"_s).readOnly();
    addEntry(u"TAX1"_s, u"n$-11.2"_s, u"Tax1:"_s).readOnly();
    addEntry(u"TAX2"_s, u"n$-11.2"_s, u"Tax2:"_s).readOnly();
    addEntry(u"CORECHARGETOTAL"_s, u"n$-11.2"_s, u"Core Charge:"_s).readOnly().status(u"CORE"_s);
    addEntry(u"TOTAL"_s, u"N$-12.2"_s, u"Total:"_s).readOnly().status(u"TOTAL LINE ITEM"_s);
    // The line's link to its order, matching the header list's range, which is OrderNO as text.
    addEntry(u"OrdetNo"_s, u"s10"_s, QString()).hidden();

    setOpeningHandler([this, &ctx](Request request) {
        if (request == Request::Insert) {
            PurItems &line = ctx.buffer<PurItems>();
            // The same text form the header's list compares against, so the new line shows in that
            // order's list.
            line.OrdetNo = QString::number(ctx.buffer<PurHead>().OrderNO);
            line.CRREASON = u"NONE"_s;
        }
        // The rates of today's company; an existing line keeps its stored amounts until one of
        // the controls they follow from is changed.
        readFirstCompany(ctx);
        const Company &company = ctx.buffer<Company>();
        // Held for the window's life. A line opened for change keeps its stored amounts until
        // workOut runs with these rates.
        m_rate1 = company.TAXRATE1.value();
        m_rate2 = company.TAXRATE2.value();
    });
}

bool UpdatePurItems::workOut()
{
    PurItems &line = context().buffer<PurItems>();
    // For example, a quantity of 3, a unit cost of 2.50 and a unit core of 1.00 give an extended
    // amount of 7.50 and a core charge of 3.00; with both boxes ticked the taxes are 0 and the
    // total is 10.50.
    const PurchaseResult<PurchaseLineAmounts> amounts = computePurchaseLine(line, m_rate1, m_rate2);
    if (!amounts) {
        tellPurchaseRefused(context().messages(), amounts.overflow);
        // The buffer keeps its earlier amounts.
        return false;
    }
    storePurchaseLine(line, *amounts.value);
    redisplay();
    return true;
}
