#include "browsevendors.h"

#include "browselist.h"
#include "context.h"
#include "programicons.h"
#include "updatevendor.h"

#include <QTableView>

using namespace Qt::StringLiterals;

namespace {
constexpr int KeyVendorId = 0;   // VEN:KeyVendorId
constexpr int KeyVendorName = 1; // VEN:KeyVendorName
} // namespace

BrowseVendors::BrowseVendors(std::unique_ptr<Context> chain, const ProcedureServices &services,
                             QWidget *parent)
    : BrowseWindow(u"BrowseVendors"_s, FileId::Vendor, std::move(chain), services, parent)
{
    configure();
}

BrowseVendors::BrowseVendors(Context &caller, const ProcedureServices &services, QWidget *parent)
    : BrowseWindow(u"BrowseVendors"_s, FileId::Vendor, caller, services, parent)
{
    configure();
}

void BrowseVendors::configure()
{
    setWindowTitle(u"Browse the Vendor File"_s);
    setWindowIcon(ProgramIcons::vendor());
    procedure().setDefaultSize({659, 317});

    RecordView &v = view();
    QList<int> fields;
    for (const char16_t *name : {u"VENDORID", u"VENDORNAME", u"ADDRESS", u"CITY", u"STATE",
                                 u"ZIP", u"PHONE", u"FAX"})
        fields.append(v.addField(FileId::Vendor, QStringView(name)));

    auto column = [&](QString heading, int i, int width, QString picture) {
        ListColumn c = ListColumn::make(std::move(heading), fields[i], width, std::move(picture));
        c.indent = 2;
        return c;
    };
    list()->setColumns({
        column(u"Vendor Id"_s, 0, 44, u"S10"_s),
        column(u"Vendor Name"_s, 1, 80, u"S30"_s),
        column(u"Address"_s, 2, 80, u"S30"_s),
        column(u"CITY"_s, 3, 80, u"S20"_s),
        column(u"STATE"_s, 4, 24, u"S2"_s),
        column(u"ZIP"_s, 5, 44, u"S10"_s),
        column(u"PHONE"_s, 6, 60, u"P(###)###-####P"_s),
        column(u"FAX"_s, 7, 60, u"P(###)###-####P"_s),
    });
    list()->setWallpaper(u":/images/Light Tan BG 2.jpg"_s);

    // Typing in the list builds the search text; no entry shows it.
    for (int key : {KeyVendorId, KeyVendorName}) {
        ListSortOrder order{ListOrder::byKey(key), ListSortOrder::Locator::Incremental, nullptr,
                            false};
        order.entryShown = false;
        list()->addSortOrder(order);
    }
    addSortTab(u"By Vendor Id"_s, 1);
    addSortTab(u"By Vendor Name"_s, 2);

    list()->setButton(BrowseList::Action::Select, u"Select"_s, ProgramIcons::select());
    list()->setButton(BrowseList::Action::Insert, u"Add"_s, ProgramIcons::add());
    list()->setButton(BrowseList::Action::Change, u"Open"_s, ProgramIcons::open());
    list()->setButton(BrowseList::Action::Delete, u"Delete"_s, ProgramIcons::remove());
    list()->setButton(BrowseList::Action::Close, u"Close"_s, ProgramIcons::close());
    list()->view()->setStatusTip(u"Browsing Records"_s);

    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateVendor(ctx, s); });
}
