#pragma once

#include <QMutex>
#include <QStringList>

/// The program-wide stack of the names of open procedures, named in error messages; every
/// call takes the object's own lock, because procedures on any thread push and pop.
class ErrorManager final
{
public:
    /// Puts \p procedure on top of the stack.
    void push(const QString &procedure);
    /// Removes and returns the top name; empty when the stack is empty.
    QString pop();
    /// Removes the most recent entry equal to \p procedure, which need not be on top when
    /// procedures of other threads opened after it; returns false when there is none.
    bool pop(const QString &procedure);
    /// The top name; empty when the stack is empty.
    QString top() const;
    /// The number of names on the stack.
    qsizetype depth() const;

private:
    mutable QMutex m_mutex;
    QStringList m_names;
};
