/*
 * Lists a fixed set of data files, lets the user tag them, and runs one maintenance action over
 * the tagged files (build keys, pack, release, fix, freshen, info, create), or copies the whole
 * data folder into a backup. Actions run as a chain of zero-delay timer posts. runAction opens the
 * progress window and posts nextFile. nextFile counts and closes the file the previous step left
 * held, finds the next tagged row, and calls startOn. Most actions finish inside startOn and post
 * nextFile again; Build and Fix continue the chain themselves. m_token is bumped at each step and
 * on close, so a post captured with an older token does nothing. m_running freezes tagging and
 * buttons, and m_held names the file opened exclusively.
 */
#include "runtimefilemanager.h"

#include "context.h"
#include "database.h"
#include "datacare.h"
#include "fileupgrade.h"
#include "message.h"
#include "pgstore.h"
#include "registry.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The files the window lists, in this order (character order of the labels).
const char *const Labels[] = {
    "Company",       "Configurations", "CustExport",    "Customer",
    "Employee",      "InvHist",        "InvItem",       "Invoice",
    "ItemHist",      "Payments",       "PmtType",       "Product",
    "PurHead",       "PurItems",       "RRDEFNBAND",    "RRDEFNBANDCONTROLS",
    "RRDEFNCALCS",   "RRDEFNFIELDS",   "RRDEFNFILES",   "RRDEFNSECOND",
    "RRDEFNTOTAL",   "RRDefinition",   "RRIMPORTASCII", "SysPref",
    "Translations",  "Vehicle",        "Vendor",        "WorkOrderHeader",
    "WorkOrderItem",
};

// The keyed data file an entry stands for; false for the text store, to which no action applies.
bool keyedFileOf(const QString &label, FileId *id)
{
    // The label is upper-cased before the lookup, so "InvHist" is looked up as "INVHIST". Unknown
    // labels, non-keyed stores and aliases return false and leave *id untouched.
    const FileDecl *decl = Registry::instance().byLabel(label.toUpper());
    if (!decl || decl->kind != StoreKind::Keyed || decl->isAlias)
        return false;
    *id = decl->id;
    return true;
}

// Draws a 12×12 green check mark on a transparent pixmap; it is the tag mark in column 0.
QIcon tick()
{
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 128, 0), 2));
    painter.drawLine(QPointF(2, 6.5), QPointF(5, 9.5));
    painter.drawLine(QPointF(5, 9.5), QPointF(10, 2.5));
    return QIcon(p);
}

QString ageText(const QDateTime &taken)
{
    // Whole minutes, truncated. For example, 150 minutes gives "2 hours ago" and 3000 minutes
    // gives 50 hours, so "2 days ago". A time in the future gives negative minutes, which fall
    // under "just now".
    const qint64 minutes = taken.secsTo(QDateTime::currentDateTimeUtc()) / 60;
    if (minutes < 2)
        return QStringLiteral("just now");
    if (minutes < 120)
        return QStringLiteral("%1 minutes ago").arg(minutes);
    if (minutes < 48 * 60)
        return QStringLiteral("%1 hours ago").arg(minutes / 60);
    return QStringLiteral("%1 days ago").arg(minutes / (24 * 60));
}

// The folder chooser of "Back Up Now": the name of a folder that does not exist yet is taken
// as the new folder the backup makes, rather than refused as not found.
class BackupFolderDialog final : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // Exactly one path that does not exist is passed on through fileSelected and the dialog
        // closes through QDialog::accept, skipping QFileDialog's own checks. Anything else gets
        // the normal behaviour.
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && !QFileInfo(chosen.first()).exists()) {
            Q_EMIT fileSelected(chosen.first());
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

RuntimeFilemanager::RuntimeFilemanager(std::unique_ptr<Context> chain, FileUpgrade &upgrade,
                                       const ProcedureServices &services, QWidget *parent)
    : QWidget(parent)
    , m_chain(std::move(chain))
    , m_ctx(*m_chain)
    , m_upgrade(upgrade)
    , m_services(services)
    , m_procedure(QStringLiteral("RuntimeFilemanager"), m_ctx, *services.settings, *services.errors)
{
    // Closing the window destroys it, so closeEvent is followed by the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Runtime File Manager"));
    setObjectName(QStringLiteral("RuntimeFilemanager"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    // One entry per label: untagged, record count "?" and no disk name until an action counts it.
    // The index into m_entries equals the row index in the list.
    for (const char *label : Labels)
        m_entries.append({false, QString::fromLatin1(label), QStringLiteral("?"), {}});
    buildWindow();
}

RuntimeFilemanager::~RuntimeFilemanager()
{
    // A file still held exclusively is closed; this does nothing when none is held.
    closeHeld();
    m_procedure.closing();
}

void RuntimeFilemanager::buildWindow()
{
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("FileList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QString(), QStringLiteral("File"), QStringLiteral("Records"),
                             QStringLiteral("Disk name")});
    const QFontMetrics fm(font());
    // A quarter of the average character width, at least 1. With an average width of 6, the unit
    // is 1 and column 0 is 25 pixels wide.
    const int unit = fm.averageCharWidth() / 4 ? fm.averageCharWidth() / 4 : 1;
    m_list->setColumnWidth(0, 11 * unit + 14);
    // Column 1 is as wide as the longest label in the list.
    m_list->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("RRDEFNBANDCONTROLS")) + 16);
    m_list->setColumnWidth(2, fm.horizontalAdvance(QStringLiteral("Records")) + 24);
    m_list->header()->setStretchLastSection(true);
    // Wide enough for every column, the disk name with it, and tall enough for most files,
    // so that the window opens without scrolling sideways.
    m_list->setMinimumSize(m_list->columnWidth(0) + m_list->columnWidth(1) +
                               m_list->columnWidth(2) + fm.averageCharWidth() * 48 + 24,
                           fm.lineSpacing() * 22);
    // Items are made in entry order and filled by refreshRow, so indexOfTopLevelItem gives the
    // entry index that toggle expects.
    for (int i = 0; i < m_entries.size(); ++i) {
        auto *item = new QTreeWidgetItem(m_list);
        Q_UNUSED(item);
        refreshRow(i);
    }
    // Activating a row (double-click or Enter) flips its tag.
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { toggle(m_list->indexOfTopLevelItem(item)); });

    auto *buttons = new QVBoxLayout;
    // The object name is the text without its mnemonic, so "&Tag All" is named "Tag All".
    auto button = [&](const QString &text, const QString &tip, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setToolTip(tip);
        b->setObjectName(QString(text).remove(u'&'));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    m_tagAll = button(QStringLiteral("&Tag All"), QStringLiteral("Tag all the files"),
                      [this] { tagAll(); });
    button(QStringLiteral("&Untag All"), QStringLiteral("Untag all of the files"),
           [this] { untagAll(); });
    buttons->addSpacing(8);
    // The order matters: index 3 is Fix and index 5 is Info, which the two lines after this rely
    // on.
    m_actionButtons = {
        button(QStringLiteral("&Build"),
               QStringLiteral("Build the key files for the tagged data files"),
               [this] { runAction(Action::Build); }),
        button(QStringLiteral("&Pack"), QStringLiteral("Pack the tagged data files"),
               [this] { runAction(Action::Pack); }),
        button(QStringLiteral("&Release"),
               QStringLiteral("Release any held records in the tagged files"),
               [this] { runAction(Action::Release); }),
        button(QStringLiteral("&Fix"), QStringLiteral("Interface to the file repair utility"),
               [this] { runAction(Action::Fix); }),
        button(QStringLiteral("Fre&shen"), QStringLiteral("Copy the records into a new file"),
               [this] { runAction(Action::Freshen); }),
        button(QStringLiteral("&Info"), QStringLiteral("Get information about each file"),
               [this] { runAction(Action::Info); }),
        button(QStringLiteral("&Create"), QStringLiteral("Create any non-existent files"),
               [this] { runAction(Action::Create); }),
    };
    m_info = m_actionButtons[5];
    m_fix = m_actionButtons[3];
    m_info->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    buttons->addSpacing(8);
    m_backUp = button(QStringLiteral("Back Up &Now"),
                      QStringLiteral("Copy every data file and the users and rights into a folder"),
                      [this] { backUpNow(); });
    // On server storage the last column shows table names, and backup stays disabled;
    // setButtonStates also keeps Fix off.
    if (onServer()) {
        // Whole files are the server's: its own tools check, copy and salvage its tables.
        m_list->headerItem()->setText(3, QStringLiteral("Table"));
        m_fix->setToolTip(QStringLiteral("The data is on a database server: repairing its tables "
                                         "is the server's own care"));
        m_backUp->setToolTip(QStringLiteral("The data is on a database server: back it up with "
                                            "the server's own tools (pg_dump)"));
        m_backUp->setEnabled(false);
    }
    buttons->addStretch();
    // Done goes through close(), so closeEvent decides whether the window may go.
    m_done =
        button(QStringLiteral("&Done"), QStringLiteral("Close this window"), [this] { close(); });

    m_lastBackup = new QLabel(this);
    m_lastBackup->setObjectName(QStringLiteral("LastBackup"));
    m_lastBackup->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(m_lastBackup, 1, 0, 1, 2);
    resize(QSize(760, 520));
    // Nothing is tagged yet, so every action button starts disabled.
    setButtonStates();
    showLastBackup();
}

void RuntimeFilemanager::open()
{
    // Registers the window with its procedure before anything is shown.
    m_procedure.opened(this, true);
    // A crash while a file was being opened or converted: offer to repair that file, once.
    const QString bad = m_upgrade.badFile();
    if (!bad.isEmpty() && onServer()) {
        // A server's table is never left half-converted: its changes are transactions.
        m_upgrade.clearBadFile();
    } else if (!bad.isEmpty()) {
        Message question;
        question.title = QStringLiteral("Warning");
        question.text =
            QStringLiteral("Warning : The program may have crashed attempting to open the file ") +
            bad + QStringLiteral(". Do you wish to have the program attempt to fix the file ? ");
        question.icon = MessageIcon::Information;
        question.buttons = MessageButtons::YesNo;
        question.defaultButton = MessageAnswer::Yes;
        if (m_ctx.messages().show(question)) {
            Message how;
            how.title = QStringLiteral("Information");
            how.text = QStringLiteral("Select the ") + bad +
                       QStringLiteral(" file from the list, and then click on the FIX button.");
            how.icon = MessageIcon::Information;
            m_ctx.messages().show(how);
        }
        m_upgrade.clearBadFile();
    }
    // When the upgrade check answers true, Tag All is clicked once open() has returned. tagAll can
    // then click Info, and the end of Info can click Done, which gives a chain of automatic steps.
    if (m_upgrade.doFullUpgrade(0, 1))
        QTimer::singleShot(0, this, [this] { m_tagAll->click(); });
}

void RuntimeFilemanager::refreshRow(int row)
{
    QTreeWidgetItem *item = m_list->topLevelItem(row);
    const Entry &e = m_entries[row];
    // Built once on the first call and shared by every row and window.
    static const QIcon tagged = tick();
    item->setIcon(0, e.tagged ? tagged : QIcon());
    item->setText(1, e.label);
    item->setText(2, e.records);
    // The column is cut to 144 characters; the tooltip keeps the full name.
    item->setText(3, e.diskName.left(144));
    item->setToolTip(3, e.diskName);
}

void RuntimeFilemanager::setButtonStates()
{
    const bool any =
        std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) { return e.tagged; });
    for (QPushButton *b : std::as_const(m_actionButtons))
        b->setEnabled(m_allowed && any && !m_running && !(b == m_fix && onServer()));
    if (m_backUp)
        m_backUp->setEnabled(m_allowed && !m_running && !onServer());
}

void RuntimeFilemanager::setMaintenanceAllowed(bool allowed)
{
    m_allowed = allowed;
    setButtonStates();
}

bool RuntimeFilemanager::onServer() const
{
    return m_ctx.database().storage().onServer();
}

void RuntimeFilemanager::toggle(int row)
{
    // indexOfTopLevelItem gives -1 for an unknown item, so the range check covers it. Ignoring
    // activations during a run keeps the tagged set fixed while the loop walks it.
    if (row < 0 || row >= m_entries.size() || m_running)
        return;
    m_entries[row].tagged = !m_entries[row].tagged;
    refreshRow(row);
    setButtonStates();
}

void RuntimeFilemanager::tagAll()
{
    for (int i = 0; i < m_entries.size(); ++i) {
        m_entries[i].tagged = true;
        refreshRow(i);
    }
    setButtonStates();
    // The same upgrade check as in open(): when it holds, Info runs over everything just tagged.
    if (m_upgrade.doFullUpgrade(0, 1))
        QTimer::singleShot(0, this, [this] { m_info->click(); });
}

void RuntimeFilemanager::untagAll()
{
    for (int i = 0; i < m_entries.size(); ++i) {
        m_entries[i].tagged = false;
        refreshRow(i);
    }
    setButtonStates();
}

void RuntimeFilemanager::runAction(Action action)
{
    // Also guards calls that do not come through a button, since the buttons are only disabled.
    if (m_running || !m_allowed)
        return;
    m_action = action;
    m_running = true;
    setButtonStates();
    // With 3 tagged files, m_filesLeft becomes 3 here and 4 two steps on. The first nextFile takes
    // it back to 3 before it is shown.
    m_filesLeft = int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                                    [](const Entry &e) { return e.tagged; }));
    m_cancelRequested = false;

    openProgress();

    // -1 means no previous file, so the first nextFile skips the count-and-close step and starts
    // its search at row 0.
    m_index = -1;
    m_filesLeft += 1;
    m_held.clear();
    postNextFile();
}

void RuntimeFilemanager::openProgress()
{
    // A new progress window is built for each run and destroyed when closed. Its labels and bar
    // are its children and go with it.
    auto *progress = new QWidget(this, Qt::Dialog);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setWindowTitle(QStringLiteral("Progress..."));
    progress->setObjectName(QStringLiteral("Progress"));
    QFont pf(QStringLiteral("Arial"));
    pf.setPointSize(10);
    progress->setFont(pf);
    auto *grid = new QGridLayout(progress);
    m_currentFile = new QLabel(progress);
    m_actionText = new QLabel(progress);
    m_bar = new QProgressBar(progress);
    m_bar->setRange(0, 100);
    m_filesLeftText = new QLabel(progress);
    const QFontMetrics fm(pf);
    m_currentFile->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("RRDEFNBANDCONTROLS ")));
    grid->addWidget(new QLabel(QStringLiteral("Current File :"), progress), 0, 0);
    grid->addWidget(m_currentFile, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Action :"), progress), 1, 0);
    grid->addWidget(m_actionText, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Progress :"), progress), 2, 0);
    grid->addWidget(m_bar, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Files Left     :"), progress), 3, 0);
    grid->addWidget(m_filesLeftText, 3, 1);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), progress);
    cancel->setObjectName(QStringLiteral("Cancel"));
    grid->addWidget(cancel, 4, 1, Qt::AlignRight);
    // Cancel stops the build of the current file; the build step that sees it moves on, once.
    connect(cancel, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });
    m_progress = progress;
    progress->show();
}

void RuntimeFilemanager::postNextFile()
{
    // The token current now is captured. If any step bumps m_token before the timer fires, the
    // call is dropped.
    const int token = m_token;
    QTimer::singleShot(0, this, [this, token] { nextFile(token); });
}

void RuntimeFilemanager::closeHeld()
{
    if (m_held.isEmpty())
        return;
    m_ctx.database().storage().close(m_held);
    m_held.clear();
}

void RuntimeFilemanager::nextFile(int token)
{
    if (!m_running || token != m_token)
        return; // posted for a file the loop has already left
    // Bumped first, so any other post made for this same step is now stale. This keeps a file from
    // being finished twice.
    ++m_token;
    // m_held is set only by exclusive(), which Build, Pack and Release use. The exclusive handle
    // is closed and the file reopened shared just to count it. A failed open or count leaves the
    // old record text in place.
    if (!m_held.isEmpty() && m_index >= 0) {
        // The action left the file open: its count, then it closes.
        qint64 rows = 0;
        StoreTable *table = nullptr;
        StorageFolder &storage = m_ctx.database().storage();
        closeHeld();
        FileId id;
        if (keyedFileOf(m_entries[m_index].label, &id)) {
            const QString name = Registry::instance().file(id).storageFileName();
            if (storage.open(name, m_ctx.database().codec(id).layout(), false, &table).ok() &&
                table->count(&rows).ok())
                m_entries[m_index].records = QString::number(rows);
            storage.close(name);
        }
        refreshRow(m_index);
    }
    m_filesLeft -= 1;
    int next = m_index + 1;
    // Untagged rows are passed over; m_filesLeft counts only tagged ones.
    while (next < m_entries.size() && !m_entries[next].tagged)
        ++next;
    // Past the last row the run ends: the progress window closes and the buttons come back. After
    // Info, Done may be clicked automatically.
    if (next >= m_entries.size()) {
        m_running = false;
        if (m_progress)
            m_progress->close();
        setButtonStates();
        if (m_action == Action::Info && m_upgrade.doFullUpgrade(0, 0))
            QTimer::singleShot(0, this, [this] { m_done->click(); });
        return;
    }
    m_index = next;
    // Clears a Cancel that was meant for the previous file, so it does not stop this one.
    m_cancelRequested = false;
    m_currentFile->setText(m_entries[m_index].label);
    m_actionText->clear();
    m_filesLeftText->setText(QString::number(m_filesLeft));
    setProgress(0);
    startOn(m_index);
}

void RuntimeFilemanager::setProgress(int percent)
{
    // A nonzero percent is set as given. Zero means "no figure", and the bar creeps one step and
    // wraps at 100: 41 becomes 42, and 99 becomes 0.
    m_progressValue = percent ? percent : (m_progressValue + 1) % 100;
    if (m_bar)
        m_bar->setValue(m_progressValue);
}

int RuntimeFilemanager::errorCode(StoreCode code)
{
    // Each status code maps to the number shown in messages. Any code not listed gets the same
    // number as NotADatabase.
    switch (code) {
    case StoreCode::Missing:
        return 2;
    case StoreCode::ReadOnly:
        return 5;
    case StoreCode::Busy:
        return 32;
    case StoreCode::KeysDamaged:
        return 46;
    case StoreCode::NotADatabase:
        return 90;
    default:
        return 90;
    }
}

QString RuntimeFilemanager::errorText(const StoreStatus &status)
{
    // For example, Busy with the text "locked" gives "Error 32 : locked".
    return QStringLiteral("Error %1 : %2").arg(errorCode(status.code)).arg(status.text);
}

void RuntimeFilemanager::refuse(const QString &name, const StoreStatus &status)
{
    // Shown when exclusive() fails for any reason other than Missing, and when Fix or Freshen find
    // the file Busy.
    Message m;
    m.title = QStringLiteral("File Access Error");
    // The file is named: with every file tagged, the user must know which one is held.
    m.text = QStringLiteral("This option requires exclusive file access.|Please ensure no other "
                            "users are in the system. |An error occured trying to open the file "
                            "%1 : Error ")
                 .arg(name) +
             status.text;
    m.icon = MessageIcon::Information;
    m_ctx.messages().show(m);
}

// Opens the entry's file alone for Build, Pack and Release (and, for safety, Fix and Freshen);
// says why when it cannot. A missing file is passed over without a word.
bool RuntimeFilemanager::exclusive(int row, bool acceptDamagedKeys)
{
    FileId id;
    // The result is not checked here; startOn has already returned for rows without a keyed file.
    keyedFileOf(m_entries[row].label, &id);
    StorageFolder &storage = m_ctx.database().storage();
    const QString name = Registry::instance().file(id).storageFileName();
    StoreTable *table = nullptr;
    StoreStatus s = storage.openExclusive(name, m_ctx.database().codec(id).layout(), false, &table);
    // Only when damaged keys are accepted are they rebuilt, and the open retried once. Release
    // passes false, so damaged keys refuse it.
    if (s.code == StoreCode::KeysDamaged && acceptDamagedKeys) {
        s = storage.rebuildKeys(name, m_ctx.database().codec(id).layout());
        if (s.ok())
            s = storage.openExclusive(name, m_ctx.database().codec(id).layout(), false, &table);
    }
    if (s.ok()) {
        // The file stays open until nextFile or closeEvent calls closeHeld.
        m_held = name;
        m_heldTable = table;
        return true;
    }
    if (s.code != StoreCode::Missing)
        refuse(name, s);
    return false;
}

void RuntimeFilemanager::startOn(int row)
{
    FileId id;
    // Rows with no keyed file, such as the text store, are skipped by posting the next step.
    if (!keyedFileOf(m_entries[row].label, &id)) {
        postNextFile();
        return;
    }
    StorageFolder &storage = m_ctx.database().storage();
    switch (m_action) {
    case Action::Build:
        if (exclusive(row, true)) {
            m_actionText->setText(QStringLiteral("Building File"));
            const int token = m_token;
            // One key is built per timer tick, so the window keeps painting and Cancel can be
            // clicked between keys.
            QTimer::singleShot(0, this, [this, token] { buildKey(token, 0); });
            return;
        }
        break;
    case Action::Pack:
        if (exclusive(row, true)) {
            m_actionText->setText(QStringLiteral("Packing File"));
            // On failure the error replaces the disk name. The count is taken later by nextFile,
            // because the file is still held.
            const StoreStatus s = storage.pack(m_held);
            if (!s.ok())
                m_entries[row].diskName = errorText(s);
        }
        break;
    case Action::Release:
        if (exclusive(row, false)) {
            // Reading every record once leaves nothing held: the store gives back whatever a
            // station that stopped was holding as soon as anyone opens the file.
            StoreTable *table = m_heldTable;
            qint64 rows = 0;
            table->count(&rows);
            qint64 read = 0;
            // Each record read moves the bar to its share of the count; a count of 0 leaves the
            // bar alone.
            table->scan(-1, {}, false, 0, true, true, 0, [&](const RowReader &, qint64, qint64) {
                ++read;
                if (rows > 0)
                    setProgress(int(read * 100 / rows));
                return true;
            });
            m_entries[row].records = QString::number(rows);
        }
        break;
    case Action::Fix:
        // The button is already disabled on a server; this keeps a programmatic click from
        // starting a repair.
        if (onServer())
            break;
        fix(row);
        // fix() posts or calls nextFile itself on every path, so startOn must not post as well.
        return; // the next file follows when the repair has ended
    case Action::Freshen: {
        const StoreStatus s = datacare::freshen(m_ctx.database(), id);
        // Busy gets a message instead of an error in the column. Missing is silent and is still
        // counted, which shows "?" and the error. Busy leaves the row uncounted.
        if (!s.ok() && s.code != StoreCode::Missing && s.code != StoreCode::Busy)
            m_entries[row].diskName = errorText(s);
        if (s.code == StoreCode::Busy)
            refuse(Registry::instance().file(id).storageFileName(), s);
        if (s.ok() || s.code == StoreCode::Missing)
            count(row, false);
        break;
    }
    case Action::Info:
        count(row, false);
        break;
    case Action::Create:
        // Opening with create set makes a missing file; count() then reports it as 0 records.
        count(row, true);
        break;
    }
    refreshRow(row);
    postNextFile();
}

void RuntimeFilemanager::buildKey(int token, int key)
{
    // The token check drops posts left over after the window closed or the loop moved on.
    if (!m_running || token != m_token)
        return;
    FileId id;
    keyedFileOf(m_entries[m_index].label, &id);
    const TableLayout &layout = m_ctx.database().codec(id).layout();
    const int keys = int(layout.indexes.size());
    // With 3 indexes, keys 0, 1 and 2 are rebuilt, and the fourth call ends the file. nextFile is
    // called directly with the same token, so the file is counted and closed exactly once.
    if (m_cancelRequested || key >= keys) {
        // Cancelled or built: the file closes with its count and the loop moves on, once.
        m_cancelRequested = false;
        nextFile(token);
        return;
    }
    const QString keyName = QString::fromUtf8(layout.indexes[key].name);
    // The text is cut to 20 characters to fit the progress label.
    m_actionText->setText((QStringLiteral("Key :") + keyName).left(20));
    // Here key is less than keys, so keys is at least 1. Key 1 of 4 shows 25.
    setProgress(keys ? key * 100 / keys : 0);
    const StoreStatus s = m_ctx.database().storage().rebuildKey(
        m_held, key, [this](int) { return !m_cancelRequested; });
    // A failed key is recorded in the disk name column, and the build goes on with the next key.
    if (!s.ok()) {
        m_entries[m_index].diskName = errorText(s);
        refreshRow(m_index);
    }
    QTimer::singleShot(0, this, [this, token, key] { buildKey(token, key + 1); });
}

void RuntimeFilemanager::count(int row, bool create)
{
    FileId id;
    keyedFileOf(m_entries[row].label, &id);
    StorageFolder &storage = m_ctx.database().storage();
    const QString name = Registry::instance().file(id).storageFileName();
    Entry &e = m_entries[row];
    StoreTable *table = nullptr;
    // Checked before the open because the open may create the file: a file made just now reports
    // "0" whatever the count returns.
    const bool existed = storage.exists(name);
    StoreStatus s = storage.open(name, m_ctx.database().codec(id).layout(), create, &table);
    // A read-only open still allows counting, so it is treated like success.
    if (s.ok() || s.code == StoreCode::ReadOnly) {
        qint64 rows = 0;
        const StoreStatus c = table->count(&rows);
        e.records =
            c.ok() ? (existed ? QString::number(rows) : QStringLiteral("0")) : QStringLiteral("?");
        // On a server the window's status line names the schema; the column names the table.
        const QString where = onServer() ? name : QDir::toNativeSeparators(storage.pathOf(name));
        e.diskName = c.ok() ? where : errorText(c);
        storage.close(name);
    } else {
        e.records = QStringLiteral("?");
        e.diskName = errorText(s);
    }
}

void RuntimeFilemanager::fix(int row)
{
    FileId id;
    keyedFileOf(m_entries[row].label, &id);
    // Shows the error, refreshes the row and moves on. It is used only where the repair cannot
    // start.
    const auto fail = [&](const QString &text) {
        Message m;
        m.title = QStringLiteral("Error");
        m.text = text;
        m.icon = MessageIcon::Information;
        m_ctx.messages().show(m);
        refreshRow(row);
        postNextFile();
    };
    // The repair rewrites the file: nobody may have it open meanwhile. A file too damaged to
    // open is what the repair is for, so only another holder stops it.
    StorageFolder &storage = m_ctx.database().storage();
    const QString name = Registry::instance().file(id).storageFileName();
    StoreTable *table = nullptr;
    const StoreStatus held =
        storage.openExclusive(name, m_ctx.database().codec(id).layout(), false, &table);
    // The probe is only a check: any handle it got is closed again at once.
    if (held.ok() || held.code == StoreCode::ReadOnly)
        storage.close(name);
    // Another holder stops the repair with a message. A missing file is skipped silently. Any
    // other failure, such as damage, goes on to the repair.
    if (held.code == StoreCode::Busy || held.code == StoreCode::Missing) {
        if (held.code == StoreCode::Busy)
            refuse(name, held);
        postNextFile();
        return;
    }
    m_repair = std::make_unique<datacare::RepairRun>(m_ctx.database(), m_upgrade, id);
    if (const StoreStatus s = m_repair->prepare(); !s.ok()) {
        m_repair.reset();
        return fail(s.text);
    }
    m_actionText->setText(QStringLiteral("Repairing File"));
    // A 0..0 range makes the bar a busy indicator; the outcome callback restores 0..100.
    m_bar->setRange(0, 0); // busy until the repair ends
    const int token = m_token;
    m_repair->start([this, row, token](datacare::RepairRun::Outcome outcome) {
        // The run is dropped once this call has returned.
        QTimer::singleShot(0, this, [this] { m_repair.reset(); });
        // Still valid here, because the reset posted above runs only after this callback returns.
        const QString said = m_repair->said();
        m_bar->setRange(0, 100);
        Message m;
        m.icon = MessageIcon::Information;
        m.title = datacare::RepairRun::title(outcome);
        if (outcome == datacare::RepairRun::Outcome::NotRepaired) {
            m.text =
                QStringLiteral("The file %1 was not repaired.|%2").arg(m_entries[row].label, said);
            m_entries[row].records = QStringLiteral("?");
        } else {
            m.text = said;
            count(row, false);
        }
        refreshRow(row);
        m_ctx.messages().show(m);
        // The loop continues only if no other step has moved the token since the repair began.
        if (token == m_token)
            nextFile(token);
    });
}

void RuntimeFilemanager::backUpNow()
{
    if (!m_allowed || m_running || onServer())
        return;
    // The chooser opens at the folder of the last backup, if any.
    const datacare::LastBackup last = datacare::lastBackup(m_ctx.database().folder());
    auto *dialog = new BackupFolderDialog(this, QStringLiteral("Back Up Into"), last.folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("BackUpInto"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The same chooser everywhere, so that a new folder's name can be typed on every desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::fileSelected, this, &RuntimeFilemanager::backUpInto);
    // Opened window-modal without blocking; a chosen folder arrives in backUpInto.
    dialog->open();
}

void RuntimeFilemanager::backUpInto(const QString &folder)
{
    // The same conditions are checked again, because the dialog was open while the state could
    // change.
    if (!m_allowed || m_running || onServer())
        return;
    {
        m_backup = std::make_unique<datacare::BackupRun>(m_ctx.database(), folder);
        const StoreStatus s = m_backup->start();
        // A backup that cannot start is reported at once, before any progress window exists.
        if (!s.ok())
            return backupEnded(s);
        m_running = true;
        setButtonStates();
        openProgress();
        m_actionText->setText(QStringLiteral("Backing Up"));
        // The new token makes any post left from an earlier run stale.
        const int token = ++m_token;
        QTimer::singleShot(0, this, [this, token] { backupStep(token, 0); });
    }
}

// Copies one file of the backup, then posts the next; the progress window shows each in turn.
void RuntimeFilemanager::backupStep(int token, int file)
{
    // Stale after close or after a new run; m_backup is null once the backup has ended.
    if (token != m_token || !m_backup)
        return;
    const QStringList &files = m_backup->files();
    // After the last file, finish() decides whether the backup is reported as verified or failed.
    if (file >= files.size())
        return backupEnded(m_backup->finish());
    m_currentFile->setText(files[file]);
    // Counts the current file as still left: with 10 files, file 3 shows "7" and 30 percent.
    m_filesLeftText->setText(QString::number(files.size() - file));
    setProgress(file * 100 / int(files.size()));
    const StoreStatus s = m_backup->copy(file);
    if (!s.ok())
        return backupEnded(s);
    QTimer::singleShot(0, this, [this, token, file] { backupStep(token, file + 1); });
}

void RuntimeFilemanager::backupEnded(const StoreStatus &status)
{
    // The target is read before the run is dropped, so the message can name it.
    const QString folder = m_backup ? m_backup->target() : QString();
    // A failed run abandons its partial copy; a successful one is kept.
    if (m_backup && !status.ok())
        m_backup->abandon();
    m_backup.reset();
    m_running = false;
    if (m_progress)
        m_progress->close();
    setButtonStates();
    Message m;
    m.icon = MessageIcon::Information;
    if (status.ok()) {
        m.title = QStringLiteral("Backup Verified");
        m.text = QStringLiteral("Every data file was copied into %1 and verified.")
                     .arg(QDir::toNativeSeparators(folder));
    } else {
        m.title = QStringLiteral("Backup Failed");
        m.text = QStringLiteral("The backup into %1 failed: %2")
                     .arg(QDir::toNativeSeparators(folder), status.text);
    }
    m_ctx.messages().show(m);
    // The status line is refreshed so a new verified backup shows at once.
    showLastBackup();
}

void RuntimeFilemanager::showLastBackup()
{
    if (onServer()) {
        // The source is described only when the storage really is a PgFolder; otherwise a generic
        // phrase is used.
        const auto *server = dynamic_cast<const PgFolder *>(&m_ctx.database().storage());
        m_lastBackup->setWordWrap(true);
        m_lastBackup->setText(
            QStringLiteral("The data is kept on the database server: %1. Build, Pack, Release, "
                           "Freshen, Info and Create work on its tables; checking, repairing and "
                           "backing them up are the server's own care (its own tools, such as "
                           "pg_dump).")
                .arg(server ? server->source().describe() : QStringLiteral("a database server")));
        return;
    }
    const datacare::LastBackup last = datacare::lastBackup(m_ctx.database().folder());
    // No folder or no valid time means no backup is on record.
    if (last.folder.isEmpty() || !last.taken.isValid()) {
        m_lastBackup->setText(
            QStringLiteral("No verified backup of this folder has been taken yet."));
        return;
    }
    m_lastBackup->setText(
        QStringLiteral("Last verified backup: %1, taken %2 (%3).")
            .arg(QDir::toNativeSeparators(last.folder),
                 QLocale().toString(last.taken.toLocalTime(), QLocale::ShortFormat),
                 ageText(last.taken)));
}

void RuntimeFilemanager::closeEvent(QCloseEvent *event)
{
    // While a repair is under way the close is refused; its outcome callback still has to run.
    if (m_running && m_repair && m_repair->running()) {
        event->ignore(); // a repair under way finishes first
        return;
    }
    m_running = false;
    // Bumping the token turns every pending nextFile, buildKey and backupStep post into a no-op.
    ++m_token;
    if (m_backup) { // a backup under way stops, and its unfinished copy goes
        m_backup->abandon();
        m_backup.reset();
    }
    if (m_progress)
        m_progress->close();
    // A Build, Pack or Release stopped mid-file still releases its exclusive handle.
    closeHeld();
    m_procedure.closing();
    event->accept();
    // Emitted only when the window really closes.
    Q_EMIT finished();
}
