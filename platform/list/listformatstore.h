#pragma once

#include "listlayout.h"

#include <QStringList>

#include <optional>

class SettingsFile;

/// The named column layouts of one list, kept in a section of a settings file ("ListFormat
/// BrowseInvoice"), one key per name. Every change is one locked step of the settings file,
/// so two stations saving at once keep each other's formats.
class ListFormatStore final
{
public:
    ListFormatStore(SettingsFile &settings, QString listName);

    const QString &listName() const { return m_list; }
    /// The saved names, in the order they were first saved.
    QStringList names() const;
    /// The layout saved under \p name; nothing when there is none.
    std::optional<ListLayout> load(const QString &name) const;
    /// Saves \p layout under \p name (blank names and names with '=', '[', ']' or line
    /// breaks are refused); returns false when refused or the file could not be written.
    bool save(const QString &name, const ListLayout &layout);
    /// Deletes the format \p name; returns false when the file could not be written.
    bool remove(const QString &name);

    /// True for a name that save() takes.
    static bool isValidName(const QString &name);

private:
    QString section() const;

    SettingsFile &m_settings;
    QString m_list;
};
