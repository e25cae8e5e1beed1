/*
 * Lays out the shop's name, address, city line and two phones as report controls over the COM
 * fields. It also joins a record's city, state and ZIP for any prefix.
 */
#include "shopblock.h"

#include "reportvalues.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString printedCityStateZip(const ReportValues &record, const QString &prefix)
{
    QStringList parts;
    // Blank parts are kept in the join, so an empty state leaves two spaces between city and ZIP.
    for (const QString &f : {u"CITY"_s, u"STATE"_s, u"ZIP"_s})
        parts << record.value(prefix + u':' + f).toString().trimmed();
    return parts.join(u' ');
}

void addShopBlock(ReportBand &band, int x, int y, int width, int lineHeight)
{
    // Each box is 30 taller than the line pitch: a pitch of 200 gives boxes 230 high, overlapping
    // the next line by 30.
    const int height = lineHeight + 30;
    band.add(ReportControl::field(QRect(x, y, width, height), u"COM:NAME"_s).pictured(u"s30"));
    band.add(ReportControl::field(QRect(x, y + lineHeight, width, height), u"COM:ADDRESS"_s)
                 .pictured(u"s35"));
    band.add(ReportControl::computed(
                 QRect(x, y + 2 * lineHeight, width, height),
                 [](const ReportValues &r) { return QVariant(printedCityStateZip(r, u"COM"_s)); })
                 .pictured(u"s35"));
    const int phones = y + 3 * lineHeight;
    // The phone line uses fixed offsets from x and ignores width. Labels sit at x and x+1458, and
    // the numbers at x+333 and x+1875.
    band.add(ReportControl::text(QRect(x, phones, 320, height), u"Ph#:"_s));
    band.add(ReportControl::field(QRect(x + 333, phones, 1100, height), u"COM:PHONE"_s)
                 .pictured(PrintedPhone));
    band.add(ReportControl::text(QRect(x + 1458, phones, 400, height), u"Fax#:"_s));
    band.add(ReportControl::field(QRect(x + 1875, phones, 1400, height), u"COM:PHONE2"_s)
                 .pictured(PrintedPhone));
}
