#pragma once

#include "filedecl.h"

#include <array>
#include <memory>

enum class RefMode : quint8
{
    None,
    Restrict,
    Cascade
};

/// A parent-to-child relation with its referential rules.
struct RelationDecl
{
    FileId parent;
    FileId child;
    int childKey;    ///< index into the child's keys
    int parentField; ///< index into the parent's fields
    int childField;  ///< index into the child's fields (the child key's first component)
    RefMode onUpdate;
    RefMode onDelete;
    /// The child's link field is typed freely; the parent only offers values to pick from, so
    /// a child may hold a value that no parent record has.
    bool freeTextChild = false;
};

/// Marks a relation whose child link field is free text (see RelationDecl::freeTextChild).
enum class ChildLink : quint8
{
    Reference,
    FreeText
};

/// All declared files and relations, built once and never changed afterwards.
class Registry final
{
public:
    /// The program's registry.
    static const Registry &instance();

    const FileDecl &file(FileId id) const { return *m_files[int(id)]; }
    /// The file that holds the stored records of \p id (itself unless \p id is an alias).
    const FileDecl &storageFile(FileId id) const;
    /// Looks up a label (case-insensitive); nullptr when no file has it.
    const FileDecl *byLabel(QStringView label) const;
    const QList<RelationDecl> &relations() const { return m_relations; }
    /// The relations through which every record of \p child must name a stored parent record:
    /// those whose delete rule restricts or cascades (the program never leaves such a child
    /// without its parent), leaving out a link field that is the child's own record number or
    /// free text. The parent of each is the file that stores it, and each link comes once.
    /// Checking and importing both judge a record's parents by these.
    QList<RelationDecl> parentLinks(FileId child) const;
    /// Files that \p id is opened together with: children of its relations, then the parents of
    /// its lookup (reverse) entries, in table order.
    const QList<FileId> &relatedFiles(FileId id) const { return m_related[int(id)]; }

    // Used by the declaration functions while the registry is built.
    void add(FileDecl decl);
    void addAlias(FileId alias, FileId of, const QString &label, const QString &prefix);
    void relate(FileId parent, FileId child, const char *childKey, const char *parentField,
                const char *childField, RefMode onUpdate, RefMode onDelete,
                ChildLink link = ChildLink::Reference);
    void lookup(FileId child, FileId parent);

private:
    Registry();
    std::array<std::unique_ptr<FileDecl>, FileCount> m_files;
    QList<RelationDecl> m_relations;
    std::array<QList<FileId>, FileCount> m_related;
};

void declareMasterFiles(Registry &r);
void declareWorkOrderFiles(Registry &r);
void declareInvoiceFiles(Registry &r);
void declarePurchaseFiles(Registry &r);
void declareSideFiles(Registry &r);
void declareRelations(Registry &r);
