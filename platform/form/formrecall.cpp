/*
 * Stores each form's last saved record in the chain's savedRecords map and looks it up again by
 * form name; each keep replaces the earlier copy.
 */
#include "formrecall.h"

#include "procedurechain.h"

void FormRecall::keep(ProcedureChain &chain, const QString &form, const QByteArray &record)
{
    chain.savedRecords.insert(form, record);
}

std::optional<QByteArray> FormRecall::last(const ProcedureChain &chain, const QString &form)
{
    const auto copy = chain.savedRecords.constFind(form);
    if (copy == chain.savedRecords.cend())
        return std::nullopt;
    return *copy;
}
