#include "updateinvitem.h"

#include "amountrefusal.h"
#include "context.h"
#include "firstcompany.h"
#include "invoicefiles.h"
#include "programicons.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Ctrl with the key left of 1 (virtual-key code 0xC0).
constexpr int RecallKey = 704;

} // namespace

UpdateInvItem::UpdateInvItem(Context &ctx, const ProcedureServices &services, QWidget *parent)
    : RecordFormWindow(u"UpdateInvItem"_s, FileId::InvItem, ctx, services, parent)
{
    setWindowTitle(u"Update the InvItem File"_s);
    setWindowIcon(ProgramIcons::invoice());
    setDefaultSize({182, 180});
    setTitles({{Request::Insert, u"Adding a InvItem Record"_s},
               {Request::Change, u"Changing a InvItem Record"_s},
               {Request::View, u"View Record"_s}});
    setRecallKey(RecallKey);

    addEntry(u"PRDNO"_s, u"s10"_s, u"&Product #:"_s);
    addEntry(u"DESCRIPTION"_s, u"s30"_s, u"&Description:"_s);
    // A credit line (a coupon) has a negative quantity or price, shown and typed with its sign.
    addEntry(u"QUANTITY"_s, u"n-6"_s, u"&Quantity:"_s).onAccepted([this] {
        workOut(LineChange::QuantityOrPrice);
    });
    addEntry(u"PRICE"_s, u"n$-11.2"_s, u"P&rice:"_s).onAccepted([this] {
        workOut(LineChange::QuantityOrPrice);
    });
    addCheck(u"DO_NOT_TAX_1"_s, u"Do Not Tax with Rate 1"_s).onAccepted([this] {
        workOut(LineChange::Tax1Box);
    });
    addEntry(u"TAX1"_s, u"n$-11.2"_s, u"Tax1:"_s);
    addCheck(u"DO_NOT_TAX_2"_s, u"Do Not Tax with Rate 2"_s).onAccepted([this] {
        workOut(LineChange::Tax2Box);
    });
    addEntry(u"TAX2"_s, u"n$-11.2"_s, u"Tax2:"_s);
    addNote(QString())->setFrameShape(QFrame::HLine);
    addEntry(u"Extended"_s, u"n$-11.2"_s, u"&Extended:"_s).skippedByTab();

    setOpeningHandler([this, &ctx](Request request) {
        readFirstCompany(ctx);
        m_rates = companyTaxRates(ctx.buffer<Company>());
        InvItem &line = ctx.buffer<InvItem>();
        if (request == Request::Insert)
            line.InvNo = QString::number(ctx.buffer<Invoice>().No);
        // The taxes follow the boxes and today's rates; the extended price stays as stored.
        workOut(LineChange::Opened);
    });
    setSaveCheck([this] { return checkBeforeSave(); });
}

bool UpdateInvItem::workOut(LineChange change)
{
    InvItem &line = context().buffer<InvItem>();
    if (const std::optional<AmountOverflow> refused = applyLineChange(line, change, m_rates)) {
        // Said when the user typed it; on opening the stored amounts stay as they are.
        if (isVisible())
            tellAmountRefused(context().messages(), *refused);
        return false;
    }
    m_workedQuantity = line.QUANTITY;
    m_workedPrice = line.PRICE.value();
    redisplay();
    return true;
}

bool UpdateInvItem::checkBeforeSave()
{
    // The amounts stored are those of the quantity and price stored: a quantity or price
    // taken with "Save" (never accepted on its own) works them out now, and one whose
    // extended price does not fit is not stored with the old amounts. Otherwise the amounts
    // stay as shown, a tax typed over included.
    InvItem &line = context().buffer<InvItem>();
    if (line.QUANTITY == m_workedQuantity && line.PRICE.value() == m_workedPrice)
        return true;
    if (const std::optional<AmountOverflow> refused =
            applyLineChange(line, LineChange::QuantityOrPrice, m_rates)) {
        tellAmountRefused(context().messages(), *refused);
        if (FormField *f = field(u"QUANTITY"_s))
            refocus(*f);
        return false;
    }
    return true;
}
