#pragma once

// A fresh working folder with one context over it, for tests that store records and read
// them back through the data layer.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "teststore.h"

#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

inline void check(const Result &r, const char *what)
{
    if (!r)
        QTest::qFail(
            qPrintable(QStringLiteral("%1 failed: %2").arg(QLatin1StringView(what), r.text())),
            __FILE__, __LINE__);
}

/// Every record of R in \p ctx's file in storage order, as copies.
template <typename R> QList<R> allRecords(Context &ctx)
{
    FileManager &f = ctx.file<R>();
    const bool wasOpen = f.isOpen();
    if (!wasOpen)
        f.open();
    QList<R> rows;
    f.setStart(-1);
    while (f.next())
        rows.append(ctx.buffer<R>());
    if (!wasOpen)
        f.close();
    return rows;
}

struct ShopFolder
{
    QTemporaryDir dir;
    Database db{testStorage(dir.path())};
    CapturingMessageSink sink{true};
    Context ctx{db, sink};

    /// Primes, fills and inserts a record of R, opening R's file when it is closed.
    template <typename R> R &add(const std::function<void(R &)> &fill)
    {
        FileManager &f = ctx.file<R>();
        if (!f.isOpen())
            check(f.open(), "open");
        check(f.prime(), "prime");
        fill(ctx.buffer<R>());
        check(f.insert(), "insert");
        return ctx.buffer<R>();
    }

    /// The record of R that \p setKey names in key \p key, as stored now, read through a context
    /// of its own (so a form's buffers are left alone); a blank R when there is none.
    template <typename R> R stored(int key, const std::function<void(R &)> &setKey)
    {
        Context other(db, sink);
        FileManager &f = other.file<R>();
        f.open();
        setKey(other.buffer<R>());
        const bool found = f.fetch(key).isOk();
        R record = found ? other.buffer<R>() : R{};
        f.close();
        return record;
    }

    /// Every record of R in storage order, as copies.
    template <typename R> QList<R> all() { return allRecords<R>(ctx); }
};
