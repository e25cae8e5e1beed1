#pragma once

// Filling a working folder through the data layer, the way the program stores records.

#include "context.h"
#include "filemanager.h"

/// Primes and inserts a record of \p R after \p fill has set its fields; false when the file
/// cannot be opened or the record is refused.
template <typename R, typename Fill> bool insertRecord(Context &ctx, Fill fill)
{
    FileManager &f = ctx.file<R>();
    if (!f.open())
        return false;
    bool ok = f.prime().isOk();
    if (ok) {
        fill(ctx.buffer<R>(), f);
        ok = f.insert().isOk();
    }
    f.close();
    return ok;
}
