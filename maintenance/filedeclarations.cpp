// The declarations of every data file to the layout-upgrade component, in their fixed order.

#include "fileupgrade.h"

#include "registry.h"

namespace {

// One file's entry: its prefix is handed to usingFileEx() and its version becomes the declared
// codec's layout version.
struct Declaration
{
    FileId id;
    const char *prefix;
    int version;
};

// declareDataFiles() walks this list in order, so FileUpgrade's declarationOrder() and
// declaredFiles() follow it exactly.
constexpr Declaration Declarations[] = {
    {FileId::Company, "COM", 18},
    {FileId::Configurations, "Con", 2},
    {FileId::CustAlias, "CUSA", 3},
    {FileId::CustExport, "EXP", 2},
    {FileId::Customer, "Cst", 3},
    {FileId::Employee, "EMP", 1},
    {FileId::InvHist, "Inv1", 6},
    {FileId::InvItem, "Itm", 19},
    {FileId::Invoice, "Inv", 11},
    {FileId::Invoice_Alias, "INVA", 11},
    {FileId::ItemHist, "Itm1", 4},
    {FileId::Payments, "PAY", 1},
    {FileId::PmtType, "Pmt", 1},
    {FileId::Product, "Prd", 3},
    {FileId::PurHead, "PUR", 10},
    {FileId::PurHeadAlias, "PURA", 10},
    {FileId::PurItems, "PIT", 15},
    {FileId::RRDEFNBAND, "RRDFB", 1},
    {FileId::RRDEFNBANDCONTROLS, "RRDBC", 1},
    {FileId::RRDEFNCALCS, "RRDFC", 1},
    {FileId::RRDEFNFIELDS, "RRDFL", 1},
    {FileId::RRDEFNFILES, "RRDFI", 1},
    {FileId::RRDEFNSECOND, "RRDFS", 1},
    {FileId::RRDEFNTOTAL, "RRDTL", 1},
    {FileId::RRDefinition, "RRDFN", 1},
    {FileId::SysPref, "SYS", 6},
    {FileId::Translations, "Trns", 0},
    {FileId::Vehicle, "VEH", 4},
    {FileId::Vendor, "VEN", 3},
    {FileId::WorkOrderHeader, "WOH", 3},
    {FileId::WorkOrderHeaderAlias, "WOHA", 3},
    {FileId::WorkOrderItem, "Wor", 2},
};

// Names the fields of a file had before, each given right after its file is declared.
struct FormerName
{
    // "PREFIX:Field" as the program names it now; its prefix picks the file that gets the former
    // name.
    const char *label;
    // The older name, which may be bare, carry the same prefix, or carry another one.
    const char *former;
};

// Each entry is given to the file whose prefix, followed by a colon, begins its label; the match
// ignores case, so "Inv:" takes "Inv:Notes" but neither "Inv1:Notes" nor "INVA:Notes".
constexpr FormerName FormerNames[] = {
    {"CUSA:NOTES", "NOTES"},
    {"CUSA:STATEMENTMSG", "STATEMENTMSG"},
    {"Cst:NOTES", "NOTES"},
    {"Cst:STATEMENTMSG", "STATEMENTMSG"},
    {"Inv1:Notes", "Notes"},
    {"Inv:Notes", "Notes"},
    {"INVA:Notes", "Notes"},
    {"RRDFN:NOTES", "NOTES"},
    {"VEH:Note", "Note"},
    {"WOH:Description", "Description"},
    {"WOHA:Description", "Description"},
    {"RRDFB:BandCondition", "RRDFB:Condition"},
    {"RRDFC:CalcCondition", "RRDFC:Condition"},
    {"RRDFL:FieldCondition", "RRDFL:Condition"},
    {"RRDFL:FieldOrder", "RRDFL:Order"},
    {"RRDFI:TreeOrder", "RRDFI:Order"},
    {"RRDFS:FromValue1", "DFS:FromValue[1]"},
    {"RRDFS:FromValue2", "DFS:FromValue[2]"},
    {"RRDFS:FromValue3", "DFS:FromValue[3]"},
    {"RRDFS:ToValue1", "DFS:ToValue[1]"},
    {"RRDFS:ToValue2", "DFS:ToValue[2]"},
    {"RRDFS:ToValue3", "DFS:ToValue[3]"},
    {"RRDFN:ReportOrder", "RRDFN:Order"},
};

// An alias file's fields may stand under its file's prefix: every field in declaration order,
// and the bare prefixes once more where a group ends.
void declareAliasNames(FileUpgrade &upgrade, const FileDecl &alias)
{
    const FileDecl &file = Registry::instance().file(alias.aliasOf);
    const QString aliasPrefix = alias.prefix + u':';
    const QString filePrefix = file.prefix + u':';
    // Counts the group's members still to come; when it reaches zero, the bare "ALIAS:" prefix is
    // mapped once to "FILE:". With a group of 3 members, the extra mapping follows the third.
    int groupLeft = 0;
    for (const FieldDecl &f : file.fields) {
        // A group field only sets the count and gets no name mapping of its own.
        if (f.kind == FieldKind::Group) {
            groupLeft = f.groupMembers;
            continue;
        }
        const QString name = QLatin1String(f.name);
        upgrade.alternateFieldName(aliasPrefix + name, filePrefix + name);
        // The groupLeft > 0 test keeps fields outside any group from counting down.
        if (groupLeft > 0 && --groupLeft == 0)
            upgrade.alternateFieldName(aliasPrefix, filePrefix);
    }
}

} // namespace

void declareDataFiles(FileUpgrade &upgrade, bool markBadFiles)
{
    // Options go first so the open observer is in place, or cleared when markBadFiles is false,
    // before any file is declared.
    upgrade.setOption(QStringLiteral("BadFile"), markBadFiles ? 1 : 0);
    upgrade.addDriver(QStringLiteral("Tps"));
    upgrade.ignoreDriver(QStringLiteral("AllFiles"), 1);
    // setOption() acts only on "BadFile"; this call changes nothing there.
    upgrade.setOption(QStringLiteral("SPCreate"), 1);
    const Registry &r = Registry::instance();
    for (const Declaration &d : Declarations) {
        const FileDecl &decl = r.file(d.id);
        // An alias's field names are given before its own usingFileEx(); former names follow after
        // it.
        if (decl.isAlias)
            declareAliasNames(upgrade, decl);
        upgrade.usingFileEx(QLatin1String(d.prefix), d.id, d.version);
        const QString prefix = QLatin1String(d.prefix) + u':';
        // Each file scans the whole former-name list, matched by its own prefix plus a colon.
        for (const FormerName &n : FormerNames)
            if (QLatin1String(n.label).startsWith(prefix, Qt::CaseInsensitive))
                upgrade.alternateFieldName(QLatin1String(n.label), QLatin1String(n.former));
    }
}
