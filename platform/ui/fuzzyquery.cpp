#include "fuzzyquery.h"

namespace {

inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

inline bool isWordChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return QChar::isLetterOrNumber(char32_t(c));
}

// Whether the folded \p word occurs in \p text at \p at.
inline bool matchesAt(QStringView text, qsizetype at, QStringView word)
{
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (fold(text[at + k].unicode()) != word[k].unicode())
            return false;
    }
    return true;
}

// First occurrence of \p word in \p text at or after \p from; -1 when there is none.
qsizetype find(QStringView text, QStringView word, qsizetype from)
{
    const char16_t first = word[0].unicode();
    for (qsizetype i = from; i + word.size() <= text.size(); ++i) {
        if (fold(text[i].unicode()) == first && matchesAt(text, i, word))
            return i;
    }
    return -1;
}

constexpr double wholeWord = 1.0;
constexpr double wordStart = 0.95;
constexpr double insideWord = 0.8;

// The best substring score of \p word in \p text; 0 when it is not a substring.
double substringScore(QStringView text, QStringView word)
{
    double best = 0;
    for (qsizetype i = find(text, word, 0); i >= 0; i = find(text, word, i + 1)) {
        const qsizetype end = i + word.size();
        const bool starts = i == 0 || !isWordChar(text[i - 1].unicode());
        const bool ends = end == text.size() || !isWordChar(text[end].unicode());
        const double s = starts ? (ends ? wholeWord : wordStart) : insideWord;
        if (s > best)
            best = s;
        if (best == wholeWord)
            break;
    }
    return best;
}

// How many of \p word's characters appear in \p text in order, and how tightly, for a word
// that is not a substring: characters not found are skipped and the search goes on with the
// next one.
double subsequenceScore(QStringView text, QStringView word)
{
    qsizetype t = 0, matched = 0, first = -1, last = -1;
    for (QChar q : word) {
        qsizetype i = t;
        while (i < text.size() && fold(text[i].unicode()) != q.unicode())
            ++i;
        if (i == text.size())
            continue;
        ++matched;
        if (first < 0)
            first = i;
        last = i;
        t = i + 1;
    }
    if (matched == word.size())
        return 0.3 + 0.2 * double(word.size()) / double(last - first + 1);
    return 0.25 * double(matched) / double(word.size());
}

} // namespace

FuzzyQuery::FuzzyQuery(QStringView query)
{
    QString word;
    for (QChar c : query) {
        if (!c.isSpace()) {
            word.append(QChar(fold(c.unicode())));
        } else if (!word.isEmpty()) {
            m_words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        m_words.append(word);
}

int FuzzyQuery::score(QStringView text) const
{
    if (m_words.isEmpty())
        return 100;
    if (text.isEmpty())
        return 0;
    double sum = 0;
    bool allFound = true;
    for (const QString &w : m_words) {
        const double s = substringScore(text, w);
        if (s > 0) {
            sum += s;
        } else {
            allFound = false;
            sum += subsequenceScore(text, w);
        }
    }
    bool inOrder = allFound;
    for (qsizetype i = 0, from = 0; inOrder && i < m_words.size(); ++i) {
        const qsizetype at = find(text, m_words[i], from);
        inOrder = at >= 0;
        from = at + m_words[i].size();
    }
    const double result = 90.0 * sum / double(m_words.size()) + (inOrder ? 10.0 : 0.0);
    return qBound(0, int(result + 0.5), 100);
}
