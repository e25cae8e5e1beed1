#pragma once

#include <QFont>
#include <QList>
#include <QString>

struct ReportLayout;

/// The font of a printed control: family, size in points, bold and italic.
///
/// The family is the one the layout was drawn with (Arial, MS Sans Serif); every family prints
/// in one installed face with Arial's widths, chosen by name in toFont(), so that a printout
/// lays out the same on every machine that has the face, whatever other fonts it has.
struct ReportFont
{
    QString family;
    qreal pointSize = 8;
    bool bold = false;
    bool italic = false;

    /// Arial of \p pointSize points, the family most printouts were drawn with.
    static ReportFont arial(qreal pointSize) { return {QStringLiteral("Arial"), pointSize}; }

    /// The same font in bold.
    ReportFont bolded() const
    {
        ReportFont f = *this;
        f.bold = true;
        return f;
    }
    /// The same font in italics.
    ReportFont italicised() const
    {
        ReportFont f = *this;
        f.italic = true;
        return f;
    }
    /// The same font in \p size points.
    ReportFont sized(qreal size) const
    {
        ReportFont f = *this;
        f.pointSize = size;
        return f;
    }

    /// The font to paint with: the printouts' face (face()) in this size, weight and slant.
    /// Letters are never joined into ligatures, so that a PDF's text can be searched and
    /// copied as it was written.
    QFont toFont() const;

    /// The family every printout prints in: Liberation Sans (Debian's fonts-liberation2,
    /// installed by scripts/deps.sh), else Arial where the system has it and not Liberation.
    static QString face();
    /// The package that installs face().
    static QString facePackage();

    /// Empty when this font resolves to face() in its weight and slant, with Arial's widths;
    /// otherwise a sentence for whoever runs the printouts, naming the face and its package.
    QString resolutionProblem() const;

    friend bool operator==(const ReportFont &, const ReportFont &) = default;
};

/// Every font \p layout prints with: its default font and each control's, once each.
QList<ReportFont> reportFonts(const ReportLayout &layout);

/// The problems of resolutionProblem() over \p fonts, one sentence each, none when all print in
/// the installed face.
QStringList reportFontProblems(const QList<ReportFont> &fonts);
