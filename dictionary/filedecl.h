#pragma once

// Declarations of the data files: labels, storage names, layouts, keys, memos, insert defaults.

#include "fieldtypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <type_traits>

class Context;

/// Every declared file, in the order of the registry.
enum class FileId : int
{
    Company,
    Configurations,
    CustAlias,
    CustExport,
    Customer,
    Employee,
    InvHist,
    InvItem,
    Invoice,
    Invoice_Alias,
    ItemHist,
    Payments,
    PmtType,
    Product,
    PurHead,
    PurHeadAlias,
    PurItems,
    RRDEFNBAND,
    RRDEFNBANDCONTROLS,
    RRDEFNCALCS,
    RRDEFNFIELDS,
    RRDEFNFILES,
    RRDEFNSECOND,
    RRDEFNTOTAL,
    RRDefinition,
    SysPref,
    Translations,
    Vehicle,
    Vendor,
    WorkOrderHeader,
    WorkOrderHeaderAlias,
    WorkOrderItem,
    RRIMPORTASCII,
};
constexpr int FileCount = int(FileId::RRIMPORTASCII) + 1;

enum class FieldKind : quint8
{
    Byte,
    Short,
    Long,
    Real,
    Date,
    Dec,
    Text,
    CText,
    Group
};

/// What a field's value stands for where its kind alone does not say: a date field holds a day
/// number, and so may a long field or a text field (its digits); a long field may hold a time
/// of day (hundredths of a second since midnight plus one; 0 is no time).
enum class FieldHolds : quint8
{
    Value,
    Date,
    Time
};

/// One field of a layout. Arrays have count > 1 and elementSize bytes per element.
struct FieldDecl
{
    const char *name = nullptr; ///< without prefix, as in `Cst:LName` -> "LName"
    FieldKind kind = FieldKind::Long;
    int offset = 0;
    int size = 0;         ///< bytes in all
    int length = 0;       ///< text(n), ctext(n): n; dec: digits
    int places = 0;       ///< dec only
    int count = 1;        ///< array elements
    int groupMembers = 0; ///< group only: how many following fields are its members
    FieldHolds holds = FieldHolds::Value;
    /// dec only: the smallest and largest value the field's rules allow, as decimal text,
    /// when they are narrower than its digits (nullptr: any value its digits hold).
    const char *minimum = nullptr;
    const char *maximum = nullptr;
};

enum class StoreKind : quint8
{
    Keyed,
    Text
};

/// Key attributes.
enum KeyFlag : quint8
{
    Unique = 1,
    NoCase = 2,
    Primary = 4,
};

struct KeyDecl
{
    QString name;          ///< full name, e.g. "CST:NOKEY"
    QString description;   ///< shown by message 15
    QList<int> components; ///< field indexes into FileDecl::fields
    quint8 flags = 0;
    int autoNumber = 0; ///< 1-based component numbered on prime; 0 when not numbered

    bool unique() const { return flags & Unique; }
    bool noCase() const { return flags & NoCase; }
    bool primary() const { return flags & Primary; }
};

struct MemoDecl
{
    const char *name;
    int maxLength;
};

using InsertDefaults = void (*)(Context &ctx, unsigned char *record);

/// A data file (or alias) as declared.
struct FileDecl
{
    FileId id = FileId::Company;
    QString label;
    QString prefix;
    QString storageName; ///< as declared; see storageFileName() for the name on disk
    StoreKind kind = StoreKind::Keyed;
    bool create = true;
    int recordBytes = 0; ///< the registry's declared size, checked against the layout
    QList<FieldDecl> fields;
    QList<KeyDecl> keys;
    QList<MemoDecl> memos;
    InsertDefaults insertDefaults = nullptr;
    FileId aliasOf = FileId::Company; ///< meaningful only when isAlias
    bool isAlias = false;

    int layoutBytes() const;
    /// Index of the field named \p name (case-insensitive, with or without prefix); -1 if none.
    int fieldIndex(QStringView name) const;
    /// "Cst:LName" for field \p i.
    QString fieldName(int i) const;
    int primaryKey() const;
    int autoNumberKey() const;
    /// The store file name in the working folder: names without an extension get ".tps".
    QString storageFileName() const;
};

/// Builds the FieldDecl of member \p M of record \p R (used by the declaration tables).
template <typename T> struct FieldTraits;
template <> struct FieldTraits<Byte>
{
    static constexpr FieldKind kind = FieldKind::Byte;
    static constexpr int length = 0, places = 0;
};
template <> struct FieldTraits<Short>
{
    static constexpr FieldKind kind = FieldKind::Short;
    static constexpr int length = 0, places = 0;
};
template <> struct FieldTraits<Long>
{
    static constexpr FieldKind kind = FieldKind::Long;
    static constexpr int length = 0, places = 0;
};
template <> struct FieldTraits<Real>
{
    static constexpr FieldKind kind = FieldKind::Real;
    static constexpr int length = 0, places = 0;
};
template <> struct FieldTraits<Date>
{
    static constexpr FieldKind kind = FieldKind::Date;
    static constexpr int length = 0, places = 0;
};
template <int N> struct FieldTraits<Text<N>>
{
    static constexpr FieldKind kind = FieldKind::Text;
    static constexpr int length = N, places = 0;
};
template <int N> struct FieldTraits<CText<N>>
{
    static constexpr FieldKind kind = FieldKind::CText;
    static constexpr int length = N, places = 0;
};
template <int D, int P> struct FieldTraits<Dec<D, P>>
{
    static constexpr FieldKind kind = FieldKind::Dec;
    static constexpr int length = D, places = P;
};

template <typename T> struct ArrayTraits
{
    using Element = T;
    static constexpr int count = 1;
};
template <typename T, std::size_t N> struct ArrayTraits<std::array<T, N>>
{
    using Element = T;
    static constexpr int count = int(N);
};

template <typename T> FieldDecl makeField(const char *name, int offset)
{
    using E = typename ArrayTraits<T>::Element;
    using Tr = FieldTraits<E>;
    return FieldDecl{name,
                     Tr::kind,
                     offset,
                     int(sizeof(T)),
                     Tr::length,
                     Tr::places,
                     ArrayTraits<T>::count,
                     0,
                     Tr::kind == FieldKind::Date ? FieldHolds::Date : FieldHolds::Value};
}

/// A field of a record struct: OSTREVAN_FIELD(Customer, LName).
#define OSTREVAN_FIELD(R, M) makeField<std::remove_cvref_t<decltype(R::M)>>(#M, int(offsetof(R, M)))
/// A group whose \p n members follow it: OSTREVAN_GROUP("ShippingGroup", 5).
#define OSTREVAN_GROUP(NAME, N)                                                                    \
    FieldDecl                                                                                      \
    {                                                                                              \
        NAME, FieldKind::Group, -1, 0, 0, 0, 1, N, FieldHolds::Value                               \
    }

/// \p field marked as holding a date or a time: holding(OSTREVAN_FIELD(Invoice, Date), ...).
constexpr FieldDecl holding(FieldDecl field, FieldHolds holds)
{
    field.holds = holds;
    return field;
}

/// \p field limited to the values from \p minimum to \p maximum (decimal text):
/// within(OSTREVAN_FIELD(Company, TAXRATE1), "0", "1").
constexpr FieldDecl within(FieldDecl field, const char *minimum, const char *maximum)
{
    field.minimum = minimum;
    field.maximum = maximum;
    return field;
}

/// Key attributes and the auto-numbered component, as given to the declaration tables.
struct KeyEntry
{
    const char *name;
    const char *description; ///< nullptr: the key's name
    std::initializer_list<const char *> components;
    quint8 flags;
    int autoNumber = 0;
};

/// Resolves group offsets and key component names of a declaration; used when the registry is
/// built. Aborts with a message naming the file when a declaration names an unknown field.
void finishDeclaration(FileDecl &decl, std::initializer_list<KeyEntry> keys);
