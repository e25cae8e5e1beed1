/*
 * Picks the single installed face that every printout paints in, and checks that each font a
 * layout uses really resolves to it with matching widths. face() is decided once and shared by
 * toFont() and resolutionProblem(). reportFonts() gathers a layout's distinct fonts and
 * reportFontProblems() turns each mismatch into a sentence, so the checks can run before anything
 * prints.
 */
#include "reportfont.h"

#include "reportlayout.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString Liberation = u"Liberation Sans"_s;

// Advance widths in thousandths of an em of a few letters whose widths differ between faces:
// Arial's (and Helvetica's), which every printout's boxes were measured with.
struct Width
{
    char32_t letter;
    int regular;
    int bold;
};
constexpr Width ArialWidths[] = {
    {U'0', 556, 556}, {U'i', 222, 278}, {U'm', 833, 889}, {U'W', 944, 944}, {U' ', 278, 278},
};

// Sets the raw font to an em of 1000 pixels so each design advance reads directly in thousandths
// of an em, like the table. It fails when the raw font is invalid, a letter maps to no glyph or to
// glyph 0 (the missing glyph), or an advance is off by more than one unit.
bool hasArialWidths(const QFont &font)
{
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return false;
    constexpr qreal Em = 1000;
    raw.setPixelSize(Em);
    for (const Width &w : ArialWidths) {
        const QString letter = QString::fromUcs4(&w.letter, 1);
        const QList<quint32> glyphs = raw.glyphIndexesForString(letter);
        if (glyphs.size() != 1 || glyphs.first() == 0)
            return false;
        const QList<QPointF> advances =
            raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        // Bold fonts are compared with the bold widths; regular and italic ones with the regular
        // widths.
        const int expected = font.bold() ? w.bold : w.regular;
        if (advances.isEmpty() || std::abs(advances.first().x() - expected) > 1.0)
            return false;
    }
    return true;
}

} // namespace

QString ReportFont::face()
{
    // Looked up once: the families installed do not change while the program runs.
    static const QString chosen = [] {
        // Liberation wins even where Arial is also installed. When neither is present, the missing
        // Liberation is still named, so toFont() asks for it and resolutionProblem() reports its
        // absence.
        if (QFontDatabase::hasFamily(Liberation))
            return Liberation;
        const QString arial = u"Arial"_s;
        return QFontDatabase::hasFamily(arial) ? arial : Liberation;
    }();
    return chosen;
}

QString ReportFont::facePackage()
{
    return u"fonts-liberation2"_s;
}

QFont ReportFont::toFont() const
{
    QFont f(face());
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QString ReportFont::resolutionProblem() const
{
    const QFont font = toFont();
    const QFontInfo info(font);
    QString style = bold ? u"bold"_s : u"regular"_s;
    if (italic)
        style += u" italic"_s;
    const QString asked = u"%1 %2 %3 pt"_s.arg(family, style).arg(pointSize);
    // The first check catches substitution: the system may give another family, or a face without
    // the weight or slant that was asked for.
    if (info.family() != face() || info.bold() != bold || info.italic() != italic) {
        return u"The printouts' %1 prints in %2 %3, which is not installed (the system gave %4 "
               u"instead): install the package %5, as scripts/deps.sh does."_s.arg(
                   asked, face(), style, info.family(), facePackage());
    }
    // A matching family name can still carry other metrics, so the widths are measured too.
    if (!hasArialWidths(font)) {
        return u"The printouts' %1 resolves to %2 %3, whose letters are not as wide as Arial's: "
               u"install the package %4, as scripts/deps.sh does."_s.arg(asked, info.family(),
                                                                         style, facePackage());
    }
    return QString();
}

QList<ReportFont> reportFonts(const ReportLayout &layout)
{
    // The default font comes first. Only controls with a font of their own add one, and the
    // equality test keeps each font once, in the order the bands print.
    QList<ReportFont> fonts{layout.defaultFont};
    const auto collect = [&fonts](const ReportBand &band) {
        for (const ReportControl &c : band.controls)
            if (c.font && !fonts.contains(*c.font))
                fonts.append(*c.font);
    };
    collect(layout.reportHeader);
    collect(layout.pageHeader);
    for (const ReportGroup &g : layout.groups) {
        collect(g.header);
        collect(g.footer);
        collect(g.continuedHeader);
    }
    for (const ReportBand &b : layout.details)
        collect(b);
    collect(layout.pageFooter);
    collect(layout.reportFooter);
    return fonts;
}

QStringList reportFontProblems(const QList<ReportFont> &fonts)
{
    QStringList problems;
    for (const ReportFont &f : fonts) {
        const QString problem = f.resolutionProblem();
        if (!problem.isEmpty())
            problems.append(problem);
    }
    return problems;
}
