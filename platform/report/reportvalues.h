#pragma once

#include <QString>
#include <QVariant>

/// The fields of one record as a report reads them, by name (`WOR:TOTAL`).
class ReportValues
{
public:
    virtual ~ReportValues() = default;
    /// The value of the field \p name; an invalid QVariant for a name the record lacks.
    /// Amounts come as Decimal, text as QString, day numbers and whole numbers as integers.
    virtual QVariant value(const QString &name) const = 0;
};
