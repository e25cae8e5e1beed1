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
/// as digits, decimals with exactly the field's places, reals with the fewest digits that read
/// back to the same double, text without its trailing spaces. A field that holds a date gives
/// it as YYYY-MM-DD and one that holds a time as HH:MM:SS (with .cc when it has hundredths);
/// no date or time is blank, and a value outside the years 1 to 9999 or outside a day keeps
/// its digits.
QString formatField(const FileDecl &decl, int field, const unsigned char *record, int element = 0);

/// The largest magnitude a real field takes: the amounts and rates kept in reals are shown by
/// money pictures of at most twelve characters (n$-12.2, "-$999,999.99"), and a larger value
/// would print as a row of #.
constexpr double RealLimit = 999999.99;

/// Stores \p text into \p field of \p record (element \p element of an array); a blank text is
/// zero or blank. A field that holds a date or a time reads the forms formatField() writes as
/// well as the plain number (a day number, a time value). Refuses, leaving the field as it
/// was: a date or time in that form that is none of the calendar or the day, text that is not
/// a number of the field's kind, a whole number out of the field's range, a decimal with more
/// integer digits or more decimal places than the field keeps (nothing is rounded), a real
/// that is not finite or beyond RealLimit, a text longer than the field or holding a control
/// character (a line break, an escape, a zero), and a group.
FieldParse parseField(const FileDecl &decl, int field, QStringView text, unsigned char *record,
                      int element = 0);

/// True for the characters of the C0 and C1 control sets and DEL. A one-line text holds none
/// of them: a line break or an escape sequence would break lists, printouts and exports.
bool isControlCharacter(QChar c);

/// Checks \p text for \p memo: refused when longer than the memo or holding a control
/// character other than a line break or a tab.
FieldParse checkMemo(const MemoDecl &memo, QStringView text);

/// The value of \p field of \p record as lists and printouts show it: whole numbers (also
/// day numbers), reals, exact decimals and text without its trailing spaces; nothing for a
/// group or an array.
ShownValue shownField(const FieldDecl &field, const unsigned char *record);
