#include "lastvendorid.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &lock()
{
    static QMutex m;
    return m;
}

QString &value()
{
    static QString v;
    return v;
}

} // namespace

namespace LastVendorId {

QString get()
{
    QMutexLocker hold(&lock());
    return value();
}

void set(const QString &vendorId)
{
    QMutexLocker hold(&lock());
    // The field holds 20 characters; an order's vendor identifier 10 of them.
    value() = vendorId.trimmed().left(20);
}

} // namespace LastVendorId
