// The file registry as declared: labels, prefixes, storage names, layouts, keys and aliases.

#include "registry.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Registers FileId with Qt's meta-type system so it can be a QTest data column (addColumn<FileId>)
// and be read back with QFETCH.
Q_DECLARE_METATYPE(FileId)

namespace {

// Scans the file's declared keys in order and returns the first whose name matches exactly, letter
// case included. It returns a pointer into d.keys, so the result is valid only while that FileDecl
// lives unchanged. It returns nullptr when no key matches.
const KeyDecl *findKey(const FileDecl &d, const QString &name)
{
    for (const KeyDecl &k : d.keys)
        if (k.name == name)
            return &k;
    return nullptr;
}

} // namespace

// Data-driven checks against the shared Registry::instance(). Each test slot runs once for every
// row that its matching _data slot adds.
class TestRegistry : public QObject
{
    Q_OBJECT

private:
    // Fills the column set used by both fileEntry and fieldLayout, so both tests run once per
    // declared file, with each row tagged by the file's label.
    static void addFileRows();

private Q_SLOTS:
    // Both this and fieldLayout_data take their rows from addFileRows, so a file added there is
    // checked by both tests.
    void fileEntry_data() { addFileRows(); }
    void fileEntry();
    void fieldLayout_data() { addFileRows(); }
    void fieldLayout();
    void fieldLookup_data();
    void fieldLookup();
    void numberedAndPrimaryKeys_data();
    void numberedAndPrimaryKeys();
    void aliasKeys_data();
    void aliasKeys();
    void aliasSharesItsFile_data();
    void aliasSharesItsFile();
    void storageFileName_data();
    void storageFileName();
};

void TestRegistry::addFileRows()
{
    // The column order here must match the order in which each row is streamed at the end of
    // addFileRows, because QTest checks each streamed value against its column's type.
    QTest::addColumn<FileId>("id");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("storage");
    QTest::addColumn<bool>("textStore");
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("memos");

    // Holds the table as plain C strings. The loop below turns them into QString with fromLatin1,
    // and the label also becomes the row tag. In the table, an empty storage name goes only with
    // the text store, and create is false only for Translations.
    struct Row
    {
        FileId id;
        const char *label, *prefix, *storage;
        bool textStore, create;
        int bytes, keys, memos;
    };
    // clang-format off
    const Row rows[] = {
        {FileId::Company, "Company", "COM", "COMPANY", false, true, 177, 1, 0},
        {FileId::Configurations, "Configurations", "Con", "Configurations.tps", false, true, 40, 1, 0},
        {FileId::CustAlias, "CustAlias", "CUSA", "Customer.tps", false, true, 182, 5, 2},
        {FileId::CustExport, "CustExport", "EXP", "Custexport.tps", false, true, 121, 0, 0},
        {FileId::Customer, "Customer", "Cst", "Customer.tps", false, true, 182, 5, 2},
        {FileId::Employee, "Employee", "EMP", "EMPLOYEE", false, true, 140, 2, 0},
        {FileId::InvHist, "InvHist", "Inv1", "INVHIST", false, true, 281, 6, 1},
        // The line number is 32-bit, which widens the line record by three bytes.
        {FileId::InvItem, "InvItem", "Itm", "INVITEM", false, true, 102, 4, 0},
        {FileId::Invoice, "Invoice", "Inv", "Invoice.tps", false, true, 450, 7, 1},
        {FileId::Invoice_Alias, "Invoice_Alias", "INVA", "Invoice.tps", false, true, 450, 7, 1},
        {FileId::ItemHist, "ItemHist", "Itm1", "ITEMHIST", false, true, 83, 3, 0},
        {FileId::Payments, "Payments", "PAY", "Payments.tps", false, true, 62, 3, 0},
        {FileId::PmtType, "PmtType", "Pmt", "PMTTYPE", false, true, 30, 2, 0},
        {FileId::Product, "Product", "Prd", "PRODUCT", false, true, 84, 3, 0},
        {FileId::PurHead, "PurHead", "PUR", "PurHead.tps", false, true, 410, 4, 0},
        {FileId::PurHeadAlias, "PurHeadAlias", "PURA", "PurHead.tps", false, true, 410, 4, 0},
        {FileId::PurItems, "PurItems", "PIT", "PURITEMS", false, true, 137, 3, 0},
        {FileId::RRDEFNBAND, "RRDEFNBAND", "RRDFB", "rrdefnband.tps", false, true, 276, 1, 0},
        {FileId::RRDEFNBANDCONTROLS, "RRDEFNBANDCONTROLS", "RRDBC", "rrdefnbandcontrols.tps", false, true, 1684, 3, 0},
        {FileId::RRDEFNCALCS, "RRDEFNCALCS", "RRDFC", "rrdefncalcs.tps", false, true, 1226, 1, 0},
        {FileId::RRDEFNFIELDS, "RRDEFNFIELDS", "RRDFL", "rrdefnfields.tps", false, true, 2464, 3, 0},
        {FileId::RRDEFNFILES, "RRDEFNFILES", "RRDFI", "rrdefnfiles.tps", false, true, 1558, 4, 0},
        {FileId::RRDEFNSECOND, "RRDEFNSECOND", "RRDFS", "rrdefnsecond.tps", false, true, 5300, 1, 0},
        {FileId::RRDEFNTOTAL, "RRDEFNTOTAL", "RRDTL", "rrdefntotal.tps", false, true, 204, 1, 0},
        {FileId::RRDefinition, "RRDefinition", "RRDFN", "rrdefinition.tps", false, true, 6494, 4, 1},
        {FileId::SysPref, "SysPref", "SYS", "SYSPREF", false, true, 17, 1, 0},
        {FileId::Translations, "Translations", "Trns", "Ostrevan.btl", false, false, 14848, 1, 0},
        {FileId::Vehicle, "Vehicle", "VEH", "VEHICLE", false, true, 56, 4, 1},
        {FileId::Vendor, "Vendor", "VEN", "VENDOR", false, true, 128, 2, 0},
        {FileId::WorkOrderHeader, "WorkOrderHeader", "WOH", "WorkOrderHeader.tps", false, true, 456, 5, 1},
        {FileId::WorkOrderHeaderAlias, "WorkOrderHeaderAlias", "WOHA", "WorkOrderHeader.tps", false, true, 456, 5, 1},
        {FileId::WorkOrderItem, "WorkOrderItem", "Wor", "WorkOrderItem.tps", false, true, 112, 2, 0},
        // The text store's file name is chosen at run time.
        {FileId::RRIMPORTASCII, "RRIMPORTASCII", "RRIMA", "", true, true, 4096, 0, 0},
    };
    // clang-format on
    for (const Row &r : rows)
        QTest::newRow(r.label) << r.id << QString::fromLatin1(r.label)
                               << QString::fromLatin1(r.prefix) << QString::fromLatin1(r.storage)
                               << r.textStore << r.create << r.bytes << r.keys << r.memos;
}

// Compares every declared attribute of one file with the table row. It then checks that lookup by
// label, in either letter case, returns that same declaration.
void TestRegistry::fileEntry()
{
    QFETCH(FileId, id);
    QFETCH(QString, label);
    QFETCH(QString, prefix);
    QFETCH(QString, storage);
    QFETCH(bool, textStore);
    QFETCH(bool, create);
    QFETCH(int, bytes);
    QFETCH(int, keys);
    QFETCH(int, memos);

    // Later checks compare addresses (&d), which proves that byLabel hands back the registry's own
    // FileDecl rather than another object with equal contents.
    const Registry &r = Registry::instance();
    const FileDecl &d = r.file(id);
    QCOMPARE(d.id, id);
    QCOMPARE(d.label, label);
    QCOMPARE(d.prefix, prefix);
    QCOMPARE(d.storageName, storage);
    // The textStore column chooses the expected kind: true expects StoreKind::Text, false expects
    // StoreKind::Keyed.
    QCOMPARE(d.kind, textStore ? StoreKind::Text : StoreKind::Keyed);
    QCOMPARE(d.create, create);
    QCOMPARE(d.recordBytes, bytes);
    // The declared width and the width computed from the field layout must agree. For InvItem,
    // both must be 102.
    QCOMPARE(d.layoutBytes(), bytes);
    QCOMPARE(d.keys.size(), keys);
    QCOMPARE(d.memos.size(), memos);

    // Labels are found whatever their letter case.
    QCOMPARE(r.byLabel(label.toLower()), &d);
    // For example, "invoice" and "INVOICE" must both resolve to the Invoice declaration.
    QCOMPARE(r.byLabel(label.toUpper()), &d);
}

// Walks the fields in declaration order, keeping the offset where the next plain field must start.
// Plain fields must sit back to back with a positive size, and together they must fill exactly
// recordBytes. Groups overlay their members and do not move the offset.
void TestRegistry::fieldLayout()
{
    QFETCH(FileId, id);
    const FileDecl &d = Registry::instance().file(id);
    QVERIFY(!d.fields.isEmpty());

    // The running end of the plain fields laid out so far. It starts at 0 because the first field
    // sits at the start of the record.
    int next = 0;
    for (int i = 0; i < d.fields.size(); ++i) {
        const FieldDecl &f = d.fields[i];
        // The field's full name, used as the failure message so that a failing row names the field
        // at fault.
        const QByteArray where = d.fieldName(i).toLatin1();
        if (f.kind == FieldKind::Group) {
            // A group covers exactly its members, which start where it starts.
            QVERIFY2(f.groupMembers > 0 && i + f.groupMembers < d.fields.size(), where);
            QCOMPARE(f.offset, next);
            int members = 0;
            // Members are the next groupMembers entries, and none of them may be a group itself.
            // For Invoice, ShippingGroup (index 3, offset 12, size 130) begins with Name (index 4,
            // offset 12, size 30), and its members' sizes must add up to 130.
            for (int m = 1; m <= f.groupMembers; ++m) {
                QVERIFY2(d.fields[i + m].kind != FieldKind::Group, where);
                members += d.fields[i + m].size;
            }
            QCOMPARE(f.size, members);
            // Skips ahead without advancing next. The members that follow are then checked as
            // plain fields, each advancing the offset in turn.
            continue;
        }
        QVERIFY2(f.offset == next, where);
        QVERIFY2(f.size > 0, where);
        next += f.size;
    }
    // After the last field, the layout must end exactly at the record width, with no gap or unused
    // tail.
    QCOMPARE(next, d.recordBytes);

    // Field names are looked up without regard to case, so two may not differ only in case.
    for (int i = 0; i < d.fields.size(); ++i)
        QVERIFY2(d.fieldIndex(QString::fromLatin1(d.fields[i].name)) == i,
                 d.fieldName(i).toLatin1());
}

// An index of -1 means the name must not resolve, and the offset and size in that row are then
// ignored. On an alias, only the alias's own prefix works, and the prefix is matched in any letter
// case. For example, Invoice's last field, CompanyNbr, at offset 446 with size 4, ends at 450, the
// record width.
void TestRegistry::fieldLookup_data()
{
    QTest::addColumn<FileId>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");

    QTest::newRow("group is a field")
        << FileId::Invoice << u"Inv:ShippingGroup"_s << 3 << 12 << 130;
    QTest::newRow("first group member") << FileId::Invoice << u"Inv:Name"_s << 4 << 12 << 30;
    QTest::newRow("payment group") << FileId::Invoice << u"Inv:PaymentGroup"_s << 17 << 198 << 44;
    QTest::newRow("last invoice field") << FileId::Invoice << u"Inv:CompanyNbr"_s << 38 << 446 << 4;
    QTest::newRow("alias prefix") << FileId::Invoice_Alias << u"INVA:Name"_s << 4 << 12 << 30;
    QTest::newRow("file prefix on alias") << FileId::Invoice_Alias << u"Inv:Name"_s << -1 << 0 << 0;
    QTest::newRow("other file's prefix") << FileId::Invoice << u"Cst:No"_s << -1 << 0 << 0;
    QTest::newRow("prefix in other case") << FileId::Product << u"PRD:NO"_s << 0 << 0 << 12;
    // A bare name with no prefix also resolves: "wolineid" finds field 0 of WorkOrderItem.
    QTest::newRow("without prefix") << FileId::WorkOrderItem << u"wolineid"_s << 0 << 0 << 4;
    // InvItem's ROW is 4 bytes wide at offset 20, while ItemHist's ROW is 1 byte wide, as the next
    // rows check.
    QTest::newRow("32-bit line number") << FileId::InvItem << u"ITM:ROW"_s << 1 << 20 << 4;
    QTest::newRow("after line number") << FileId::InvItem << u"ITM:DATE"_s << 11 << 96 << 4;
    QTest::newRow("history line number") << FileId::ItemHist << u"ITM1:ROW"_s << 1 << 4 << 1;
    QTest::newRow("unknown") << FileId::Customer << u"Cst:Nope"_s << -1 << 0 << 0;
}

void TestRegistry::fieldLookup()
{
    QFETCH(FileId, id);
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(int, offset);
    QFETCH(int, size);

    const FileDecl &d = Registry::instance().file(id);
    QCOMPARE(d.fieldIndex(name), index);
    // A name that does not resolve has no field to inspect, so the offset and size checks are
    // skipped.
    if (index < 0)
        return;
    QCOMPARE(d.fields[index].offset, offset);
    QCOMPARE(d.fields[index].size, size);
}

// An empty numberedKey expects autoNumberKey() to return -1, and an empty primaryKey expects
// primaryKey() to return -1. The component column is the expected autoNumber value of the numbered
// key; for example, ItemHist expects 2.
void TestRegistry::numberedAndPrimaryKeys_data()
{
    QTest::addColumn<FileId>("id");
    QTest::addColumn<QString>("numberedKey"); // empty: nothing is numbered
    QTest::addColumn<int>("component");
    QTest::addColumn<QString>("primaryKey"); // empty: no primary key

    QTest::newRow("WorkOrderHeader") << FileId::WorkOrderHeader << u"WOH:PK_WorkOrderNo"_s << 1
                                     << u"WOH:PK_WorkOrderNo"_s;
    QTest::newRow("WorkOrderHeaderAlias") << FileId::WorkOrderHeaderAlias
                                          << u"WOHA:PK_WorkOrderNo"_s << 1
                                          << u"WOHA:PK_WorkOrderNo"_s;
    QTest::newRow("WorkOrderItem") << FileId::WorkOrderItem << u"Wor:PK_WOLineID"_s << 1
                                   << u"Wor:PK_WOLineID"_s;
    QTest::newRow("Invoice") << FileId::Invoice << u"INV:NOKEY"_s << 1 << u"INV:NOKEY"_s;
    QTest::newRow("InvItem") << FileId::InvItem << u"Itm:InvItemNo"_s << 1 << u"Itm:InvItemNo"_s;
    QTest::newRow("ItemHist per invoice") << FileId::ItemHist << u"Itm1:InvRowKey"_s << 2
                                          << u"Itm1:InvRowKey"_s;
    QTest::newRow("Payments") << FileId::Payments << u"PAY:PK_PaymentID"_s << 1
                              << u"PAY:PK_PaymentID"_s;
    QTest::newRow("Customer") << FileId::Customer << u"CST:NOKEY"_s << 1 << u"CST:NOKEY"_s;
    QTest::newRow("Company") << FileId::Company << u"COM:RecIdKey"_s << 1 << u"COM:RecIdKey"_s;
    QTest::newRow("Employee without primary key")
        << FileId::Employee << u"EMP:KeyEmpId"_s << 1 << QString();
    QTest::newRow("Vendor") << FileId::Vendor << u"VEN:KeyVendorId"_s << 1
                            << u"VEN:KeyVendorId"_s;
    QTest::newRow("Vehicle without primary key")
        << FileId::Vehicle << u"VEH:KeyVehId"_s << 1 << QString();
    QTest::newRow("SysPref") << FileId::SysPref << u"SYS:Keyrecno"_s << 1 << u"SYS:Keyrecno"_s;
    QTest::newRow("PurHead") << FileId::PurHead << u"PUR:KeyOrderNO"_s << 1
                             << u"PUR:KeyOrderNO"_s;
    QTest::newRow("PurItems") << FileId::PurItems << u"PIT:KeyLineNo"_s << 1 << QString();
    QTest::newRow("RRDefinition") << FileId::RRDefinition << u"RRDFN:CODEKEY"_s << 1
                                  << u"RRDFN:CODEKEY"_s;
    // Described as numbered, but history records are never numbered.
    QTest::newRow("InvHist") << FileId::InvHist << QString() << 0 << u"INV1:NOKEY"_s;
    QTest::newRow("Product") << FileId::Product << QString() << 0 << u"PRD:NOKEY"_s;
    QTest::newRow("PmtType") << FileId::PmtType << QString() << 0 << u"Pmt:IDKey"_s;
    QTest::newRow("Configurations") << FileId::Configurations << QString() << 0
                                    << u"Con:PK_Type"_s;
}

void TestRegistry::numberedAndPrimaryKeys()
{
    QFETCH(FileId, id);
    QFETCH(QString, numberedKey);
    QFETCH(int, component);
    QFETCH(QString, primaryKey);

    const FileDecl &d = Registry::instance().file(id);
    // autoNumberKey() returns the index of a key in d.keys, or -1 when none is numbered.
    const int numbered = d.autoNumberKey();
    if (numberedKey.isEmpty()) {
        QCOMPARE(numbered, -1);
    } else {
        QVERIFY(numbered >= 0);
        const KeyDecl &k = d.keys[numbered];
        QCOMPARE(k.name, numberedKey);
        QCOMPARE(k.autoNumber, component);
        // The autoNumber value may not exceed the number of components in that key. For ItemHist's
        // InvRowKey, that means at least two components.
        QVERIFY(component <= k.components.size());
        // Only one key of a file is numbered.
        for (int i = numbered + 1; i < d.keys.size(); ++i)
            QCOMPARE(d.keys[i].autoNumber, 0);
    }

    const int primary = d.primaryKey();
    if (primaryKey.isEmpty()) {
        QCOMPARE(primary, -1);
    } else {
        QVERIFY(primary >= 0);
        QCOMPARE(d.keys[primary].name, primaryKey);
        QVERIFY(d.keys[primary].unique());
        // Only the keys after the primary one are checked here. Each of them must not also report
        // primary(), and the primary key itself must be unique.
        for (int i = primary + 1; i < d.keys.size(); ++i)
            QVERIFY(!d.keys[i].primary());
    }
}

// An alias key either keeps its base file's description text, or has a description equal to its
// own prefixed name. For example, CUSA:LastNameKey is described as "CUSA:LastNameKey".
void TestRegistry::aliasKeys_data()
{
    QTest::addColumn<FileId>("alias");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("description");

    QTest::newRow("own description kept")
        << FileId::CustAlias << u"CUSA:NOKEY"_s << u"Customer Number Key"_s;
    QTest::newRow("description naming the key")
        << FileId::CustAlias << u"CUSA:LastNameKey"_s << u"CUSA:LastNameKey"_s;
    QTest::newRow("invoice numbered key") << FileId::Invoice_Alias << u"INVA:NOKEY"_s
                                          << u"Invoice Number Key (AutoNum)"_s;
    QTest::newRow("invoice key named") << FileId::Invoice_Alias << u"INVA:KeyDate"_s
                                       << u"INVA:KeyDate"_s;
    QTest::newRow("work order key") << FileId::WorkOrderHeaderAlias << u"WOHA:FK_Emp"_s
                                    << u"WOHA:FK_Emp"_s;
    QTest::newRow("purchase key") << FileId::PurHeadAlias << u"PURA:CompanyKey"_s
                                  << u"PURA:CompanyKey"_s;
}

void TestRegistry::aliasKeys()
{
    QFETCH(FileId, alias);
    QFETCH(QString, key);
    QFETCH(QString, description);

    // findKey matches names exactly, so the key column must use the declared letter case.
    const KeyDecl *k = findKey(Registry::instance().file(alias), key);
    // Stops the test with the key's name as the message before a null pointer could be
    // dereferenced.
    QVERIFY2(k, qPrintable(key));
    QCOMPARE(k->description, description);
}

// Pairs each alias with the base file whose storage it shares.
void TestRegistry::aliasSharesItsFile_data()
{
    QTest::addColumn<FileId>("alias");
    QTest::addColumn<FileId>("of");

    QTest::newRow("CustAlias") << FileId::CustAlias << FileId::Customer;
    QTest::newRow("Invoice_Alias") << FileId::Invoice_Alias << FileId::Invoice;
    QTest::newRow("PurHeadAlias") << FileId::PurHeadAlias << FileId::PurHead;
    QTest::newRow("WorkOrderHeaderAlias") << FileId::WorkOrderHeaderAlias
                                          << FileId::WorkOrderHeader;
}

// An alias must mirror its base file's layout, memos, insert defaults and keys. Only the prefix
// may differ, and both the alias and the base must resolve to the base file's storage.
void TestRegistry::aliasSharesItsFile()
{
    QFETCH(FileId, alias);
    QFETCH(FileId, of);

    const Registry &r = Registry::instance();
    const FileDecl &a = r.file(alias);
    const FileDecl &f = r.file(of);
    QVERIFY(a.isAlias);
    QVERIFY(!f.isAlias);
    QCOMPARE(a.aliasOf, of);
    // storageFile maps an alias to its base's FileDecl and maps a base to itself. The check
    // compares addresses, so both calls must return the same object.
    QCOMPARE(&r.storageFile(alias), &f);
    QCOMPARE(&r.storageFile(of), &f);
    QCOMPARE(a.storageFileName(), f.storageFileName());

    QCOMPARE(a.fields.size(), f.fields.size());
    for (int i = 0; i < f.fields.size(); ++i) {
        QCOMPARE(QByteArray(a.fields[i].name), QByteArray(f.fields[i].name));
        QCOMPARE(a.fields[i].offset, f.fields[i].offset);
        QCOMPARE(a.fields[i].size, f.fields[i].size);
        // A field's full name is the declaring file's prefix, a colon, then the bare name. For
        // example, Invoice_Alias field 4 is "INVA:Name".
        QCOMPARE(a.fieldName(i), a.prefix + u':' + QLatin1StringView(f.fields[i].name));
    }
    QCOMPARE(a.memos.size(), f.memos.size());
    QVERIFY(a.insertDefaults == f.insertDefaults);

    QCOMPARE(a.keys.size(), f.keys.size());
    for (int i = 0; i < f.keys.size(); ++i) {
        const KeyDecl &ak = a.keys[i];
        const KeyDecl &fk = f.keys[i];
        // The alias key name is the alias prefix followed by everything from the base name's first
        // colon. For example, Invoice's "INV:NOKEY" becomes "INVA:NOKEY".
        QCOMPARE(ak.name, a.prefix + fk.name.mid(fk.name.indexOf(u':')));
        QCOMPARE(ak.components, fk.components);
        QCOMPARE(ak.flags, fk.flags);
        QCOMPARE(ak.autoNumber, fk.autoNumber);
    }
}

// A keyed store name without an extension gets ".tps" appended, so COMPANY becomes COMPANY.tps. A
// name that already has an extension, such as .btl, is kept as it is. A text store name is
// returned unchanged, even when it is empty.
void TestRegistry::storageFileName_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<bool>("textStore");
    QTest::addColumn<QString>("onDisk");

    QTest::newRow("no extension") << u"COMPANY"_s << false << u"COMPANY.tps"_s;
    QTest::newRow("keyed extension kept") << u"Customer.tps"_s << false << u"Customer.tps"_s;
    QTest::newRow("other extension kept") << u"Ostrevan.btl"_s << false << u"Ostrevan.btl"_s;
    QTest::newRow("text store unset") << QString() << true << QString();
    QTest::newRow("text store as given") << u"IMPORT"_s << true << u"IMPORT"_s;
}

void TestRegistry::storageFileName()
{
    QFETCH(QString, declared);
    QFETCH(bool, textStore);
    QFETCH(QString, onDisk);

    // Builds a bare declaration instead of taking one from the registry, so the naming rule is
    // tested apart from any declared file.
    FileDecl d;
    d.storageName = declared;
    d.kind = textStore ? StoreKind::Text : StoreKind::Keyed;
    QCOMPARE(d.storageFileName(), onDisk);
}

// Runs the tests without a GUI application object. The moc include supplies the meta-object code
// for the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
