#pragma once

#include "reportband.h"

#include <QString>

class ReportValues;

/// The picture every printed phone number goes through: "(207) 555-0142" from the digits
/// however they were typed, blank when there are none.
inline constexpr QStringView PrintedPhone = u"P(###) ###-####PB";

/// City, state and ZIP of \p prefix ("COM", "VEN") joined by single spaces, each without its
/// padding.
QString printedCityStateZip(const ReportValues &record, const QString &prefix);

/// Adds the shop's block of a printout to \p band at (\p x, \p y): the first company record's
/// name, address, city, state and ZIP, and its two phones after "Ph#:" and "Fax#:", in lines
/// \p lineHeight apart, each \p width wide. The record source carries the Company buffer.
void addShopBlock(ReportBand &band, int x, int y, int width, int lineHeight);
