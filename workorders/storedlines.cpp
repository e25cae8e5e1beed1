/*
 * Sums the stored lines of a work order into a SubtotalAccumulator. LineSumFields finds or adds
 * the type, extended amount and two tax fields in a RecordView of work order lines. lineOf
 * rebuilds from a row a WorkOrderItem carrying just those four values. addStoredLines scans one
 * work order's lines by its key and feeds each line to the sums, except the one it is told to
 * skip.
 */
#include "storedlines.h"

#include "recordview.h"

namespace {

constexpr int KeyWorkOrder = 1; // Wor:FK_WorkOrder

// Any value that is not a Decimal, such as an empty one, counts as zero in the sums.
Decimal rowDecimal(const ShownValue &v)
{
    if (const auto *d = std::get_if<Decimal>(&v))
        return *d;
    return {};
}

} // namespace

LineSumFields LineSumFields::addTo(RecordView &view)
{
    const QStringList names = view.fieldNames();
    auto field = [&](QStringView name) {
        // A field the view already carries under its "Wor:" name is reused, so a second addTo on
        // the same view adds nothing and gives the same indexes.
        const int at = names.indexOf(QStringLiteral("Wor:") + name.toString());
        return at >= 0 ? at : view.addField(FileId::WorkOrderItem, name);
    };
    LineSumFields f;
    f.type = field(u"TYPE");
    f.total = field(u"TOTAL");
    f.tax1 = field(u"TAX1");
    f.tax2 = field(u"TAX2");
    return f;
}

WorkOrderItem LineSumFields::lineOf(const std::vector<ShownValue> &row) const
{
    WorkOrderItem line{};
    if (const auto *t = std::get_if<QString>(&row[size_t(type)]))
        line.TYPE.assign(*t);
    (void)line.TOTAL.set(rowDecimal(row[size_t(total)]));
    (void)line.TAX1.set(rowDecimal(row[size_t(tax1)]));
    (void)line.TAX2.set(rowDecimal(row[size_t(tax2)]));
    return line;
}

bool addStoredLines(Context &ctx, qint32 number, qint32 skip, SubtotalAccumulator &sums)
{
    RecordView lines(ctx, FileId::WorkOrderItem);
    const int id = lines.addField(FileId::WorkOrderItem, u"WOLINEID");
    const LineSumFields fields = LineSumFields::addTo(lines);
    lines.setRange(KeyWorkOrder, QList<ListValue>{qint64(number)});
    lines.setOrder(ListOrder::byKey(KeyWorkOrder));
    return lines.scan([&](const ListRow &row) {
        const auto *lineId = std::get_if<qint64>(&row.values[size_t(id)]);
        // With skip 0 every line is added; a line whose id is not an integer is always added.
        if (!(skip != 0 && lineId && *lineId == skip))
            sums.add(fields.lineOf(row.values));
        // Returning true keeps the scan going to the last line, so the result is scan's own: false
        // only after its read error.
        return true;
    });
}
