#pragma once

#include "fuzzyquery.h"

/// The program-wide fuzzy matcher of list searches: case is ignored and matches are not bound
/// to whole words (the scoring is described at FuzzyQuery). It holds no state, so every
/// thread may use it at once.
class FuzzyMatcher final
{
public:
    /// Prepares \p query for scoring many texts; prepare once per search, not once per row.
    FuzzyQuery prepare(QStringView query) const { return FuzzyQuery(query); }
    /// The likeness of \p text to \p query, 0 to 100 (an empty query scores 100).
    int score(QStringView query, QStringView text) const { return FuzzyQuery(query).score(text); }
};
