#pragma once

// Moves records between the packed layout of a file and the typed columns of its store.

#include "filedecl.h"
#include "storage.h"

#include <QStringList>

/// The stored form of one file's layout: its table and where each field and memo goes.
class RecordCodec final
{
public:
    explicit RecordCodec(const FileDecl &decl);

    const TableLayout &layout() const { return m_layout; }
    /// Column of field \p field, or -1 for a group.
    int column(int field) const { return m_fieldColumn[field]; }
    int memoColumn(int memo) const { return m_memoColumn0 + memo; }

    void encode(const unsigned char *record, const QStringList &memos, RowWriter &out) const;
    void decode(const RowReader &in, unsigned char *record, QStringList &memos) const;

    /// The value of \p field as the store holds it.
    StoreValue value(const unsigned char *record, int field) const;
    /// Values of the first \p parts components of \p key (all when -1).
    QList<StoreValue> keyValues(const unsigned char *record, const KeyDecl &key, int parts = -1) const;
    /// Puts a stored value into \p field; numbers into text are written as their digits, text
    /// into numbers is read as a number (0 when it is not one). Returns false when the value
    /// does not fit the field.
    bool assign(unsigned char *record, int field, const StoreValue &v) const;
    /// Converts \p v to the stored type of \p field the way assign() would store it.
    StoreValue converted(int field, const StoreValue &v) const;

    /// The layout version the stored file records.
    void setVersion(int version) { m_layout.version = version; }
    /// Lets the field or memo named \p label (with or without prefix) be found in a file written
    /// with an earlier layout under \p formerName (with or without prefix); false when the file
    /// has no such field or memo.
    bool addFormerName(QStringView label, QStringView formerName);

    /// Clears a record: text to spaces, ctext and numbers to zero.
    void clear(unsigned char *record) const;

private:
    const FileDecl &m_decl;
    TableLayout m_layout;
    QList<int> m_fieldColumn;
    int m_memoColumn0 = 0;
};
