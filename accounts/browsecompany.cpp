/*
 * Sets up the company list window. Its columns come from the company file, with the record id
 * carried but not shown. It has a single storage-order sort with no locator. Exit replaces Close,
 * and the only record action left is Change, which opens UpdateCompany through the form maker.
 */
#include "browsecompany.h"

#include "browselist.h"
#include "context.h"
#include "dialogunits.h"
#include "masterfiles.h"
#include "programicons.h"
#include "updatecompany.h"

using namespace Qt::StringLiterals;

BrowseCompany::BrowseCompany(std::unique_ptr<Context> chain, const ProcedureServices &services,
                             QWidget *parent)
    : BrowseWindow(u"BrowseCompany"_s, FileId::Company, std::move(chain), services, parent)
{
    setWindowTitle(u"Browse the Company File"_s);
    setWindowIcon(ProgramIcons::company());
    procedure().setDefaultSize({358, 81});

    // Built before setColumns so its alignment can be changed: decimal alignment, no indent, and a
    // centred heading.
    ListColumn taxRate = fieldColumn(u"Tax Rate 1"_s, u"TAXRATE1", 44, u"n6.2"_s);
    taxRate.align = ListColumn::Align::Decimal;
    taxRate.indent = 0;
    taxRate.headingAlign = ListColumn::Align::Center;
    list()->setColumns({
        fieldColumn(u"Name"_s, u"NAME", 80, u"S35"_s),
        fieldColumn(u"Address"_s, u"ADDRESS", 80, u"s30"_s),
        fieldColumn(u"City"_s, u"CITY", 80, u"s20"_s),
        fieldColumn(u"State"_s, u"STATE", 24, u"s2"_s),
        fieldColumn(u"zip"_s, u"ZIP", 44, u"s10"_s),
        fieldColumn(u"Phone"_s, u"PHONE", 44, u"s10"_s),
        fieldColumn(u"Phone 2"_s, u"PHONE2", 80, u"s20"_s),
        taxRate,
    });
    // Carried with each row, not shown.
    view().addField(FileId::Company, u"RECID");
    // The only sort order. It has no locator and no entry, so the user cannot position by typing.
    list()->addSortOrder({ListOrder::storage(), ListSortOrder::Locator::None, nullptr, false});

    list()->setButton(BrowseList::Action::Close, u"E&xit"_s);
    // With Insert and Delete hidden, the list can change existing company records but neither add
    // nor remove them.
    list()->setButtonHidden(BrowseList::Action::Insert, true);
    list()->setButtonHidden(BrowseList::Action::Delete, true);
    // The record is changed through its button only: the popup menu offers no record entries.
    list()->setMenuEntryHidden(BrowseList::Action::Change, true);
    list()->setMenuEntryHidden(BrowseList::Action::View, true);

    // The list calls this maker with the context it passes, so each change opens a new
    // UpdateCompany on that context.
    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateCompany(ctx, s); });
}
