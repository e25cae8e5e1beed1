/*
 * Builds every file declaration and the relations between them once, on the first call to
 * instance(). The constructor runs the declare functions in turn and aborts if any file number
 * from 0 to FileCount-1 was left without a declaration. Only then does it declare relations,
 * because relate() reads declarations that were already added, and addAlias() copies one.
 * storageFile() maps an alias back to the file it copies. parentLinks() turns the relations into
 * the parent checks of a child file.
 */
#include "registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void badDeclaration(const char *what, const char *name)
{
    // A bad declaration stops the program at once, with what and name printed to stderr.
    std::fprintf(stderr, "registry: %s %s\n", what, name);
    std::abort();
}

} // namespace

const Registry &Registry::instance()
{
    static const Registry registry;
    return registry;
}

Registry::Registry()
{
    declareMasterFiles(*this);
    declareWorkOrderFiles(*this);
    declareInvoiceFiles(*this);
    declarePurchaseFiles(*this);
    declareSideFiles(*this);
    for (int i = 0; i < FileCount; ++i)
        if (!m_files[i])
            badDeclaration("missing declaration of file number", QByteArray::number(i).constData());
    declareRelations(*this);
}

const FileDecl &Registry::storageFile(FileId id) const
{
    const FileDecl &d = file(id);
    // Resolves a single step, to the file given by aliasOf.
    return d.isAlias ? file(d.aliasOf) : d;
}

const FileDecl *Registry::byLabel(QStringView label) const
{
    // Case-insensitive linear search where the first match wins; null when no label matches.
    for (const auto &f : m_files)
        if (f && f->label.compare(label, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

void Registry::add(FileDecl decl)
{
    const int i = int(decl.id);
    // Adding a second declaration under the same id replaces the first one.
    m_files[i] = std::make_unique<FileDecl>(std::move(decl));
}

void Registry::addAlias(FileId alias, FileId of, const QString &label, const QString &prefix)
{
    FileDecl d = file(of);
    d.id = alias;
    d.label = label;
    d.prefix = prefix;
    d.isAlias = true;
    d.aliasOf = of;
    // Keys keep their names and descriptions with the alias prefix in place of the file's.
    for (KeyDecl &k : d.keys) {
        // Checked before the name changes, so a description that equalled the old name follows the
        // new one.
        const bool describedByName = k.description == k.name;
        // Keeps the part from the colon onwards: "ABC:Number" with prefix "XY" becomes
        // "XY:Number".
        k.name = prefix + k.name.mid(k.name.indexOf(u':'));
        if (describedByName)
            k.description = k.name;
    }
    add(std::move(d));
}

void Registry::relate(FileId parent, FileId child, const char *childKey, const char *parentField,
                      const char *childField, RefMode onUpdate, RefMode onDelete, ChildLink link)
{
    const FileDecl &p = file(parent);
    const FileDecl &c = file(child);
    RelationDecl r{parent,
                   child,
                   -1,
                   p.fieldIndex(QString::fromLatin1(parentField)),
                   c.fieldIndex(QString::fromLatin1(childField)),
                   onUpdate,
                   onDelete,
                   link == ChildLink::FreeText};
    for (int k = 0; k < c.keys.size(); ++k)
        if (c.keys[k].name.compare(QLatin1StringView(childKey), Qt::CaseInsensitive) == 0)
            r.childKey = k;
    // If key names repeat, the last match is the one used.
    if (r.childKey < 0)
        badDeclaration("relation names unknown child key", childKey);
    if (r.parentField < 0)
        badDeclaration("relation names unknown parent field", parentField);
    if (r.childField < 0 || c.keys[r.childKey].components.first() != r.childField)
        badDeclaration("relation child field is not its key's first component", childField);
    m_relations.append(r);
    // Records the child under its parent; lookup() adds the reverse pairing without any relation.
    m_related[int(parent)].append(child);
}

QList<RelationDecl> Registry::parentLinks(FileId child) const
{
    const FileDecl &decl = file(child);
    int ownNumber = -1;
    if (const int k = decl.autoNumberKey(); k >= 0)
        ownNumber = decl.keys[k].components[decl.keys[k].autoNumber - 1];
    QList<RelationDecl> links;
    for (const RelationDecl &r : m_relations) {
        if (r.child != child || r.onDelete == RefMode::None || r.freeTextChild ||
            r.childField == ownNumber)
            continue;
        RelationDecl link = r;
        // Maps the parent to its storage file, so relations from aliases of one file are kept
        // once.
        link.parent = storageFile(r.parent).id;
        const bool seen = std::any_of(links.cbegin(), links.cend(), [&](const RelationDecl &l) {
            return l.parent == link.parent && l.parentField == link.parentField &&
                   l.childField == link.childField;
        });
        if (!seen)
            links.append(link);
    }
    return links;
}

void Registry::lookup(FileId child, FileId parent)
{
    m_related[int(child)].append(parent);
}
