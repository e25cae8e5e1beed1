#pragma once

// The names of the rights a procedure knows: up to 32 names separated by '|'. Name n is right n,
// held as bit n-1 of a user's mask; an empty name is a right the procedure does not use.

#include <QList>
#include <QString>

/// The named rights of one access list, in bit order.
class AccessList final
{
public:
    static constexpr int MaximumRights = 32;

    struct Right
    {
        int bit = 0; ///< 0 for the first right
        QString name;
    };

    /// Reads \p text; names are trimmed, empty ones and any past the 32nd are left out.
    explicit AccessList(const QString &text);

    const QString &text() const { return m_text; }
    const QList<Right> &namedRights() const { return m_rights; }

private:
    QString m_text;
    QList<Right> m_rights;
};
