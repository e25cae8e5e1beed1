/*
 * Presents a list over one primary file: a BrowseList on a view of that file, with optional sort
 * tabs above it and a fuzzy relevance search below it, opening the record form that the list asks
 * for. The window either owns a chained Context or works in its caller's context. open() opens the
 * file with its relations before any rows are read, and the close path (closeEvent or the
 * destructor) gives those opens back once, tracked by m_filesOpen. The list's finished signal goes
 * through answered(), which stores the response in the context, closes the window and emits
 * finished once.
 */
#include "browsewindow.h"

#include "abandonedrecords.h"
#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "fuzzymode.h"
#include "listformatstore.h"
#include "picture.h"
#include "picturevalidator.h"
#include "recordformwindow.h"
#include "relationmanager.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// The window owns the chain, so its context lives as long as the window does.
BrowseWindow::BrowseWindow(const QString &procedure, FileId primary, std::unique_ptr<Context> chain,
                           const ProcedureServices &services, QWidget *parent)
    : BrowseWindow(procedure, primary, std::move(chain), nullptr, services, parent)
{
}

// The window works in the caller's context, which must outlive it.
BrowseWindow::BrowseWindow(const QString &procedure, FileId primary, Context &caller,
                           const ProcedureServices &services, QWidget *parent)
    : BrowseWindow(procedure, primary, nullptr, &caller, services, parent)
{
}

// The two public constructors set exactly one of owned and caller, and m_ctx binds to whichever is
// set.
BrowseWindow::BrowseWindow(const QString &procedure, FileId primary, std::unique_ptr<Context> owned,
                           Context *caller, const ProcedureServices &services, QWidget *parent)
    : QWidget(parent)
    , m_ownedContext(std::move(owned))
    , m_ctx(caller ? *caller : *m_ownedContext)
    , m_primary(primary)
    , m_services(services)
    , m_procedure(procedure, m_ctx, *services.settings, *services.errors)
    , m_view(m_ctx, primary)
{
    Context &ctx = m_ctx;
    setObjectName(procedure);
    m_list = new BrowseList(m_view, ctx.messages(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // Form requests from the list go to callForm, which answers Cancelled when no form maker is
    // set.
    m_list->setFormCall([this](Request request, std::function<void(Response)> done) {
        callForm(request, std::move(done));
    });
    connect(m_list, &BrowseList::finished, this, &BrowseWindow::answered);
    // Column formats are kept under the procedure's name, but only when a format service is given.
    if (services.listFormats) {
        m_formats = std::make_unique<ListFormatStore>(*services.listFormats, procedure);
        m_list->setFormatStore(m_formats.get());
    }
}

BrowseWindow::~BrowseWindow()
{
    // The list reads through the view and keeps its formats here: it goes before they do.
    delete m_list;
    m_list = nullptr;
    // A window deleted with its frame still gives back its opens before its chain goes.
    if (m_filesOpen)
        m_ctx.relations(m_primary).close();
    m_procedure.closing();
}

bool BrowseWindow::open()
{
    m_procedure.opened(this, true);
    m_list->setSelectMode(m_procedure.request() == Request::Select);
    // On failure the window closes with m_filesOpen still false, so the relations are not closed
    // again later.
    if (!m_ctx.relations(m_primary).open()) {
        close();
        return false;
    }
    m_filesOpen = true;
    // Documents left half made by a station that ended are settled before the list shows them.
    if (abandonedrecords::tracked(m_primary))
        abandonedrecords::settle(m_ctx, m_primary);
    fitTabs();
    // With sort orders the chosen order is applied to read the rows; otherwise a plain refresh
    // reads them.
    if (m_list->sortOrderCount() > 0)
        m_list->applySortOrder(chosenOrder(), true);
    else
        m_list->refresh();
    // A picker opens on its caller's record: the one in the file's buffer, or the first
    // after its values.
    if (m_list->selectMode()) {
        if (const ListPosition at = m_view.bufferPosition(); !at.isNull())
            m_list->highlight(at);
    }
    m_list->view()->setFocus();
    return true;
}

// Column indexes are turned into field indexes once, here. Example: kind "Invoice", number "1042"
// and name "Smith" give "Invoice 1042 for Smith"; an empty name gives "Invoice 1042".
void BrowseWindow::nameRecords(const QString &kind, int numberColumn, int nameColumn)
{
    const QList<ListColumn> &columns = m_list->model()->columns();
    const int number = columns[numberColumn].field;
    const int name = columns[nameColumn].field;
    m_list->setRecordName([kind, number, name](const std::vector<ListValue> &row) {
        const QString no = plainText(row[size_t(number)]).trimmed();
        const QString who = plainText(row[size_t(name)]).trimmed();
        return who.isEmpty() ? QStringLiteral("%1 %2").arg(kind, no)
                             : QStringLiteral("%1 %2 for %3").arg(kind, no, who);
    });
}

QWidget *BrowseWindow::addSortTab(const QString &title, int order)
{
    // The tab widget is made on the first call and placed above the list, at layout index 0.
    if (!m_tabs) {
        m_tabs = new QTabWidget(this);
        m_tabs->setObjectName(QStringLiteral("CURRENTTAB"));
        m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        static_cast<QBoxLayout *>(layout())->insertWidget(0, m_tabs);
        connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
            // Before open() the rows are not read yet; open() applies the tab's order.
            if (m_filesOpen)
                m_list->applySortOrder(chosenOrder());
        });
    }
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    // m_tabOrders holds each tab's sort order at that tab's index.
    m_tabOrders.append(order);
    m_tabs->addTab(page, title);
    return page;
}

void BrowseWindow::fitTabs()
{
    if (!m_tabs)
        return;
    // Any tab page holding a child widget keeps the pages shown.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (!m_tabs->widget(i)->findChildren<QWidget *>().isEmpty())
            return;
    // Tabs whose pages hold nothing show as a row of tabs alone, without an empty page.
    m_tabs->setDocumentMode(true);
    m_tabs->setMaximumHeight(m_tabs->tabBar()->sizeHint().height());
}

ListColumn BrowseWindow::fieldColumn(const QString &heading, QStringView field, int width,
                                     const QString &picture)
{
    return ::fieldColumn(m_view, m_primary, heading, field, width, picture);
}

QLineEdit *BrowseWindow::addTabEntry(QWidget *page, const QString &prompt, const QString &name,
                                     const QString &picture)
{
    auto *entry = new QLineEdit(page);
    entry->setObjectName(name);
    // A picture that does not parse leaves the entry with no validator and no length limit.
    if (std::optional<Picture> pic = Picture::parse(picture)) {
        entry->setValidator(new PictureValidator(*pic, entry));
        entry->setMaxLength(pic->width());
    }
    auto *label = new QLabel(prompt, page);
    label->setBuddy(entry);
    auto *row = static_cast<QHBoxLayout *>(page->layout());
    row->addWidget(label);
    row->addWidget(entry);
    row->addStretch(1);
    return entry;
}

void BrowseWindow::addRelevanceSearch(const QString &kind, int relevanceOrder)
{
    m_searchKind = kind;
    m_relevanceOrder = relevanceOrder;
    auto *fuzzy = new QGroupBox(QStringLiteral("Fu&zzy Search Options"), this);
    fuzzy->setObjectName(QStringLiteral("FUZZYGROUP"));
    auto *row = new QHBoxLayout(fuzzy);
    m_query = new QLineEdit(fuzzy);
    m_query->setObjectName(QStringLiteral("FUZZYQUERY"));
    m_query->setMaxLength(255);
    m_search = new QPushButton(QStringLiteral("&Search"), fuzzy);
    m_search->setObjectName(QStringLiteral("FUZZYGO"));
    m_clear = new QPushButton(QStringLiteral("&Clear"), fuzzy);
    m_clear->setObjectName(QStringLiteral("FUZZYCLEAR"));
    row->addWidget(m_query, 1);
    row->addWidget(m_search);
    row->addWidget(m_clear);
    auto *below = new QHBoxLayout;
    below->addWidget(fuzzy, 1);
    below->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addLayout(below);
    connect(m_search, &QPushButton::clicked, this, [this] { searchPressed(true); });
    connect(m_clear, &QPushButton::clicked, this, [this] { searchPressed(false); });
    connect(m_query, &QLineEdit::returnPressed, m_search, &QPushButton::click);
    // On a refresh, the chooser lets FuzzyMode pick between the relevance order and the current
    // tab's order, from the query text.
    setOrderChooser([this] {
        QString query = m_query->text();
        return FuzzyMode::choose(m_searchKind, FuzzyMode::Event::Refresh, query,
                                 m_list->lastAppliedOrder(), m_relevanceOrder, tabSortOrder());
    });
}

void BrowseWindow::searchPressed(bool search)
{
    const FuzzyMode::Event event = search ? FuzzyMode::Event::Search : FuzzyMode::Event::Clear;
    QString query = m_query->text();
    // choose() may change the query, which is then written back to the box.
    const int order = FuzzyMode::choose(m_searchKind, event, query, m_list->lastAppliedOrder(),
                                        m_relevanceOrder, tabSortOrder());
    m_query->setText(query);
    // "&Search" with nothing to search for leaves the list as it is.
    if (search && query.trimmed().isEmpty())
        return;
    m_list->setRelevanceQuery(query);
    m_list->applySortOrder(order, true);
}

// With no tabs, no current tab, or a tab index not in m_tabOrders, order 1 is used.
int BrowseWindow::tabSortOrder() const
{
    if (!m_tabs || m_tabs->currentIndex() < 0)
        return 1;
    return m_tabOrders.value(m_tabs->currentIndex(), 1);
}

void BrowseWindow::callForm(Request request, std::function<void(Response)> done)
{
    if (!m_makeForm) {
        done(Response::Cancelled);
        return;
    }
    // The request is left in the shared context for the form to read.
    m_ctx.request = request;
    RecordFormWindow *form = m_makeForm(m_ctx, m_services);
    connect(form, &FormWindow::finished, this,
            [done = std::move(done)](Response response) { done(response); });
    m_services.showWindow(form);
    form->start();
}

void BrowseWindow::answered(Response response)
{
    // Only the first answer counts; the close() below re-enters closeEvent, which then goes
    // straight to closing.
    if (m_answered)
        return;
    m_answered = true;
    m_ctx.response = response;
    close();
    Q_EMIT finished(response);
}

void BrowseWindow::closeEvent(QCloseEvent *event)
{
    // The list answers first: a list whose form is still open stays.
    if (!m_answered) {
        // closeList may answer through finished, which sets m_answered; when it does not, for
        // example while a form is still open, the close is refused.
        m_list->closeList();
        if (!m_answered) {
            event->ignore();
            return;
        }
    }
    // Cleared so that the destructor does not close the relations a second time.
    if (m_filesOpen) {
        m_ctx.relations(m_primary).close();
        m_filesOpen = false;
    }
    m_procedure.closing();
    event->accept();
}
