/*
 * Chooses the value whose change breaks a group: the expression before the field, and with
 * neither, a null value equal for every record.
 */
#include "reportgroup.h"

#include "reportvalues.h"

QVariant ReportGroup::breakValue(const ReportValues &record) const
{
    if (breakExpression)
        return breakExpression(record);
    if (breakField.isEmpty())
        return {};
    return record.value(breakField);
}
