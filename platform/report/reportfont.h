#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

/// The font of a printed control: family, size in points, bold and italic.
struct ReportFont
{
    QString family;
    qreal pointSize = 8;
    bool bold = false;
    bool italic = false;

    /// The same font in bold.
    ReportFont bolded() const
    {
        ReportFont f = *this;
        f.bold = true;
        return f;
    }

    /// The font to paint with. Where the system lacks the family (the Windows sans serif faces
    /// on other systems) a face of the same widths takes its place, so that a text laid out
    /// to fit its box still fits; letters are never joined into ligatures, so that a PDF's
    /// text can be searched and copied as it was written.
    QFont toFont() const
    {
        QFont f;
        f.setFamilies(QStringList{family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                       QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
        f.setStyleStrategy(QFont::PreferNoShaping);
        f.setPointSizeF(pointSize);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }

    friend bool operator==(const ReportFont &, const ReportFont &) = default;
};
