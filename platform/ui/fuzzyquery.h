#pragma once

#include <QList>
#include <QString>

/// A search text prepared once (split into words and case-folded) and then scored against
/// many row texts, from 0 (no likeness) to 100 (every word found whole, in order).
///
/// Scoring, case ignored and not bound to whole words: each query word (words are separated
/// by white space) scores 1 when the text holds it as a whole word, 0.95 when a word of the
/// text starts with it, 0.8 when it occurs inside a word, and otherwise less than 0.5 by how
/// many of its characters appear in the text in order and how close together (0.3 to 0.5 when
/// all appear, at most 0.25 when some are missing). The score is 90 times the mean of the
/// word scores plus 10 when every word occurs in the text in the query's order, rounded.
/// An empty query (nothing but white space) scores 100 against every text, so that it hides
/// nothing; a non-empty query scores 0 against an empty text.
///
/// score() allocates nothing and may be called from several threads at once.
class FuzzyQuery final
{
public:
    explicit FuzzyQuery(QStringView query = {});

    /// True when the query has no words.
    bool isEmpty() const { return m_words.isEmpty(); }
    /// The likeness of \p text to the query, 0 to 100.
    int score(QStringView text) const;

private:
    QList<QString> m_words; ///< case-folded
};
