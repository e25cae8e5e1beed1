#pragma once

// Field values as text, exact both ways: what a text interface (the administrator's tool, an
// import or export) writes for a field of a record and how it reads the field back.

#include "filedecl.h"
#include "shownvalue.h"

#include <QString>
#include <QStringView>

/// The outcome of parseField(): stored, or the reason the text was refused.
struct FieldParse
{
    QString refusal; ///< empty when the value was stored, else e.g. "is not a whole number"

    bool ok() const { return refusal.isEmpty(); }
    explicit operator bool() const { return ok(); }
};

/// The text of \p field of \p record (element \p element, from 0, of an array): whole numbers
/// and day numbers as digits, decimals with exactly the field's places, reals with the fewest
/// digits that read back to the same double, text without its trailing spaces.
QString formatField(const FileDecl &decl, int field, const unsigned char *record,
                    int element = 0);

/// Stores \p text into \p field of \p record (element \p element of an array); a blank text is
/// zero or blank. Refuses, leaving the field as it was: text that is not a number of the field's
/// kind, a whole number out of the field's range, a decimal with more integer digits than the
/// field holds (extra places are rounded, halves away from zero), a text longer than the field
/// and a group.
FieldParse parseField(const FileDecl &decl, int field, QStringView text, unsigned char *record,
                      int element = 0);

/// The value of \p field of \p record as lists and printouts show it: whole numbers (also
/// day numbers), reals, exact decimals and text without its trailing spaces; nothing for a
/// group or an array.
ShownValue shownField(const FieldDecl &field, const unsigned char *record);
