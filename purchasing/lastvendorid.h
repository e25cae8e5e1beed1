#pragma once

#include <QString>

/// The vendor identifier last entered or chosen in any purchase order form, on any thread: a
/// new purchase order starts with it. Blank when the program starts.
namespace LastVendorId {

QString get();
void set(const QString &vendorId);

} // namespace LastVendorId
