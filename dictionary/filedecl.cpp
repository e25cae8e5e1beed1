/*
 * Lookups on a file declaration, plus finishDeclaration, the step that completes a declaration
 * table. It fills in each group's offset and size from its member fields and turns each key's
 * component names into field indexes. It must run before group offsets and sizes, or keys and
 * their lookups, are relied on.
 */
#include "filedecl.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int FileDecl::layoutBytes() const
{
    int bytes = 0;
    // Groups are skipped because their bytes are those of their members; counting them would count
    // those bytes twice. An array field counts the bytes of all its elements.
    for (const FieldDecl &f : fields)
        if (f.kind != FieldKind::Group)
            bytes += f.size;
    return bytes;
}

int FileDecl::fieldIndex(QStringView name) const
{
    // "Cst:LName" matches only when the part before the colon equals prefix, ignoring case; a
    // wrong prefix gives -1 without searching the names. The search goes in order, so the first of
    // two equal names wins.
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 0) {
        if (name.left(colon).compare(prefix, Qt::CaseInsensitive) != 0)
            return -1;
        name = name.mid(colon + 1);
    }
    for (int i = 0; i < fields.size(); ++i)
        if (name.compare(QLatin1StringView(fields[i].name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString FileDecl::fieldName(int i) const
{
    return prefix + u':' + QLatin1StringView(fields[i].name);
}

int FileDecl::primaryKey() const
{
    // The first key flagged Primary; -1 when there is none.
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].primary())
            return i;
    return -1;
}

int FileDecl::autoNumberKey() const
{
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].autoNumber > 0)
            return i;
    return -1;
}

QString FileDecl::storageFileName() const
{
    if (kind == StoreKind::Text || storageName.isEmpty())
        return storageName;
    // "Customer" becomes "Customer.tps" and "data.dat" is kept as it is; text stores and empty
    // names are never changed.
    return QFileInfo(storageName).suffix().isEmpty() ? storageName + QStringLiteral(".tps")
                                                     : storageName;
}

void finishDeclaration(FileDecl &decl, std::initializer_list<KeyEntry> keys)
{
    // A group takes the offset of its first member and the bytes of all its members.
    for (int i = 0; i < decl.fields.size(); ++i) {
        // A group's members are the groupMembers fields that directly follow it, so a group must
        // never be the last field.
        FieldDecl &g = decl.fields[i];
        if (g.kind != FieldKind::Group)
            continue;
        g.offset = decl.fields[i + 1].offset;
        g.size = 0;
        for (int m = 1; m <= g.groupMembers; ++m)
            g.size += decl.fields[i + m].size;
    }
    for (const KeyEntry &given : keys) {
        KeyDecl key;
        key.name = QString::fromLatin1(given.name);
        // A key given without a description shows its name.
        key.description = given.description ? QString::fromLatin1(given.description) : key.name;
        key.flags = given.flags;
        key.autoNumber = given.autoNumber;
        for (const char *c : given.components) {
            // Components go through fieldIndex, so they may be written with or without the file's
            // prefix and in any case.
            const int idx = decl.fieldIndex(QString::fromLatin1(c));
            if (idx < 0) {
                std::fprintf(stderr, "declaration of %s: key %s names unknown field %s\n",
                             qPrintable(decl.label), given.name, c);
                // An unknown component means the table itself is wrong, so building the registry
                // stops here instead of keeping a key with a missing field.
                std::abort();
            }
            key.components.append(idx);
        }
        decl.keys.append(key);
    }
}
