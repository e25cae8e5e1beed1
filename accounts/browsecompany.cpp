#include "browsecompany.h"

#include "browselist.h"
#include "context.h"
#include "dialogunits.h"
#include "masterfiles.h"
#include "programicons.h"
#include "updatecompany.h"

#include <QTableView>

using namespace Qt::StringLiterals;

BrowseCompany::BrowseCompany(std::unique_ptr<Context> chain, const ProcedureServices &services,
                             QWidget *parent)
    : BrowseWindow(u"BrowseCompany"_s, FileId::Company, std::move(chain), services, parent)
{
    setWindowTitle(u"Browse the Company File"_s);
    setWindowIcon(ProgramIcons::company());
    procedure().setDefaultSize({358, 81});

    RecordView &v = view();
    const int name = v.addField(FileId::Company, u"NAME");
    const int address = v.addField(FileId::Company, u"ADDRESS");
    const int city = v.addField(FileId::Company, u"CITY");
    const int state = v.addField(FileId::Company, u"STATE");
    const int zip = v.addField(FileId::Company, u"ZIP");
    const int phone = v.addField(FileId::Company, u"PHONE");
    const int phone2 = v.addField(FileId::Company, u"PHONE2");
    const int rate = v.addField(FileId::Company, u"TAXRATE1");
    v.addField(FileId::Company, u"RECID");

    auto text = [](QString heading, int field, int width, QString picture) {
        ListColumn c = ListColumn::make(std::move(heading), field, width, std::move(picture));
        c.indent = 2;
        return c;
    };
    ListColumn taxRate = ListColumn::make(u"Tax Rate 1"_s, rate, 44, u"n6.2"_s);
    taxRate.align = ListColumn::Align::Decimal;
    taxRate.headingAlign = ListColumn::Align::Center;
    list()->setColumns({
        text(u"Name"_s, name, 80, u"S35"_s),
        text(u"Address"_s, address, 80, u"s30"_s),
        text(u"City"_s, city, 80, u"s20"_s),
        text(u"State"_s, state, 24, u"s2"_s),
        text(u"zip"_s, zip, 44, u"s10"_s),
        text(u"Phone"_s, phone, 44, u"s10"_s),
        text(u"Phone 2"_s, phone2, 80, u"s20"_s),
        taxRate,
    });
    list()->addSortOrder({ListOrder::storage(), ListSortOrder::Locator::None, nullptr, false});

    list()->setButton(BrowseList::Action::Insert, u"&Insert"_s, ProgramIcons::add());
    list()->setButton(BrowseList::Action::Change, u"&Change"_s, ProgramIcons::open());
    list()->setButton(BrowseList::Action::Delete, u"&Delete"_s, ProgramIcons::remove());
    list()->setButton(BrowseList::Action::Close, u"E&xit"_s, ProgramIcons::close());
    list()->setButtonHidden(BrowseList::Action::Insert, true);
    list()->setButtonHidden(BrowseList::Action::Delete, true);
    // The record is changed through its button only: the popup menu offers no record entries.
    list()->setMenuEntryHidden(BrowseList::Action::Change, true);
    list()->view()->setStatusTip(u"Browsing Records"_s);

    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateCompany(ctx, s); });
}
