#pragma once

// The keys the purchasing procedures read by, as indexes into their files' declarations.

namespace PurchaseKeys {

constexpr int OrderNumber = 0;  ///< PUR:KeyOrderNO, also PURA:KeyOrderNO
constexpr int OrderVendor = 3;  ///< PUR:KeyVendorId
constexpr int LinesOfOrder = 2; ///< PIT:KeyOrdetNo, an order's lines in the order stored
constexpr int VendorId = 0;     ///< VEN:KeyVendorId

} // namespace PurchaseKeys
