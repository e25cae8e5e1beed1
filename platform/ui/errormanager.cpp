/*
 * Keeps one list of procedure names behind a mutex; push appends at the end, so the last element
 * is the top that pop, top and depth read.
 */
#include "errormanager.h"

void ErrorManager::push(const QString &procedure)
{
    QMutexLocker guard(&m_mutex);
    m_names.append(procedure);
}

QString ErrorManager::pop()
{
    QMutexLocker guard(&m_mutex);
    return m_names.isEmpty() ? QString() : m_names.takeLast();
}

bool ErrorManager::pop(const QString &procedure)
{
    QMutexLocker guard(&m_mutex);
    // lastIndexOf takes the newest entry, so with a name pushed twice the inner one goes first.
    const qsizetype i = m_names.lastIndexOf(procedure);
    if (i < 0)
        return false;
    m_names.removeAt(i);
    return true;
}

QString ErrorManager::top() const
{
    QMutexLocker guard(&m_mutex);
    return m_names.isEmpty() ? QString() : m_names.last();
}

qsizetype ErrorManager::depth() const
{
    QMutexLocker guard(&m_mutex);
    return m_names.size();
}
