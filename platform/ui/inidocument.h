#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The text of a settings (INI) file held in memory: "[Section]" lines, each followed by
/// "Key=Value" lines. Sections and keys keep their file order and the case they were written
/// in; names are looked up without regard to case; new sections and keys are appended; values
/// are taken as written, with no quoting or escaping. Lines that are neither are kept as they
/// are, blank lines are dropped.
class IniDocument final
{
public:
    /// Reads \p text (lines ended by "\n" or "\r\n"); anything unreadable is kept as a plain line.
    static IniDocument parse(QStringView text);
    /// The file text, every line ended by "\r\n".
    QString toString() const;

    /// The value of \p key in \p section; empty, with \p present set to false, when missing.
    QString value(QStringView section, QStringView key, bool *present = nullptr) const;
    /// Sets \p key of \p section, appending the section or the key when new; line breaks in
    /// names and values become spaces so that the file stays readable.
    void setValue(const QString &section, const QString &key, const QString &value);
    /// Removes every \p key line of \p section; returns false when there was none.
    bool remove(QStringView section, QStringView key);

    /// The section names in file order.
    QStringList sections() const;
    /// The key names of \p section in file order.
    QStringList keys(QStringView section) const;

private:
    struct Line
    {
        QString key;   ///< empty for a plain line
        QString value; ///< the value, or the whole text of a plain line
    };
    struct Section
    {
        QString name;
        bool hasHeader = true; ///< false only for lines before the first "[Section]"
        QList<Line> lines;
    };

    qsizetype indexOfSection(QStringView name) const;

    QList<Section> m_sections;
};
