#pragma once

// The keys the work order procedures read by, as indexes into their files' declarations.

#include "registry.h"

namespace WorkOrderKeys {

/// Index of the key \p name of \p file; the name is one the file declares.
inline int named(FileId file, QStringView name)
{
    const QList<KeyDecl> &keys = Registry::instance().file(file).keys;
    for (int k = 0; k < keys.size(); ++k)
        if (keys.at(k).name.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    Q_ASSERT_X(false, "WorkOrderKeys::named", "a key the file does not declare");
    return -1;
}

/// WOH:PK_WorkOrderNo, the work order's number.
inline int headerByNumber() { return named(FileId::WorkOrderHeader, u"WOH:PK_WorkOrderNo"); }
/// WOHA:PK_WorkOrderNo, the same through the alias.
inline int aliasByNumber() { return named(FileId::WorkOrderHeaderAlias, u"WOHA:PK_WorkOrderNo"); }
/// Wor:FK_WorkOrder, a work order's lines in the order they were stored.
inline int linesByWorkOrder() { return named(FileId::WorkOrderItem, u"Wor:FK_WorkOrder"); }

} // namespace WorkOrderKeys
