/*
 * Turns a shown value into its plain text by trying each alternative in turn; an empty variant
 * gives empty text.
 */
#include "shownvalue.h"

QString plainText(const ShownValue &value)
{
    if (const auto *i = std::get_if<qint64>(&value))
        return QString::number(*i);
    if (const auto *d = std::get_if<Decimal>(&value))
        return d->toString();
    if (const auto *r = std::get_if<double>(&value))
        return QString::number(*r, 'g', 15);
    if (const auto *t = std::get_if<QString>(&value))
        return *t;
    return {};
}
