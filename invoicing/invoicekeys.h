#pragma once

// Keys of the invoice files and of the files they look up, numbered in declaration order.

inline constexpr int InvoiceNumberKey = 0;   // INV:NOKEY
inline constexpr int InvoiceCustomerDateKey = 2; // INV:CSTDATEKEY
inline constexpr int InvoiceDateKey = 6;     // Inv:KeyDate
inline constexpr int InvItemRowKey = 1;      // Itm:InvRowKey
inline constexpr int PaymentInvoiceKey = 1;  // PAY:FK_InvoiceNbr
inline constexpr int CustomerNoKey = 0;      // CST:NOKEY
inline constexpr int EmployeeIdKey = 0;      // EMP:KeyEmpId
