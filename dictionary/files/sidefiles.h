/*
 * Declares the packed record structs of the side files, one for each FileDecl built in
 * sidefiles.cpp. pack(1) removes padding, so each struct's size is the plain sum of its members.
 * The static_asserts at the end check those sums against the declarations' recordBytes values.
 * Each struct names its file through a static fileId, and RRDefinition also carries a Memos enum
 * whose values index its declared memos.
 */
#pragma once

// Record layouts of the side files: the account export file, the interface text translations,
// the report-definition files and the text file of report imports. No procedure reads or writes
// their records; they are declared so that they can be created, opened and maintained.

#include "filedecl.h"

#pragma pack(push, 1)

struct CustExport
{
    // Ties the struct to the FileId that custExport() declares with recordBytes 121.
    static constexpr FileId fileId = FileId::CustExport;

    Long NO;
    Text<40> FULLNAME;
    Text<15> CATAGORY;
    Text<30> ADDRESS;
    Text<20> CITY;
    Text<2> STATE;
    Text<10> ZIP;
};

struct Translations
{
    static constexpr FileId fileId = FileId::Translations;

    // DEFLANG is the only Text column and the only keyed one; the other 28 columns are CText, and
    // all 29 are 512 bytes wide.
    Text<512> DEFLANG;
    CText<512> SRCOFTEXT;
    CText<512> LANG2;
    CText<512> LANG3;
    CText<512> LANG4;
    CText<512> LANG5;
    CText<512> LANG6;
    CText<512> LANG7;
    CText<512> LANG8;
    CText<512> LANG9;
    CText<512> LANG10;
    CText<512> LANG11;
    CText<512> LANG12;
    CText<512> LANG13;
    CText<512> LANG14;
    CText<512> LANG15;
    CText<512> LANG16;
    CText<512> LANG17;
    CText<512> LANG18;
    CText<512> LANG19;
    CText<512> LANG20;
    CText<512> LANG21;
    CText<512> LANG22;
    CText<512> LANG23;
    CText<512> LANG24;
    CText<512> LANG25;
    CText<512> LANG26;
    CText<512> LANG27;
    CText<512> LANG28;
};

struct RRDefinition
{
    static constexpr FileId fileId = FileId::RRDefinition;
    // NOTES is 0, the index of the single memo that rrDefinition() lists in d.memos.
    struct Memos { enum : int { NOTES }; };

    Long DEFNCODE;
    Text<256> DESCRIPTION;
    Text<256> PRIMARYFILE;
    Text<256> ReportOrder;
    Text<100> OTHERORDER;
    Text<1024> FILTER;
    Byte SENDTO;
    Text<80> DESTINATION;
    // Stored as a plain Long. rrDefinition() tags this field and TIMEMODIFIED as date and time,
    // and MODIFIEDKEY sorts on the pair.
    Long DATEMODIFIED;
    Long TIMEMODIFIED;
    Byte REPORTTYPE;
    Byte FORMAT;
    Byte MODULE1;
    Byte MODULE2;
    Byte MODULE3;
    Byte MODULE4;
    Byte MODULE5;
    Byte MODULE6;
    Byte MODULE7;
    Byte ARCHIVE;
    Byte LANDSCAPE;
    Short DETAILLEN;
    Text<100> FROM1;
    Text<100> FROM2;
    Text<100> FROM3;
    Text<100> TO1;
    Text<100> TO2;
    Text<100> TO3;
    Text<256> FONTNAME;
    Long FONTSIZE;
    Long FONTTYPE;
    Long FONTCOLOR;
    Long LINKNUMBER;
    Byte MODIFIED;
    Text<256> FEATURELISTSTRING;
    // 255 one-byte entries stored inline. Together with the 256-byte FEATURELISTSTRING above, they
    // take 511 of the 6494 bytes.
    Array<Byte, 255> FEATURELIST;
    Long CHAINTO;
    Long GRAPHIC;
    Long HEADERBAND;
    Long FOOTERBAND;
    Long PAPERNAME;
    Long PAPERHEIGHT;
    Long PAPERWIDTH;
    Long HASEMPLOYEE;
    Long HASCLASSIFICATION;
    Text<1024> SQLFILTER;
    Long EDITACCESS;
    Text<512> SQLORDER;
    Text<1024> SERVERFILTER;
    Text<512> SERVERORDER;
};

struct RRDEFNFIELDS
{
    static constexpr FileId fileId = FileId::RRDEFNFIELDS;

    Long DEFNCODE;
    Text<100> NAME;
    Text<50> PICTURE;
    Byte CLIPPED;
    Text<1024> VALUE;
    Byte FIELDTYPE;
    Text<255> FieldCondition;
    Text<1024> ELSEVALUE;
    Byte FieldOrder;
    Long NOEDIT;
};

struct RRDEFNFILES
{
    static constexpr FileId fileId = FileId::RRDEFNFILES;

    Long DEFNCODE;
    Real TreeOrder;
    Byte LEVEL;
    Text<256> NAME;
    Byte ITEMTYPE;
    Long RECORDNUMBER;
    Text<256> PARENTFILE;
    Text<1024> KEYNAME;
    Long ENTRYTYPE;
};

struct RRDEFNBAND
{
    static constexpr FileId fileId = FileId::RRDEFNBAND;

    Long RECORDNUMBER;
    Long WIDTH;
    Long HEIGHT;
    Long BGCOLOR;
    Text<256> BandCondition;
    Long COLUMNS;
};

struct RRDEFNBANDCONTROLS
{
    static constexpr FileId fileId = FileId::RRDEFNBANDCONTROLS;

    Long RECORDNUMBER;
    // PROPERTIESGROUP
    Long XPOS;
    // XPOS and the members from here through RTF are the 30 that PROPERTIESGROUP spans in the
    // field list. The group itself adds no bytes, so its 1660 bytes come from these members alone.
    Long YPOS;
    Long WIDTH;
    Long HEIGHT;
    Long TRANSPARENT;
    Long BGCOLOR;
    Long FGCOLOR;
    Long CONTROLTYPE;
    Text<256> FONTTYPEFACE;
    Long FONTSTYLE;
    Long FONTCHARSET;
    Long FONTSIZE;
    Long FONTCOLOR;
    Text<1024> TEXTVALUE;
    Long LINEWIDTH;
    Long STRETCHED;
    Long CENTERED;
    Long TILED;
    Long HIDE;
    Long ZORDER;
    Text<256> IMAGENAME;
    Long BITDEPTH;
    Long FILETYPE;
    Long JUSTIFY;
    Text<20> PICTURE;
    Long CLIPPED;
    Long FITWIDTH;
    Long FITHEIGHT;
    Long TEXTBOX;
    Long RTF;
    // end of PROPERTIESGROUP
    Long BANDNUMBER;
    // 16 bytes of text, the last member counted in the 1684 total.
    Text<16> BANDGUID;
};

struct RRDEFNTOTAL
{
    static constexpr FileId fileId = FileId::RRDEFNTOTAL;

    Long RECORDNUMBER;
    Text<100> FIELD;
    Text<100> TOTALNAME;
};

struct RRDEFNCALCS
{
    static constexpr FileId fileId = FileId::RRDEFNCALCS;

    Long RECORDNUMBER;
    Text<512> CalcCondition;
    Text<100> FIELDNAME;
    Text<255> CALCULATION;
    Text<100> ELSEFIELDNAME;
    Text<255> ELSECALCULATION;
};

/// The value groups and the value arrays after them are separate storage: each takes bytes of
/// its own.
struct RRDEFNSECOND
{
    static constexpr FileId fileId = FileId::RRDEFNSECOND;

    Long RECORDNUMBER;
    Text<1024> FILTER;
    // FROMVALUEGROUP
    Text<100> FromValue1;
    // FromValue1 to FromValue3 and the FROMVALUE array after them occupy different bytes, so
    // writing one never changes the other; the same holds for the ToValue members and TOVALUE.
    Text<100> FromValue2;
    Text<100> FromValue3;
    // end of FROMVALUEGROUP
    Array<Text<100>, 3> FROMVALUE;
    // TOVALUEGROUP
    Text<100> ToValue1;
    Text<100> ToValue2;
    Text<100> ToValue3;
    // end of TOVALUEGROUP
    Array<Text<100>, 3> TOVALUE;
    Text<1024> SQLFILTER;
    Text<512> SQLORDER;
    Text<1024> SERVERFILTER;
    Text<512> SERVERORDER;
};

/// One line of a text file.
struct RRIMPORTASCII
{
    static constexpr FileId fileId = FileId::RRIMPORTASCII;

    // The only member, filling the whole 4096-byte record.
    Text<4096> DATA;
};

#pragma pack(pop)

// A change in a member's width breaks the build here until this value is updated. The matching
// recordBytes in sidefiles.cpp is not checked and must be changed by hand.
static_assert(sizeof(CustExport) == 121);
static_assert(sizeof(Translations) == 14848);
static_assert(sizeof(RRDefinition) == 6494);
static_assert(sizeof(RRDEFNFIELDS) == 2464);
static_assert(sizeof(RRDEFNFILES) == 1558);
static_assert(sizeof(RRDEFNBAND) == 276);
static_assert(sizeof(RRDEFNBANDCONTROLS) == 1684);
static_assert(sizeof(RRDEFNTOTAL) == 204);
static_assert(sizeof(RRDEFNCALCS) == 1226);
static_assert(sizeof(RRDEFNSECOND) == 5300);
static_assert(sizeof(RRIMPORTASCII) == 4096);
