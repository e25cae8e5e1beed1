#include "browseemployee.h"

#include "browselist.h"
#include "context.h"
#include "filemanager.h"
#include "programicons.h"
#include "updateemployee.h"

#include <QTableView>

using namespace Qt::StringLiterals;

namespace {
constexpr int KeyLastName = 1; // EMP:KEYLASTNAME
}

BrowseEmployee::BrowseEmployee(std::unique_ptr<Context> chain, const ProcedureServices &services,
                               QWidget *parent)
    : BrowseWindow(u"BrowseEmployee"_s, FileId::Employee, std::move(chain), services, parent)
{
    configure();
}

BrowseEmployee::BrowseEmployee(Context &caller, const ProcedureServices &services,
                               QWidget *parent)
    : BrowseWindow(u"BrowseEmployee"_s, FileId::Employee, caller, services, parent)
{
    configure();
}

void BrowseEmployee::configure()
{
    setWindowTitle(u"Browse the Employee File"_s);
    setWindowIcon(ProgramIcons::employee());
    procedure().setDefaultSize({523, 346});

    RecordView &v = view();
    QList<int> fields;
    for (const char16_t *name : {u"EmpId", u"FNAME", u"LNAME", u"ADDRESS", u"CITY", u"STATE", u"ZIP"})
        fields.append(v.addField(FileId::Employee, QStringView(name)));

    auto column = [&](QString heading, int i, int width, QString picture) {
        ListColumn c = ListColumn::make(std::move(heading), fields[i], width, std::move(picture));
        c.indent = 2;
        return c;
    };
    ListColumn id = column(u"Emp Id"_s, 0, 60, u"n-14"_s);
    id.headingIndent = 1;
    list()->setColumns({
        id,
        column(u"First Name"_s, 1, 80, u"S20"_s),
        column(u"Last Name"_s, 2, 80, u"S20"_s),
        column(u"Address"_s, 3, 80, u"S30"_s),
        column(u"City"_s, 4, 80, u"S20"_s),
        column(u"State"_s, 5, 24, u"S2"_s),
        column(u"Zip"_s, 6, 44, u"S10"_s),
    });
    list()->setWallpaper(u":/images/Light Tan BG.jpg"_s);
    list()->addSortOrder({ListOrder::byKey(KeyLastName), ListSortOrder::Locator::Step, nullptr,
                          false});

    list()->setButton(BrowseList::Action::Select, u"&Select"_s, ProgramIcons::select());
    list()->setButton(BrowseList::Action::Insert, u"&Insert"_s, ProgramIcons::add());
    list()->setButton(BrowseList::Action::Change, u"&Change"_s, ProgramIcons::open());
    list()->setButton(BrowseList::Action::Delete, u"&Delete"_s, ProgramIcons::remove());
    list()->setButton(BrowseList::Action::Close, u"Close"_s, ProgramIcons::close());
    list()->view()->setStatusTip(u"Browsing Records"_s);

    setForm([](Context &ctx, const ProcedureServices &s) { return new UpdateEmployee(ctx, s); });
}
