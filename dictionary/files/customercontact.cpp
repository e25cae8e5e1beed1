/*
 * Turns a customer account into the contact block that invoices and work orders carry, trimming
 * each field and using the business name when both personal names are blank.
 */
#include "customercontact.h"

#include "masterfiles.h"

using namespace Qt::StringLiterals;

CustomerContact CustomerContact::of(const Customer &account)
{
    CustomerContact c;
    const QString person =
        (account.FName.toString().trimmed() + u' ' + account.LName.toString().trimmed()).trimmed();
    c.name = person.isEmpty() ? account.BName.toString().trimmed() : person;
    c.address = account.Address.toString().trimmed();
    const QString city = account.City.toString().trimmed();
    const QString stateZip =
        (account.State.toString().trimmed() + u' ' + account.Zip.toString().trimmed()).trimmed();
    // Example: city "Springfield", state "IL" and zip "62701" give "Springfield, IL 62701".
    // Without a city, the result is "IL 62701".
    c.cityStateZip = city.isEmpty() || stateZip.isEmpty() ? (city + stateZip).trimmed()
                                                          : city + u", "_s + stateZip;
    // A phone of zero or less leaves phone1 blank. phone2 keeps only the digits of its text.
    const qint64 phone = account.Phone.units();
    c.phone1 = phone > 0 ? QString::number(phone) : QString();
    for (QChar ch : account.Phone2.toString()) {
        if (ch.isDigit())
            c.phone2 += ch;
    }
    return c;
}
