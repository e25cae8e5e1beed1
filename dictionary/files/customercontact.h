#pragma once

#include <QString>

struct Customer;

/// How an account is written on a work order or an invoice: the customer's name, address,
/// "City, ST ZIP" and phones, as the documents' customer fields take them.
struct CustomerContact
{
    QString name;
    QString address;
    QString cityStateZip;
    QString phone1; ///< digits only; blank when the account has none
    QString phone2;

    /// The contact of \p account: first and last name, or the business name when the account
    /// has no person's name.
    static CustomerContact of(const Customer &account);
};
