#pragma once

// A file's record buffer in one context as the record a form edits.

#include "filedecl.h"
#include "formrecord.h"

class Context;
class FileManager;
class RelationManager;

/// Binds a form to the record buffer of file \p id in \p ctx: field values typed by their
/// declaration, saving through the file manager (insert) or the relation manager (change),
/// and deleting the reserved record of a cancelled insert with the delete rules.
class RecordBinding final : public FormRecord
{
public:
    RecordBinding(Context &ctx, FileId id);

    /// Handles below the file's field count are fields, from it on memos.
    int fieldIndex(QStringView name) const override;
    FormFieldInfo fieldInfo(int field) const override;
    FormValue value(int field) const override;
    QString setValue(int field, const FormValue &value) override;
    FormSaveResult save(Request request) override;
    void cancel(Request request) override;
    /// An update with the referential rules, also of the record reserved for an insert.
    FormSaveResult update() override;
    void keepInserted() override;
    bool reread() override;
    QByteArray snapshot() const override;
    void restore(const QByteArray &snapshot) override;
    FormValue valueIn(const QByteArray &snapshot, int field) const override;

private:
    FormValue read(const unsigned char *record, const QStringList &memos, int field) const;

    FileManager &m_file;
    RelationManager &m_relations;
    const FileDecl &m_decl;
};
