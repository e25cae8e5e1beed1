#include "browseworkorder.h"

#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "fuzzymode.h"
#include "masterfiles.h"
#include "programicons.h"
#include "sendtoinvoice.h"
#include "registry.h"
#include "updateworkorderheader.h"
#include "workorderfiles.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Keys, numbered in declaration order.
constexpr int KeyWorkOrderNo = 2; // WOH:PK_WorkOrderNo
constexpr int KeyCustomer = 1;    // WOH:FK_Customer
constexpr int KeyDate = 3;        // WOH:DK_WO_Date
constexpr int KeyCustomerNo = 0;  // CST:NOKEY
constexpr int KeyEmpId = 0;       // EMP:KeyEmpId

// Sort orders, numbered in the order they are declared.
constexpr int SortNumber = 1;
constexpr int SortCustomer = 2;
constexpr int SortDate = 3;

const QString Kind = u"BrowseWorkOrder"_s;

} // namespace

BrowseWorkOrder::BrowseWorkOrder(std::unique_ptr<Context> chain, const ProcedureServices &services,
                                 QWidget *parent)
    : BrowseWindow(Kind, FileId::WorkOrderHeader, std::move(chain), services, parent)
{
    setWindowTitle(u"Browse the Work Order file"_s);
    setWindowIcon(ProgramIcons::workOrder());
    procedure().setDefaultSize({523, 343});

    const FileDecl &header = Registry::instance().file(FileId::WorkOrderHeader);
    view().addJoin(FileId::Customer, KeyCustomerNo, {header.fieldIndex(u"CustomerID")});
    view().addJoin(FileId::Employee, KeyEmpId, {header.fieldIndex(u"EmpID")});

    constexpr auto Right = ListColumn::Align::Right;
    constexpr auto Center = ListColumn::Align::Center;
    // Numbers, dates and money sit right under centred headings; text sits left.
    auto figure = [this](const QString &heading, QStringView field, int width,
                         const QString &picture, const QString &group = {}) {
        ListColumn c = fieldColumn(heading, field, width, picture);
        c.align = Right;
        c.indent = 1;
        c.headingAlign = Center;
        c.group = group;
        return c;
    };
    auto text = [this](const QString &heading, QStringView field, int width,
                       const QString &picture, const QString &group = {}) {
        ListColumn c = fieldColumn(heading, field, width, picture);
        c.group = group;
        return c;
    };
    const QString account = u"Account"_s;
    const QString service = u"Service\\Labor"_s;
    const QString parts = u"Parts\\Materials"_s;
    const QString vehicle = u"Vehicle"_s;
    ListColumn lastName = ::fieldColumn(view(), FileId::Customer, u"Last Name"_s, u"LName", 80,
                                        u"s20"_s);
    lastName.group = account;
    list()->setColumns({
        figure(u"Work Order No"_s, u"WorkOrderNo", 55, u"n-14"_s),
        figure(u"Created Date"_s, u"WO_Date", 48, u"d2"_s),
        figure(u"Work Completed"_s, u"WorkCompletedDate", 61, u"d2B"_s),
        figure(u"Authorized"_s, u"AuthorizedDate", 48, u"d2B"_s),
        text(u"Customer Name"_s, u"Customer_Name", 102, u"s50"_s),
        text(u"Phone 1"_s, u"Phone1", 58, u"p(<<<)###-####pb"_s),
        figure(u"Acct #"_s, u"CustomerID", 45, u"n_8"_s, account),
        lastName,
        figure(u"Subtotal"_s, u"SL_Subtotal", 55, u"N$-13.2"_s, service),
        figure(u"Tax"_s, u"SL_Tax", 80, u"n$-10.2"_s, service),
        figure(u"Subtotal"_s, u"PM_Subtotal", 51, u"N$-13.2"_s, parts),
        // The parts tax, headed like the service tax beside it.
        figure(u"Tax"_s, u"PM_Tax", 80, u"n$-10.2"_s, parts),
        text(u"Tag"_s, u"Tag", 80, u"s20"_s, vehicle),
        text(u"Make"_s, u"Make", 80, u"s20"_s, vehicle),
        text(u"Model"_s, u"Model", 80, u"s20"_s, vehicle),
        text(u"VIN"_s, u"VIN", 200, u"s50"_s, vehicle),
    });
    // Carried with each row for the search, not shown.
    view().addField(FileId::Customer, u"No");
    view().addField(FileId::Employee, u"EmpId");
    list()->setWallpaper(u":/images/Light Tan BG 2.jpg"_s);
    list()->view()->setStatusTip(u"Browsing the WorkOrderHeader file"_s);

    using Locator = ListSortOrder::Locator;
    list()->addSortOrder({ListOrder::byKey(KeyWorkOrderNo), Locator::Step, nullptr, false});
    list()->addSortOrder({ListOrder::byKey(KeyCustomer), Locator::Step, nullptr, false});
    list()->addSortOrder({ListOrder::byKey(KeyDate), Locator::Step, nullptr, false});
    m_fuzzyOrder = list()->addSortOrder({ListOrder::storage(), Locator::None, nullptr, true});

    QWidget *datePage = addSortTab(u"Date"_s, SortDate);
    addSortTab(u"Work Order Number"_s, SortNumber);
    addSortTab(u"Customer"_s, SortCustomer);
    // On the "Date" tab's page, so it shows only while that tab is selected.
    m_send = new QPushButton(ProgramIcons::invoice(), u"Send to Invoice"_s, datePage);
    m_send->setObjectName(u"BUTTON1"_s);
    m_send->setAutoDefault(false);
    static_cast<QHBoxLayout *>(datePage->layout())->addWidget(m_send);
    static_cast<QHBoxLayout *>(datePage->layout())->addStretch(1);
    connect(m_send, &QPushButton::clicked, this, &BrowseWorkOrder::sendToInvoice);

    auto *fuzzy = new QGroupBox(u"Fu&zzy Search Options"_s, this);
    fuzzy->setObjectName(u"FUZZYGROUP"_s);
    auto *row = new QHBoxLayout(fuzzy);
    m_query = new QLineEdit(fuzzy);
    m_query->setObjectName(u"FUZZYQUERY"_s);
    m_query->setMaxLength(255);
    m_search = new QPushButton(u"&Search"_s, fuzzy);
    m_search->setObjectName(u"FUZZYGO"_s);
    m_clear = new QPushButton(u"&Clear"_s, fuzzy);
    m_clear->setObjectName(u"FUZZYCLEAR"_s);
    row->addWidget(m_query, 1);
    row->addWidget(m_search);
    row->addWidget(m_clear);
    auto *below = new QHBoxLayout;
    below->addWidget(fuzzy, 1);
    below->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addLayout(below);
    connect(m_search, &QPushButton::clicked, this,
            [this] { chooseOrder(int(FuzzyMode::Event::Search)); });
    connect(m_clear, &QPushButton::clicked, this,
            [this] { chooseOrder(int(FuzzyMode::Event::Clear)); });
    connect(m_query, &QLineEdit::returnPressed, m_search, &QPushButton::click);

    setOrderChooser([this] {
        QString query = m_query->text();
        return FuzzyMode::choose(Kind, FuzzyMode::Event::Refresh, query,
                                 list()->lastAppliedOrder(), m_fuzzyOrder, tabSortOrder());
    });

    list()->setButton(BrowseList::Action::Insert, u"Add"_s, u"Insert a Record"_s);
    list()->setButton(BrowseList::Action::Change, u"Open"_s, u"Change the Record"_s);
    list()->setButton(BrowseList::Action::Delete, u"Delete"_s, u"Delete the Record"_s);
    list()->setButton(BrowseList::Action::Close, QString(), u"Close Window"_s);

    setForm([](Context &ctx, const ProcedureServices &s) {
        return new UpdateWorkOrderHeader(ctx, s);
    });
}

void BrowseWorkOrder::chooseOrder(int event)
{
    QString query = m_query->text();
    const int order = FuzzyMode::choose(Kind, FuzzyMode::Event(event), query,
                                        list()->lastAppliedOrder(), m_fuzzyOrder, tabSortOrder());
    m_query->setText(query);
    // "&Search" with nothing to search for leaves the list as it is.
    if (FuzzyMode::Event(event) == FuzzyMode::Event::Search && query.trimmed().isEmpty())
        return;
    list()->setRelevanceQuery(query);
    list()->applySortOrder(order, true);
}

void BrowseWorkOrder::sendToInvoice()
{
    const ListPosition at = list()->currentPosition();
    if (at.isNull() || list()->isFormOpen())
        return;
    if (!view().load(at))
        return;
    const qint32 number = context().buffer<WorkOrderHeader>().WorkOrderNo;
    sendWorkOrderToInvoice(context(), number);
    list()->refresh();
}
