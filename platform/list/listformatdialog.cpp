/*
 * Builds a non-modal dialog over a BrowseList that shows or hides its columns at once and saves,
 * applies and deletes named layouts through a ListFormatStore. The names list mirrors the store
 * and is rebuilt after each successful save or delete. The columns list mirrors the list's current
 * layout and is rebuilt after each apply. Toggling a column's check writes straight back into the
 * list's layout, so hiding needs no separate apply step.
 */
#include "listformatdialog.h"

#include "accesskeys.h"
#include "browselist.h"
#include "listformatstore.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

ListFormatDialog::ListFormatDialog(BrowseList &list, ListFormatStore &store)
    : QDialog(&list, Qt::Dialog)
    , m_list(list)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("List Format Setup"));
    // m_store is held by reference, so the store must outlive this self-deleting dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    m_names = new QListWidget(this);
    m_columns = new QListWidget(this);
    m_name = new QLineEdit(this);
    auto *save = new QPushButton(QStringLiteral("&Save"), this);
    auto *apply = new QPushButton(QStringLiteral("&Apply"), this);
    auto *remove = new QPushButton(QStringLiteral("&Delete"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);

    auto *grid = new QGridLayout(this);
    auto *namesLabel = new QLabel(QStringLiteral("&Formats:"), this);
    namesLabel->setBuddy(m_names);
    grid->addWidget(namesLabel, 0, 0);
    auto *columnsLabel = new QLabel(QStringLiteral("C&olumns shown:"), this);
    columnsLabel->setBuddy(m_columns);
    grid->addWidget(columnsLabel, 0, 1);
    grid->addWidget(m_names, 1, 0);
    grid->addWidget(m_columns, 1, 1);
    auto *nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    nameLabel->setBuddy(m_name);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(m_name, 3, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(apply);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(save, &QPushButton::clicked, this, [this] { saveFormat(); });
    connect(apply, &QPushButton::clicked, this, [this] { applyFormat(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteFormat(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Picking a format copies its name into the entry, so Save then overwrites that format unless
    // the name is edited.
    connect(m_names, &QListWidget::currentTextChanged, m_name, &QLineEdit::setText);
    // Each toggle reads the list's layout afresh and changes only the entry whose number was
    // stored in the item's UserRole, so other columns keep their widths and order.
    connect(m_columns, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        ListLayout layout = m_list.layout();
        const int column = item->data(Qt::UserRole).toInt();
        for (ListLayout::Column &c : layout.columns) {
            if (c.column == column)
                c.hidden = item->checkState() != Qt::Checked;
        }
        m_list.applyLayout(layout);
    });

    reloadNames();
    reloadColumns();
    AccessKeys::resolve(this);
}

void ListFormatDialog::reloadNames()
{
    m_names->clear();
    m_names->addItems(m_store.names());
}

void ListFormatDialog::reloadColumns()
{
    // Blocks itemChanged while items are rebuilt; otherwise each setCheckState would reapply the
    // layout mid-rebuild.
    const QSignalBlocker quiet(m_columns);
    m_columns->clear();
    const QList<ListColumn> &declared = m_list.model()->columns();
    for (const ListLayout::Column &c : m_list.layout().columns) {
        // A layout column past the declared ones gets an empty heading but still gets a row, so
        // there is one row per layout entry; a grouped heading is prefixed by its group, e.g.
        // group "Tax" and heading "VAT" show as "Tax VAT".
        QString heading = c.column < declared.size() ? declared[c.column].heading : QString();
        if (c.column < declared.size() && !declared[c.column].group.isEmpty())
            heading = declared[c.column].group + QStringLiteral(" ") + heading;
        auto *item = new QListWidgetItem(heading, m_columns);
        item->setData(Qt::UserRole, c.column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c.hidden ? Qt::Unchecked : Qt::Checked);
    }
}

bool ListFormatDialog::saveFormat()
{
    // A refused name and a failed write both return false; names are reloaded only on success.
    if (!m_store.save(m_name->text(), m_list.layout()))
        return false;
    reloadNames();
    return true;
}

bool ListFormatDialog::applyFormat()
{
    const QListWidgetItem *item = m_names->currentItem();
    if (!item)
        return false;
    const std::optional<ListLayout> layout = m_store.load(item->text());
    if (!layout)
        return false;
    m_list.applyLayout(*layout);
    // The checkboxes must follow the newly applied layout's hidden flags.
    reloadColumns();
    return true;
}

bool ListFormatDialog::deleteFormat()
{
    const QListWidgetItem *item = m_names->currentItem();
    if (!item || !m_store.remove(item->text()))
        return false;
    reloadNames();
    return true;
}
