#pragma once

// The text of a PDF as poppler's pdftotext extracts it, for golden-file tests of printouts.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

/// The output of poppler tool \p tool run with \p arguments; empty when it failed.
inline QString poppler(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(tool), arguments);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// pdftotext -layout text with its spacing made independent of font widths: lines trimmed,
/// each run of spaces between columns shown as two spaces, blank lines left out, and each
/// page break as a line "[page]".
inline QString normalisedLayoutText(const QString &text)
{
    static const QRegularExpression gap(QStringLiteral(" {2,}"));
    QStringList lines;
    QString t = text;
    if (t.endsWith(u'\f'))
        t.chop(1);
    for (QString l : t.split(u'\n')) {
        while (l.startsWith(u'\f')) {
            lines.append(QStringLiteral("[page]"));
            l.remove(0, 1);
        }
        l = l.trimmed();
        if (!l.isEmpty())
            lines.append(l.replace(gap, QStringLiteral("  ")));
    }
    return lines.join(u'\n') + u'\n';
}

/// The normalised layout text of the PDF file \p pdf.
inline QString pdfLayoutText(const QString &pdf)
{
    return normalisedLayoutText(poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf,
                                                                     QStringLiteral("-")}));
}
