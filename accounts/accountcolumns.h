#pragma once

#include "listcolumn.h"

#include <QList>
#include <QStringView>

#include <initializer_list>

class BrowseWindow;

/// The keys of the account file, numbered in declaration order.
namespace CustomerKey {
inline constexpr int Number = 0;   ///< CST:NOKEY
inline constexpr int LastName = 1; ///< Cst:LastNameKey
inline constexpr int Business = 3; ///< CST:BUSNAMEKEY
inline constexpr int Category = 4; ///< Cst:KeyCatagory
} // namespace CustomerKey

/// Adds the account fields \p fields (names of `Customer` fields) to \p window's view as row
/// fields, in that order, and returns the account lists' column of each: its heading, width, picture and
/// alignment. A name the account lists do not show is left out.
QList<ListColumn> accountColumns(BrowseWindow &window, std::initializer_list<QStringView> fields);
