/*
 * Splits the text at '|' and keeps each non-blank trimmed name with its index, reading at most
 * MaximumRights entries.
 */
#include "accesslist.h"

AccessList::AccessList(const QString &text)
    : m_text(text)
{
    const QStringList names = text.split(u'|');
    for (int i = 0; i < names.size() && i < MaximumRights; ++i) {
        const QString name = names.at(i).trimmed();
        if (!name.isEmpty())
            m_rights.append({i, name});
    }
}
