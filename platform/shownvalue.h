#pragma once

// A field's value as lists, forms and printouts take it from a record: nothing (a blank joined
// field), a whole number (also day numbers and times), a real, an exact decimal or text.

#include "decimal.h"

#include <QString>

#include <variant>

using ShownValue = std::variant<std::monostate, qint64, double, Decimal, QString>;

/// The value in its plain stored form: whole numbers as digits, decimals with their places,
/// reals with up to 15 significant digits, text as it is; nothing is blank.
QString plainText(const ShownValue &value);
