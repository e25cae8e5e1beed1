/*
 * Turns one work order into a new invoice with one invoice line per work order line.
 * sendWorkOrderToInvoice() first asks for confirmation. It reads the header through the alias and
 * the lines, and warns of earlier invoices found by their notes mark. Before writing, it checks
 * every line, the subtotals and the total against the invoice's fields and asks about texts that
 * would be cut. The writes run in one transaction on Invoice and InvItem with the chain's messages
 * captured, so the first failure rolls back everything and is reported once. The result is the new
 * invoice number, or nullopt when the user declines or anything fails.
 */
#include "sendtoinvoice.h"

#include "context.h"
#include "filemanager.h"
#include "filetransaction.h"
#include "invoicefiles.h"
#include "workorderamounts.h"
#include "workorderfiles.h"
#include "workorderkeys.h"

#include <QList>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString Caption = u"Send to Invoice"_s;

// An information message with the sink's default buttons.
void tell(Context &ctx, const QString &title, const QString &text)
{
    Message m;
    m.title = title;
    m.text = text;
    m.icon = MessageIcon::Information;
    ctx.messages().show(m);
}

QString lineName(int number, const WorkOrderItem &line)
{
    const QString description = line.DESCRIPTION.toString();
    return description.isEmpty() ? u"Line %1"_s.arg(number)
                                 : u"Line %1 (\"%2\")"_s.arg(number).arg(description);
}

// The first reason why \p line cannot become an invoice line, or nothing when it can.
QString unfit(const WorkOrderItem &line)
{
    // The blank line is used only to ask set() whether a value fits, and nothing is stored from
    // it.
    InvItem probe{};
    // fillLine() narrows QTY to qint16, so a quantity such as 40000 is refused here.
    if (line.QTY < std::numeric_limits<qint16>::min() ||
        line.QTY > std::numeric_limits<qint16>::max())
        return u"its quantity %1 does not fit the invoice line's quantity (from -32,768 to "
               u"32,767)"_s.arg(line.QTY);
    const struct
    {
        QString what;
        Decimal value;
    } amounts[] = {
        {u"price"_s, line.PRICE.value()},
        {u"extended amount"_s, line.TOTAL.value()},
    };
    // The price and the extended amount are both tried on the probe's PRICE field. The first one
    // refused is named.
    for (const auto &a : amounts) {
        if (!probe.PRICE.set(a.value))
            return u"its %1 %2 does not fit the invoice line's %1 (at most 99,999.99)"_s.arg(
                a.what, moneyText(a.value));
    }
    return {};
}

// Stands in for the chain's message sink while the invoice is written, so that a storage
// failure reaches the user once, inside the message that names the line.
class SinkSwap final
{
public:
    // Saves the current sink and installs the given one. The destructor puts the saved sink back
    // when the scope ends, on every path out of it. The given sink must live at least as long as
    // this object.
    SinkSwap(Context &ctx, MessageSink &sink)
        : m_ctx(ctx)
        , m_previous(ctx.messages())
    {
        m_ctx.setMessages(sink);
    }
    ~SinkSwap() { m_ctx.setMessages(m_previous); }

private:
    Context &m_ctx;
    MessageSink &m_previous;
};

// The last captured message wins. Its '|' become spaces, so it stays one part inside the outer
// message, whose '|' separate parts. Without a captured message the result's text is used, and
// without that a fixed phrase.
QString reasonOf(const Result &r, const CapturingMessageSink &captured)
{
    if (!captured.messages().isEmpty()) {
        QString text = captured.messages().last().text;
        return text.replace(u'|', u' ');
    }
    return r.text().isEmpty() ? u"the store refused it"_s : r.text();
}

// The money fields other than Balance take doubles. Subtotal and Tax1 add the service and parts
// figures; for example, 120.00 plus 80.00 gives 200.00. Tax2 adds the two second taxes. The date
// is today, not the work order's.
void fillInvoice(Invoice &inv, const WorkOrderHeader &wo, const WorkOrderSubtotals &sums,
                 const Decimal &total)
{
    inv.CstNo = wo.CustomerID;
    inv.Date = Date::today();
    inv.Name.assignUtf8(wo.Customer_Name.view());
    inv.Address.assignUtf8(wo.Address.view());
    inv.CityStateZip.assignUtf8(wo.City_State_Zip.view());
    inv.Phone1.assignUtf8(wo.Phone1.view());
    inv.Phone2.assignUtf8(wo.Phone2.view());
    inv.Environment = wo.Environment_Fees.value().toDouble();
    inv.ShopFees = wo.Other.value().toDouble();
    inv.Subtotal = (sums.slSubtotal + sums.pmSubtotal).toDouble();
    inv.Credit = wo.Credit.value().toDouble();
    inv.Tax1 = (sums.slTax + sums.pmTax).toDouble();
    inv.Tax2 = (sums.slTax2 + sums.pmTax2).toDouble();
    inv.Total = total.toDouble();
    // Balance starts at the full total. Its fit was probed before the transaction began, so only
    // an assertion remains here.
    const bool balanceFits = inv.Balance.set(total);
    Q_ASSERT(balanceFits);
    Q_UNUSED(balanceFits);
    inv.EmpId.assignUtf8(wo.EmpID.view());
    inv.Make.assignUtf8(wo.Make.view());
    inv.MODEL.assignUtf8(wo.Model.view());
    inv.YEAR.assignUtf8(wo.Year.view());
    const bool odometerFits = inv.ODOMETER.set(wo.Odometer.value());
    Q_ASSERT(odometerFits);
    Q_UNUSED(odometerFits);
    inv.Tag.assignUtf8(wo.Tag.view());
    inv.VIN.assignUtf8(wo.VIN.view());
    inv.Color.assignUtf8(wo.Color.view());
    inv.CompanyNbr = wo.CompanyNbr;
}

void fillLine(InvItem &item, qint32 invoiceNo, const WorkOrderItem &line)
{
    // The invoice number is stored on each line as text, and every line gets the product number
    // "TBD".
    item.InvNo = QString::number(invoiceNo);
    item.PRDNO = u"TBD"_s;
    // unfit() has already kept QTY within qint16.
    item.QUANTITY = qint16(line.QTY);
    // The fit of every amount was checked before the transaction began.
    const bool fits = item.PRICE.set(line.PRICE.value()) && item.Extended.set(line.TOTAL.value()) &&
                      item.TAX1.set(line.TAX1.value()) && item.TAX2.set(line.TAX2.value());
    Q_ASSERT(fits);
    Q_UNUSED(fits);
    item.DESCRIPTION.assignUtf8(line.DESCRIPTION.view());
    item.DO_NOT_TAX_1 = line.USETAX1;
    item.DO_NOT_TAX_2 = line.USETAX2;
}

// Notes "\p what: \"text\" keeps \"kept\"" when \p from is longer than \p size bytes, the size
// of the invoice field it goes into.
void noteCut(QStringList &cuts, const QString &what, QByteArrayView from, qsizetype size)
{
    // size is in bytes, so a field with a capacity of 20 bytes notes a 25-byte text.
    if (from.size() <= size)
        return;
    // The kept part ends before a character cut in two.
    qsizetype end = size;
    // This steps back over UTF-8 continuation bytes (10xxxxxx). For example, "Café" is 5 bytes;
    // with size 4, byte 4 is a continuation byte, so end moves to 3 and "Caf" is kept.
    while (end > 0 && (quint8(from[end]) & 0xC0) == 0x80)
        --end;
    cuts.append(u"%1: \"%2\" keeps \"%3\""_s.arg(what, QString::fromUtf8(from),
                                                 QString::fromUtf8(from.first(end))));
}

// The texts of the work order and its lines that the invoice's shorter fields would cut.
QStringList cutTexts(const WorkOrderHeader &wo, const QList<WorkOrderItem> &lines)
{
    // The blank records are used only to take the sizes of their fields' byte arrays.
    const Invoice inv{};
    QStringList cuts;
    noteCut(cuts, u"Customer name"_s, wo.Customer_Name.view(), sizeof inv.Name.data);
    noteCut(cuts, u"Address"_s, wo.Address.view(), sizeof inv.Address.data);
    noteCut(cuts, u"City, state, ZIP"_s, wo.City_State_Zip.view(), sizeof inv.CityStateZip.data);
    noteCut(cuts, u"Phone 1"_s, wo.Phone1.view(), sizeof inv.Phone1.data);
    noteCut(cuts, u"Phone 2"_s, wo.Phone2.view(), sizeof inv.Phone2.data);
    noteCut(cuts, u"Employee"_s, wo.EmpID.view(), sizeof inv.EmpId.data);
    noteCut(cuts, u"Make"_s, wo.Make.view(), sizeof inv.Make.data);
    noteCut(cuts, u"Model"_s, wo.Model.view(), sizeof inv.MODEL.data);
    noteCut(cuts, u"Year"_s, wo.Year.view(), sizeof inv.YEAR.data);
    noteCut(cuts, u"Tag"_s, wo.Tag.view(), sizeof inv.Tag.data);
    noteCut(cuts, u"VIN"_s, wo.VIN.view(), sizeof inv.VIN.data);
    noteCut(cuts, u"Color"_s, wo.Color.view(), sizeof inv.Color.data);
    const InvItem item{};
    // Lines are numbered from 1, as lineName() numbers them.
    for (qsizetype i = 0; i < lines.size(); ++i)
        noteCut(cuts, u"Line %1 description"_s.arg(i + 1), lines.at(i).DESCRIPTION.view(),
                sizeof item.DESCRIPTION.data);
    return cuts;
}

// The numbers of the invoices made from work order \p workOrderNo before: their notes name it.
QStringList earlierInvoices(Context &ctx, qint32 workOrderNo)
{
    // When the Invoice file cannot be opened, the list is empty and no warning is given. Otherwise
    // every invoice is read in storage order, and its number is taken from the buffer that next()
    // fills.
    QStringList found;
    FileManager &invoices = ctx.file<Invoice>();
    if (!invoices.open())
        return found;
    const QString mark = u"***Invoice created from work order #: "_s + QString::number(workOrderNo);
    invoices.setStart(-1);
    while (invoices.next()) {
        const QString notes = invoices.memo(Invoice::Memos::Notes);
        const qsizetype at = notes.indexOf(mark);
        // The number ends the note's line: work order 12 is not work order 123.
        if (at >= 0 && (at + mark.size() == notes.size() || !notes.at(at + mark.size()).isDigit()))
            found.append(QString::number(ctx.buffer<Invoice>().No));
    }
    invoices.close();
    return found;
}

// The default is No, so pressing Enter declines.
bool askYesNo(Context &ctx, const QString &text)
{
    Message question;
    question.title = Caption;
    question.text = text;
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::YesNo;
    question.defaultButton = MessageAnswer::No;
    return ctx.messages().answer(question) == MessageAnswer::Yes;
}

// Reads the work order through the alias and its lines; false after the message.
bool readWorkOrder(Context &ctx, qint32 workOrderNo, QList<WorkOrderItem> &lines)
{
    // The header is read into the alias's buffer, so the caller's WorkOrderHeader buffer is left
    // alone. A fetch that finds nothing is reported as "35 Record Not Found", and any other
    // failure with its message and text.
    FileManager &alias = ctx.file<WorkOrderHeaderAlias>();
    if (!alias.open())
        return false;
    ctx.buffer<WorkOrderHeaderAlias>().WorkOrderNo = workOrderNo;
    const Result found = alias.fetch(WorkOrderKeys::aliasByNumber());
    alias.close();
    if (!found) {
        const QString reason = found.code() == Result::Code::NotFound
                                   ? u"35 Record Not Found"_s
                                   : u"%1 %2"_s.arg(found.message()).arg(found.text());
        tell(ctx, u"Fetch Error"_s, u"Could not fetch Work Order record.  "_s + reason);
        return false;
    }

    FileManager &items = ctx.file<WorkOrderItem>();
    // A failed open returns false with no message from here.
    if (!items.open())
        return false;
    const int byWorkOrder = WorkOrderKeys::linesByWorkOrder();
    ctx.buffer<WorkOrderItem>().WORKORDERNO = workOrderNo;
    // The read starts at this work order's number on the lines key. It stops at the first line of
    // another work order, so the lines come in key order.
    items.setPosition(byWorkOrder, 1);
    Result r;
    while ((r = items.next())) {
        const WorkOrderItem &line = ctx.buffer<WorkOrderItem>();
        if (line.WORKORDERNO != workOrderNo)
            break;
        lines.append(line);
    }
    items.close();
    // A read error has shown its message; nothing is sent from part of the lines.
    return r.isOk() || r.code() == Result::Code::EndOfFile;
}

} // namespace

std::optional<qint32> sendWorkOrderToInvoice(Context &ctx, qint32 workOrderNo)
{
    // Unlike askYesNo(), this first question defaults to Yes.
    Message question;
    question.title = Caption;
    question.text = u"Do you want to send this work order to an Invoice?"_s;
    question.icon = MessageIcon::Exclamation;
    question.buttons = MessageButtons::YesNo;
    question.defaultButton = MessageAnswer::Yes;
    if (ctx.messages().answer(question) != MessageAnswer::Yes)
        return std::nullopt;

    QList<WorkOrderItem> lines;
    if (!readWorkOrder(ctx, workOrderNo, lines))
        return std::nullopt;
    // A local copy of the header, so later reads through the alias buffer cannot change what is
    // sent.
    const WorkOrderHeader wo = ctx.buffer<WorkOrderHeaderAlias>();

    // One earlier invoice reads "Invoice 17 was already made", and several read "Invoices 17, 21
    // were already made".
    if (const QStringList earlier = earlierInvoices(ctx, workOrderNo); !earlier.isEmpty()) {
        const QString made = earlier.size() == 1
                                 ? u"Invoice %1 was already made"_s.arg(earlier.first())
                                 : u"Invoices %1 were already made"_s.arg(earlier.join(u", "_s));
        if (!askYesNo(ctx, u"%1 from work order %2.|Make another invoice from it?"_s.arg(
                               made, QString::number(workOrderNo))))
            return std::nullopt;
    }

    // Everything that could not be stored is found before anything is written.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString why = unfit(lines.at(i));
        if (!why.isEmpty()) {
            tell(ctx, Caption,
                 u"%1 cannot be sent to an invoice: %2.|Nothing was written."_s.arg(
                     lineName(int(i) + 1, lines.at(i)), why));
            return std::nullopt;
        }
    }
    // The subtotals can overflow their type. In that case the overflow's own text explains the
    // refusal.
    const AmountResult<WorkOrderSubtotals> sums = computeSubtotals(lines);
    if (!sums) {
        tell(ctx, Caption,
             u"The work order cannot be sent to an invoice: %1|Nothing was written."_s.arg(
                 sums.overflow().text()));
        return std::nullopt;
    }
    const AmountResult<Decimal> total = computeTotal(
        sums.value(), wo.Other.value(), wo.Environment_Fees.value(), wo.Credit.value());
    // A total that overflowed reports the overflow's value. A total that was computed but does not
    // fit Balance reports that total.
    Invoice probe{};
    if (!total || !probe.Balance.set(total.value())) {
        const Decimal value = total ? total.value() : total.overflow().value;
        tell(
            ctx, Caption,
            u"The work order cannot be sent to an invoice: its total %1 does not fit the "
            u"invoice's balance (at most 99,999.99).|Nothing was written."_s.arg(moneyText(value)));
        return std::nullopt;
    }

    // The cuts are listed one per part, joined by '|'.
    if (const QStringList cuts = cutTexts(wo, lines); !cuts.isEmpty()) {
        if (!askYesNo(ctx, u"The invoice keeps shorter texts than the work order; these would "
                           u"be cut:|%1|Send it anyway?"_s.arg(cuts.join(u'|'))))
            return std::nullopt;
    }

    // Both files are in one transaction, so an invoice is never left without its lines. A begin()
    // that fails returns with no message from here.
    FileTransaction tx(ctx, {FileId::Invoice, FileId::InvItem});
    if (!tx.begin())
        return std::nullopt;
    CapturingMessageSink captured(false);
    QString failure;
    {
        const SinkSwap swap(ctx, captured);
        FileManager &invoices = ctx.file<Invoice>();
        FileManager &items = ctx.file<InvItem>();
        Invoice &inv = ctx.buffer<Invoice>();
        if (const Result r = invoices.prime(); !r) {
            failure = u"the invoice could not be numbered: "_s + reasonOf(r, captured);
        } else {
            fillInvoice(inv, wo, sums.value(), total.value());
            // This must stay the exact text that earlierInvoices() searches for, followed by the
            // number.
            invoices.memo(Invoice::Memos::Notes) =
                u"***Invoice created from work order #: "_s + QString::number(workOrderNo);
            if (const Result r = invoices.insert(); !r)
                failure = u"the invoice could not be stored: "_s + reasonOf(r, captured);
        }
        // The loop stops at the first failure. Each line takes inv.No from the invoice stored
        // above.
        for (qsizetype i = 0; failure.isEmpty() && i < lines.size(); ++i) {
            Result r = items.prime();
            if (r) {
                fillLine(ctx.buffer<InvItem>(), inv.No, lines.at(i));
                r = items.insert();
            }
            if (!r)
                failure = u"%1 could not be stored: %2"_s.arg(lineName(int(i) + 1, lines.at(i)),
                                                              reasonOf(r, captured));
        }
    }
    // Everything is rolled back before the message, so "Nothing was written" holds.
    if (!failure.isEmpty()) {
        tx.rollback();
        tell(ctx, Caption,
             u"The work order was not sent to an invoice: %1|Nothing was written."_s.arg(failure));
        return std::nullopt;
    }
    // The number is read from the buffer before commit(). A failed commit returns with no message
    // from here.
    const qint32 invoiceNo = ctx.buffer<Invoice>().No;
    if (!tx.commit())
        return std::nullopt;
    tell(ctx, Caption,
         u"Invoice %1 was made from work order %2."_s.arg(invoiceNo).arg(workOrderNo));
    return invoiceNo;
}
