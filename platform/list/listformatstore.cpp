/*
 * Maps format names to keys in one settings section named after the list, with each layout stored
 * as ListLayout text. Names are trimmed on every load, save and remove, so " Shop " and "Shop" are
 * one format.
 */
#include "listformatstore.h"

#include "settingsfile.h"

ListFormatStore::ListFormatStore(SettingsFile &settings, QString listName)
    : m_settings(settings)
    , m_list(std::move(listName))
{
}

QString ListFormatStore::section() const
{
    return QStringLiteral("ListFormat ") + m_list;
}

QStringList ListFormatStore::names() const
{
    return m_settings.snapshot().keys(section());
}

std::optional<ListLayout> ListFormatStore::load(const QString &name) const
{
    bool present = false;
    // present tells a missing key apart from one whose stored text is empty.
    const QString text = m_settings.value(section(), name.trimmed(), &present);
    if (!present)
        return std::nullopt;
    return ListLayout::fromText(text);
}

bool ListFormatStore::isValidName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    // The name is the key of an INI line; these characters would end or break it.
    for (QChar c : n) {
        if (c == u'=' || c == u'[' || c == u']' || c == u'\n' || c == u'\r')
            return false;
    }
    return true;
}

bool ListFormatStore::save(const QString &name, const ListLayout &layout)
{
    if (!isValidName(name))
        return false;
    // Only save checks the name; load and remove pass any trimmed name through.
    return m_settings.setValue(section(), name.trimmed(), layout.toText());
}

bool ListFormatStore::remove(const QString &name)
{
    return m_settings.remove(section(), name.trimmed());
}
