/*
 * Reads settings text into sections of key lines and plain lines, edits them in place and writes
 * them back in the same order. parse builds the section list once; value, setValue, remove and
 * keys all find a section through indexOfSection, which matches only sections with a header,
 * ignoring case. Lines before the first header go into a headerless section that toString writes
 * without a header line and that no lookup reaches.
 */
#include "inidocument.h"

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString oneLine(const QString &s)
{
    // toString ends every line with CR LF and parse splits on line feeds, so a break left inside a
    // name or value would come back as a separate line.
    if (!s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString out = s;
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

} // namespace

IniDocument IniDocument::parse(QStringView text)
{
    IniDocument doc;
    qsizetype current = -1;
    // Splitting on '\n' alone leaves the '\r' of a CR LF line at its end; trimmed() removes it
    // together with the other white space around the line.
    for (QStringView raw : text.tokenize(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QStringView name = line.sliced(1, line.size() - 2).trimmed();
            // A section written twice continues the first one, which is where lookups go.
            current = doc.indexOfSection(name);
            if (current < 0) {
                doc.m_sections.append(Section{name.toString(), true, {}});
                current = doc.m_sections.size() - 1;
            }
            continue;
        }
        // Lines before any header share one headerless section, made at the first such line and
        // reused after it.
        if (current < 0) {
            doc.m_sections.append(Section{QString(), false, {}});
            current = doc.m_sections.size() - 1;
        }
        const qsizetype eq = line.indexOf(u'=');
        Line l;
        // eq > 0 turns a line starting with '=' into a plain line, and so does a blank name such
        // as " =x"; a plain line keeps its whole trimmed text in value.
        if (eq > 0 && !line.first(eq).trimmed().isEmpty()) {
            l.key = line.first(eq).trimmed().toString();
            l.value = line.sliced(eq + 1).trimmed().toString();
        } else {
            l.value = line.toString();
        }
        doc.m_sections[current].lines.append(std::move(l));
    }
    return doc;
}

QString IniDocument::toString() const
{
    QString out;
    for (const Section &s : m_sections) {
        if (s.hasHeader)
            out += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Line &l : s.lines) {
            if (l.key.isEmpty())
                out += l.value;
            else
                out += l.key + u'=' + l.value;
            out += QStringLiteral("\r\n");
        }
    }
    return out;
}

qsizetype IniDocument::indexOfSection(QStringView name) const
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].hasHeader && sameName(m_sections[i].name, name))
            return i;
    }
    return -1;
}

QString IniDocument::value(QStringView section, QStringView key, bool *present) const
{
    const qsizetype s = indexOfSection(section);
    if (s >= 0) {
        for (const Line &l : m_sections[s].lines) {
            // Only the first line with the key is read, so a key written twice gives its first
            // value.
            if (!l.key.isEmpty() && sameName(l.key, key)) {
                if (present)
                    *present = true;
                return l.value;
            }
        }
    }
    if (present)
        *present = false;
    return QString();
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    qsizetype s = indexOfSection(section);
    if (s < 0) {
        m_sections.append(Section{oneLine(section), true, {}});
        s = m_sections.size() - 1;
    }
    QList<Line> &lines = m_sections[s].lines;
    qsizetype lastKey = -1;
    // lastKey ends at the last key line of the section; with no keys it stays -1 and the new key
    // goes at index 0, above any plain line.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].key.isEmpty())
            continue;
        if (sameName(lines[i].key, key)) {
            lines[i].value = oneLine(value);
            return;
        }
        lastKey = i;
    }
    // After the section's last key, so that a note written below the keys stays below them.
    lines.insert(lastKey + 1, Line{oneLine(key), oneLine(value)});
}

bool IniDocument::remove(QStringView section, QStringView key)
{
    const qsizetype s = indexOfSection(section);
    if (s < 0)
        return false;
    // removeIf returns how many lines it dropped, so duplicates of the key go too and any count
    // above zero means success.
    return m_sections[s].lines.removeIf(
               [key](const Line &l) { return !l.key.isEmpty() && sameName(l.key, key); }) > 0;
}

QStringList IniDocument::sections() const
{
    QStringList names;
    for (const Section &s : m_sections) {
        if (s.hasHeader)
            names.append(s.name);
    }
    return names;
}

QStringList IniDocument::keys(QStringView section) const
{
    QStringList names;
    const qsizetype s = indexOfSection(section);
    if (s >= 0) {
        for (const Line &l : m_sections[s].lines) {
            if (!l.key.isEmpty())
                names.append(l.key);
        }
    }
    return names;
}
