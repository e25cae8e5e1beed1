/*
 * Builds the FileDecl of each side file and registers them all through declareSideFiles. Each
 * builder fills in the file's identity (id, label, prefix and storage name), its record size and
 * the field list, which follows the member order of the matching packed struct in sidefiles.h.
 * Where needed it also sets memos, an insert-defaults hook or store options, then passes the
 * declaration and its keys to finishDeclaration and returns it by value. The record sizes repeat
 * the sizes that sidefiles.h pins with static_assert, so a layout change touches both files. The
 * builders share no state, and declareSideFiles calls each one once per call.
 */
#include "sidefiles.h"

#include "registry.h"

namespace {

// Insert-defaults hook for CustExport. It reinterprets the raw record buffer as a CustExport, so
// the buffer must hold at least the struct's 121 packed bytes. It presets only CITY and STATE;
// every other field keeps whatever the buffer already held. The Context argument is not used.
void custExportDefaults(Context &, unsigned char *record)
{
    auto &exp = *reinterpret_cast<CustExport *>(record);
    exp.CITY = QStringLiteral("Lakeland");
    exp.STATE = QStringLiteral("FL");
}

FileDecl custExport()
{
    FileDecl d;
    d.id = FileId::CustExport;
    d.label = QStringLiteral("CustExport");
    d.prefix = QStringLiteral("EXP");
    d.storageName = QStringLiteral("Custexport.tps");
    // 121 is sizeof(CustExport): 4 bytes for the Long NO plus text widths 40+15+30+20+2+10 = 117.
    // The header's static_assert checks the same value.
    d.recordBytes = 121;
    d.fields = {
        OSTREVAN_FIELD(CustExport, NO),
        OSTREVAN_FIELD(CustExport, FULLNAME),
        OSTREVAN_FIELD(CustExport, CATAGORY),
        OSTREVAN_FIELD(CustExport, ADDRESS),
        OSTREVAN_FIELD(CustExport, CITY),
        OSTREVAN_FIELD(CustExport, STATE),
        OSTREVAN_FIELD(CustExport, ZIP),
    };
    // Hooked here so that a new CustExport record starts with the CITY and STATE values set by
    // custExportDefaults. No other builder in this file sets insertDefaults.
    d.insertDefaults = custExportDefaults;
    // No keys: records are read in the order they were stored.
    finishDeclaration(d, {});
    return d;
}

FileDecl translations()
{
    FileDecl d;
    d.id = FileId::Translations;
    d.label = QStringLiteral("Translations");
    d.prefix = QStringLiteral("Trns");
    d.storageName = QStringLiteral("Ostrevan.btl");
    // 14848 = 29 text columns of 512 bytes each: DEFLANG, SRCOFTEXT and LANG2 through LANG28.
    d.recordBytes = 14848;
    // The table ships with the program; a missing one is an open error, never an empty table.
    d.create = false;
    d.fields = {
        OSTREVAN_FIELD(Translations, DEFLANG),
        OSTREVAN_FIELD(Translations, SRCOFTEXT),
        OSTREVAN_FIELD(Translations, LANG2),
        OSTREVAN_FIELD(Translations, LANG3),
        OSTREVAN_FIELD(Translations, LANG4),
        OSTREVAN_FIELD(Translations, LANG5),
        OSTREVAN_FIELD(Translations, LANG6),
        OSTREVAN_FIELD(Translations, LANG7),
        OSTREVAN_FIELD(Translations, LANG8),
        OSTREVAN_FIELD(Translations, LANG9),
        OSTREVAN_FIELD(Translations, LANG10),
        OSTREVAN_FIELD(Translations, LANG11),
        OSTREVAN_FIELD(Translations, LANG12),
        OSTREVAN_FIELD(Translations, LANG13),
        OSTREVAN_FIELD(Translations, LANG14),
        OSTREVAN_FIELD(Translations, LANG15),
        OSTREVAN_FIELD(Translations, LANG16),
        OSTREVAN_FIELD(Translations, LANG17),
        OSTREVAN_FIELD(Translations, LANG18),
        OSTREVAN_FIELD(Translations, LANG19),
        OSTREVAN_FIELD(Translations, LANG20),
        OSTREVAN_FIELD(Translations, LANG21),
        OSTREVAN_FIELD(Translations, LANG22),
        OSTREVAN_FIELD(Translations, LANG23),
        OSTREVAN_FIELD(Translations, LANG24),
        OSTREVAN_FIELD(Translations, LANG25),
        OSTREVAN_FIELD(Translations, LANG26),
        OSTREVAN_FIELD(Translations, LANG27),
        OSTREVAN_FIELD(Translations, LANG28),
    };
    // DEFLANG is the only key and is flagged Primary | Unique, so no two rows may share a DEFLANG
    // text.
    finishDeclaration(d, {
        {"Trns:KEY_DEFLANG", nullptr, {"DEFLANG"}, Primary | Unique},
    });
    return d;
}

FileDecl rrDefinition()
{
    FileDecl d;
    d.id = FileId::RRDefinition;
    d.label = QStringLiteral("RRDefinition");
    d.prefix = QStringLiteral("RRDFN");
    d.storageName = QStringLiteral("rrdefinition.tps");
    // 6494 is the asserted sizeof(RRDefinition). The NOTES memo declared below is listed
    // separately and adds no bytes to that figure.
    d.recordBytes = 6494;
    // DATEMODIFIED and TIMEMODIFIED are plain Long members in the layout. holding() wraps their
    // entries with FieldHolds::Date and FieldHolds::Time, and they are the only fields in this
    // file tagged this way.
    d.fields = {
        OSTREVAN_FIELD(RRDefinition, DEFNCODE),
        OSTREVAN_FIELD(RRDefinition, DESCRIPTION),
        OSTREVAN_FIELD(RRDefinition, PRIMARYFILE),
        OSTREVAN_FIELD(RRDefinition, ReportOrder),
        OSTREVAN_FIELD(RRDefinition, OTHERORDER),
        OSTREVAN_FIELD(RRDefinition, FILTER),
        OSTREVAN_FIELD(RRDefinition, SENDTO),
        OSTREVAN_FIELD(RRDefinition, DESTINATION),
        holding(OSTREVAN_FIELD(RRDefinition, DATEMODIFIED), FieldHolds::Date),
        holding(OSTREVAN_FIELD(RRDefinition, TIMEMODIFIED), FieldHolds::Time),
        OSTREVAN_FIELD(RRDefinition, REPORTTYPE),
        OSTREVAN_FIELD(RRDefinition, FORMAT),
        OSTREVAN_FIELD(RRDefinition, MODULE1),
        OSTREVAN_FIELD(RRDefinition, MODULE2),
        OSTREVAN_FIELD(RRDefinition, MODULE3),
        OSTREVAN_FIELD(RRDefinition, MODULE4),
        OSTREVAN_FIELD(RRDefinition, MODULE5),
        OSTREVAN_FIELD(RRDefinition, MODULE6),
        OSTREVAN_FIELD(RRDefinition, MODULE7),
        OSTREVAN_FIELD(RRDefinition, ARCHIVE),
        OSTREVAN_FIELD(RRDefinition, LANDSCAPE),
        OSTREVAN_FIELD(RRDefinition, DETAILLEN),
        OSTREVAN_FIELD(RRDefinition, FROM1),
        OSTREVAN_FIELD(RRDefinition, FROM2),
        OSTREVAN_FIELD(RRDefinition, FROM3),
        OSTREVAN_FIELD(RRDefinition, TO1),
        OSTREVAN_FIELD(RRDefinition, TO2),
        OSTREVAN_FIELD(RRDefinition, TO3),
        OSTREVAN_FIELD(RRDefinition, FONTNAME),
        OSTREVAN_FIELD(RRDefinition, FONTSIZE),
        OSTREVAN_FIELD(RRDefinition, FONTTYPE),
        OSTREVAN_FIELD(RRDefinition, FONTCOLOR),
        OSTREVAN_FIELD(RRDefinition, LINKNUMBER),
        OSTREVAN_FIELD(RRDefinition, MODIFIED),
        OSTREVAN_FIELD(RRDefinition, FEATURELISTSTRING),
        OSTREVAN_FIELD(RRDefinition, FEATURELIST),
        OSTREVAN_FIELD(RRDefinition, CHAINTO),
        OSTREVAN_FIELD(RRDefinition, GRAPHIC),
        OSTREVAN_FIELD(RRDefinition, HEADERBAND),
        OSTREVAN_FIELD(RRDefinition, FOOTERBAND),
        OSTREVAN_FIELD(RRDefinition, PAPERNAME),
        OSTREVAN_FIELD(RRDefinition, PAPERHEIGHT),
        OSTREVAN_FIELD(RRDefinition, PAPERWIDTH),
        OSTREVAN_FIELD(RRDefinition, HASEMPLOYEE),
        OSTREVAN_FIELD(RRDefinition, HASCLASSIFICATION),
        OSTREVAN_FIELD(RRDefinition, SQLFILTER),
        OSTREVAN_FIELD(RRDefinition, EDITACCESS),
        OSTREVAN_FIELD(RRDefinition, SQLORDER),
        OSTREVAN_FIELD(RRDefinition, SERVERFILTER),
        OSTREVAN_FIELD(RRDefinition, SERVERORDER),
    };
    // One memo, NOTES, declared with 1024. Its position in d.memos matches
    // RRDefinition::Memos::NOTES, which is 0.
    d.memos = {{"NOTES", 1024}};
    // CODEKEY on DEFNCODE is the Primary | Unique key and the only one here given a fifth value
    // (1); the other keys lack Unique and allow duplicates. MODIFIEDKEY lists DATEMODIFIED before
    // TIMEMODIFIED, so it orders by date and, within one date, by time.
    finishDeclaration(d, {
        {"RRDFN:CODEKEY", nullptr, {"DEFNCODE"}, Primary | Unique, 1},
        {"RRDFN:DESCKEY", nullptr, {"DESCRIPTION"}, NoCase},
        {"RRDFN:LINKKEY", nullptr, {"LINKNUMBER"}, NoCase},
        {"RRDFN:MODIFIEDKEY", nullptr, {"DATEMODIFIED", "TIMEMODIFIED"}, NoCase},
    });
    return d;
}

FileDecl rrDefnFields()
{
    FileDecl d;
    d.id = FileId::RRDEFNFIELDS;
    d.label = QStringLiteral("RRDEFNFIELDS");
    d.prefix = QStringLiteral("RRDFL");
    d.storageName = QStringLiteral("rrdefnfields.tps");
    // 2464 = DEFNCODE 4 + NAME 100 + PICTURE 50 + CLIPPED 1 + VALUE 1024 + FIELDTYPE 1 +
    // FieldCondition 255 + ELSEVALUE 1024 + FieldOrder 1 + NOEDIT 4.
    d.recordBytes = 2464;
    d.fields = {
        OSTREVAN_FIELD(RRDEFNFIELDS, DEFNCODE),
        OSTREVAN_FIELD(RRDEFNFIELDS, NAME),
        OSTREVAN_FIELD(RRDEFNFIELDS, PICTURE),
        OSTREVAN_FIELD(RRDEFNFIELDS, CLIPPED),
        OSTREVAN_FIELD(RRDEFNFIELDS, VALUE),
        OSTREVAN_FIELD(RRDEFNFIELDS, FIELDTYPE),
        OSTREVAN_FIELD(RRDEFNFIELDS, FieldCondition),
        OSTREVAN_FIELD(RRDEFNFIELDS, ELSEVALUE),
        OSTREVAN_FIELD(RRDEFNFIELDS, FieldOrder),
        OSTREVAN_FIELD(RRDEFNFIELDS, NOEDIT),
    };
    // The unique key is the pair DEFNCODE plus NAME. One definition cannot hold two fields of the
    // same name, while different definitions may reuse a name. TYPEKEY and NAMEKEY are non-unique
    // orderings over the same rows.
    finishDeclaration(d, {
        {"RRDFL:TYPEKEY", nullptr, {"FIELDTYPE", "NAME"}, NoCase},
        {"RRDFL:RRDFLKEY", nullptr, {"DEFNCODE", "NAME"}, Primary | Unique},
        {"RRDFL:NAMEKEY", nullptr, {"NAME"}, NoCase},
    });
    return d;
}

FileDecl rrDefnFiles()
{
    FileDecl d;
    d.id = FileId::RRDEFNFILES;
    d.label = QStringLiteral("RRDEFNFILES");
    d.prefix = QStringLiteral("RRDFI");
    d.storageName = QStringLiteral("rrdefnfiles.tps");
    // 1558 leaves 8 bytes for the Real TreeOrder once the other members (1550 bytes) are counted.
    d.recordBytes = 1558;
    d.fields = {
        OSTREVAN_FIELD(RRDEFNFILES, DEFNCODE),
        OSTREVAN_FIELD(RRDEFNFILES, TreeOrder),
        OSTREVAN_FIELD(RRDEFNFILES, LEVEL),
        OSTREVAN_FIELD(RRDEFNFILES, NAME),
        OSTREVAN_FIELD(RRDEFNFILES, ITEMTYPE),
        OSTREVAN_FIELD(RRDEFNFILES, RECORDNUMBER),
        OSTREVAN_FIELD(RRDEFNFILES, PARENTFILE),
        OSTREVAN_FIELD(RRDEFNFILES, KEYNAME),
        OSTREVAN_FIELD(RRDEFNFILES, ENTRYTYPE),
    };
    // Rows are unique by RECORDNUMBER alone, not by definition. DEFNCODE plus TreeOrder is
    // non-unique, so two rows of one definition may share a tree position, and RRDFIKEY still
    // returns them grouped by definition. TypeKey and EntryTypeKey also group by DEFNCODE first.
    finishDeclaration(d, {
        {"RRDFI:RRDFIKEY", nullptr, {"DEFNCODE", "TreeOrder"}, NoCase},
        {"RRDFI:RNKEY", nullptr, {"RECORDNUMBER"}, Primary | Unique},
        {"RRDFI:TypeKey", nullptr, {"DEFNCODE", "ITEMTYPE"}, NoCase},
        {"RRDFI:EntryTypeKey", nullptr, {"DEFNCODE", "ENTRYTYPE"}, NoCase},
    });
    return d;
}

FileDecl rrDefnBand()
{
    FileDecl d;
    d.id = FileId::RRDEFNBAND;
    d.label = QStringLiteral("RRDEFNBAND");
    d.prefix = QStringLiteral("RRDFB");
    d.storageName = QStringLiteral("rrdefnband.tps");
    // 276 = four Long members (16 bytes) + the 256-byte BandCondition + COLUMNS (4).
    d.recordBytes = 276;
    d.fields = {
        OSTREVAN_FIELD(RRDEFNBAND, RECORDNUMBER),
        OSTREVAN_FIELD(RRDEFNBAND, WIDTH),
        OSTREVAN_FIELD(RRDEFNBAND, HEIGHT),
        OSTREVAN_FIELD(RRDEFNBAND, BGCOLOR),
        OSTREVAN_FIELD(RRDEFNBAND, BandCondition),
        OSTREVAN_FIELD(RRDEFNBAND, COLUMNS),
    };
    // RECORDNUMBER is the band file's only key, flagged Primary | Unique.
    finishDeclaration(d, {
        {"RRDFB:RRDFBKey", nullptr, {"RECORDNUMBER"}, Primary | Unique},
    });
    return d;
}

FileDecl rrDefnBandControls()
{
    FileDecl d;
    d.id = FileId::RRDEFNBANDCONTROLS;
    d.label = QStringLiteral("RRDEFNBANDCONTROLS");
    d.prefix = QStringLiteral("RRDBC");
    d.storageName = QStringLiteral("rrdefnbandcontrols.tps");
    // 1684 = RECORDNUMBER 4 + the group's members (1660) + BANDNUMBER 4 + BANDGUID 16.
    d.recordBytes = 1684;
    // The group count 30 equals the number of entries from XPOS through RTF, the members the
    // header brackets as PROPERTIESGROUP. BANDNUMBER and BANDGUID come after those 30 entries.
    d.fields = {
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, RECORDNUMBER),
        OSTREVAN_GROUP("PROPERTIESGROUP", 30),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, XPOS),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, YPOS),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, WIDTH),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, HEIGHT),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, TRANSPARENT),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, BGCOLOR),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FGCOLOR),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, CONTROLTYPE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FONTTYPEFACE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FONTSTYLE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FONTCHARSET),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FONTSIZE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FONTCOLOR),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, TEXTVALUE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, LINEWIDTH),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, STRETCHED),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, CENTERED),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, TILED),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, HIDE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, ZORDER),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, IMAGENAME),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, BITDEPTH),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FILETYPE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, JUSTIFY),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, PICTURE),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, CLIPPED),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FITWIDTH),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, FITHEIGHT),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, TEXTBOX),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, RTF),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, BANDNUMBER),
        OSTREVAN_FIELD(RRDEFNBANDCONTROLS, BANDGUID),
    };
    // BandZOrderKey sorts the controls by ZORDER within each BANDNUMBER, while RecordNumberKey is
    // the only unique key.
    finishDeclaration(d, {
        {"RRDBC:RecordNumberKey", nullptr, {"RECORDNUMBER"}, Primary | Unique},
        {"RRDBC:BandKey", nullptr, {"BANDNUMBER"}, NoCase},
        {"RRDBC:BandZOrderKey", nullptr, {"BANDNUMBER", "ZORDER"}, NoCase},
    });
    return d;
}

FileDecl rrDefnTotal()
{
    FileDecl d;
    d.id = FileId::RRDEFNTOTAL;
    d.label = QStringLiteral("RRDEFNTOTAL");
    d.prefix = QStringLiteral("RRDTL");
    d.storageName = QStringLiteral("rrdefntotal.tps");
    d.recordBytes = 204;
    d.fields = {
        OSTREVAN_FIELD(RRDEFNTOTAL, RECORDNUMBER),
        OSTREVAN_FIELD(RRDEFNTOTAL, FIELD),
        OSTREVAN_FIELD(RRDEFNTOTAL, TOTALNAME),
    };
    // The unique key is the pair RECORDNUMBER plus FIELD, so one record number can carry several
    // totals, one per field name.
    finishDeclaration(d, {
        {"RRDTL:RRDTLKEY", nullptr, {"RECORDNUMBER", "FIELD"}, Primary | Unique},
    });
    return d;
}

FileDecl rrDefnCalcs()
{
    FileDecl d;
    d.id = FileId::RRDEFNCALCS;
    d.label = QStringLiteral("RRDEFNCALCS");
    d.prefix = QStringLiteral("RRDFC");
    d.storageName = QStringLiteral("rrdefncalcs.tps");
    // 1226 = RECORDNUMBER 4 + CalcCondition 512 + FIELDNAME 100 + CALCULATION 255 + ELSEFIELDNAME
    // 100 + ELSECALCULATION 255.
    d.recordBytes = 1226;
    d.fields = {
        OSTREVAN_FIELD(RRDEFNCALCS, RECORDNUMBER),
        OSTREVAN_FIELD(RRDEFNCALCS, CalcCondition),
        OSTREVAN_FIELD(RRDEFNCALCS, FIELDNAME),
        OSTREVAN_FIELD(RRDEFNCALCS, CALCULATION),
        OSTREVAN_FIELD(RRDEFNCALCS, ELSEFIELDNAME),
        OSTREVAN_FIELD(RRDEFNCALCS, ELSECALCULATION),
    };
    // The unique key is RECORDNUMBER alone, so each record number has at most one calculation row.
    finishDeclaration(d, {
        {"RRDFC:RRDFCKEY", nullptr, {"RECORDNUMBER"}, Primary | Unique},
    });
    return d;
}

FileDecl rrDefnSecond()
{
    FileDecl d;
    d.id = FileId::RRDEFNSECOND;
    d.label = QStringLiteral("RRDEFNSECOND");
    d.prefix = QStringLiteral("RRDFS");
    d.storageName = QStringLiteral("rrdefnsecond.tps");
    // 5300 = 4 + FILTER 1024 + FROMVALUEGROUP 300 + FROMVALUE 300 + TOVALUEGROUP 300 + TOVALUE 300
    // + SQLFILTER 1024 + SQLORDER 512 + SERVERFILTER 1024 + SERVERORDER 512.
    d.recordBytes = 5300;
    // Each group count, 3, covers the three FromValue or ToValue entries that follow it. The
    // FROMVALUE and TOVALUE arrays are then listed as fields of their own.
    d.fields = {
        OSTREVAN_FIELD(RRDEFNSECOND, RECORDNUMBER),
        OSTREVAN_FIELD(RRDEFNSECOND, FILTER),
        OSTREVAN_GROUP("FROMVALUEGROUP", 3),
        OSTREVAN_FIELD(RRDEFNSECOND, FromValue1),
        OSTREVAN_FIELD(RRDEFNSECOND, FromValue2),
        OSTREVAN_FIELD(RRDEFNSECOND, FromValue3),
        OSTREVAN_FIELD(RRDEFNSECOND, FROMVALUE),
        OSTREVAN_GROUP("TOVALUEGROUP", 3),
        OSTREVAN_FIELD(RRDEFNSECOND, ToValue1),
        OSTREVAN_FIELD(RRDEFNSECOND, ToValue2),
        OSTREVAN_FIELD(RRDEFNSECOND, ToValue3),
        OSTREVAN_FIELD(RRDEFNSECOND, TOVALUE),
        OSTREVAN_FIELD(RRDEFNSECOND, SQLFILTER),
        OSTREVAN_FIELD(RRDEFNSECOND, SQLORDER),
        OSTREVAN_FIELD(RRDEFNSECOND, SERVERFILTER),
        OSTREVAN_FIELD(RRDEFNSECOND, SERVERORDER),
    };
    // One row per RECORDNUMBER, the only key.
    finishDeclaration(d, {
        {"RRDFS:RRDFSkey", nullptr, {"RECORDNUMBER"}, Primary | Unique},
    });
    return d;
}

FileDecl rrImportAscii()
{
    FileDecl d;
    d.id = FileId::RRIMPORTASCII;
    d.label = QStringLiteral("RRIMPORTASCII");
    d.prefix = QStringLiteral("RRIMA");
    // A text store whose file name is chosen at run time; it has no name until then.
    d.kind = StoreKind::Text;
    // 4096 is the width of the single DATA field, so one record holds up to that many bytes of
    // text.
    d.recordBytes = 4096;
    d.fields = {
        OSTREVAN_FIELD(RRIMPORTASCII, DATA),
    };
    // An empty key list, as for CustExport.
    finishDeclaration(d, {});
    return d;
}

} // namespace

// Builds and adds the eleven declarations one after another; each builder runs once per call.
void declareSideFiles(Registry &r)
{
    r.add(custExport());
    r.add(translations());
    r.add(rrDefinition());
    r.add(rrDefnFields());
    r.add(rrDefnFiles());
    r.add(rrDefnBand());
    r.add(rrDefnBandControls());
    r.add(rrDefnTotal());
    r.add(rrDefnCalcs());
    r.add(rrDefnSecond());
    r.add(rrImportAscii());
}
