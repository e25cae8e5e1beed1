#pragma once

// The record a form edits, seen from the form component: typed field values read and written
// by a handle resolved once from the field's name, storing for a request, cancelling, and
// copies of the whole record for change detection and field recall. The data layer implements
// it over a file's record buffer; tests implement it in memory.

#include "decimal.h"
#include "procedurechain.h"
#include "shownvalue.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <variant>

/// The value of one field: nothing, a whole number (also day numbers and times), a real, an
/// exact decimal or text.
using FormValue = ShownValue;

/// How a field holds its value; a form reads and writes it in that type.
enum class FormFieldKind : quint8
{
    Integer,
    Date,
    Real,
    Decimal,
    Text,
    Memo
};

struct FormFieldInfo
{
    FormFieldKind kind = FormFieldKind::Text;
    int length = 0; ///< characters of a text or memo, digits of a decimal
    int places = 0; ///< decimal places of a decimal
};

/// How storing the record for a request went.
struct FormSaveResult
{
    bool saved = false;
    int message = 0;      ///< the numbered message already shown for a failure
    bool keepOpen = true; ///< a failure leaves the form open for another try

    static FormSaveResult ok() { return {true, 0, true}; }
    static FormSaveResult failed(int message, bool keepOpen = true)
    {
        return {false, message, keepOpen};
    }
};

class FormRecord
{
public:
    virtual ~FormRecord() = default;

    /// The handle of the field (or memo) named \p name, with or without its prefix; -1 when
    /// the record has none. Resolved once when a form is set up.
    virtual int fieldIndex(QStringView name) const = 0;
    virtual FormFieldInfo fieldInfo(int field) const = 0;

    /// The field's value as the record holds it.
    virtual FormValue value(int field) const = 0;
    /// Stores \p value, converted to the field's type; returns an empty text when stored, or
    /// the reason it was refused (too long, too many digits, out of range) with the field as
    /// it was.
    virtual QString setValue(int field, const FormValue &value) = 0;

    /// Stores the record for \p request: a new record over the reserved one for insert, an
    /// update with the referential rules for change. A failure has shown its message already.
    virtual FormSaveResult save(Request request) = 0;
    /// Gives up the record of a cancelled \p request: a cancelled insert deletes the record
    /// reserved for it.
    virtual void cancel(Request request) = 0;
    /// Stores the record over its stored version while the form stays open, with the check
    /// that no other station changed it since it was read (a record reserved for an insert
    /// stays reserved). A failure has shown its message (7 for another station's change) and
    /// leaves the record as stored now.
    virtual FormSaveResult update() { return save(Request::Change); }
    /// From now on the record reserved for an insert counts as stored: a later cancel keeps it.
    virtual void keepInserted() {}
    /// Reads the record as it is stored now (another station's change included) into the
    /// record, which from then on stands for that version; false when it cannot be read.
    virtual bool reread() { return false; }

    /// A copy of the whole record (fields and memos), to compare and to recall from.
    virtual QByteArray snapshot() const = 0;
    /// Puts a copy taken by snapshot() back into the record.
    virtual void restore(const QByteArray &snapshot) = 0;
    /// The value \p field has in a copy taken by snapshot().
    virtual FormValue valueIn(const QByteArray &snapshot, int field) const = 0;
};
