/*
 * Builds the rights window for one procedure. It reads every user's mask from the store into a
 * RightsModel, shows that model in a table, and on Save writes back only the rows the model
 * reports as changed. Whether the table is editable and which buttons appear both depend on
 * whether the acting user is an administrator.
 */
#include "rightseditor.h"

#include "dialogparts.h"
#include "rightsmodel.h"
#include "securitystore.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QList<RightsModel::Row> rowsOf(SecurityStore &store, const QString &procedure)
{
    QList<RightsModel::Row> rows;
    // One store read per user; the mask is that user's stored rights on the procedure.
    for (const SecurityUser &u : store.users())
        rows.append({u, store.rights(u.id, procedure)});
    return rows;
}

} // namespace

RightsEditor::RightsEditor(SecurityStore &store, qint64 actorId, const QString &procedure,
                           const QString &accessList, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_actorId(actorId)
    , m_procedure(procedure)
    , m_message(DialogParts::messageLabel(this))
{
    const auto actor = store.user(actorId);
    // An actor the store does not know gets the same read-only window as a non-administrator.
    const bool editable = actor && actor->administrator;
    m_model = new RightsModel(rowsOf(store, procedure), AccessList(accessList), editable, this);

    setWindowTitle(QStringLiteral("Access Rights: %1").arg(procedure));
    auto *table = new QTableView(this);
    table->setObjectName(QStringLiteral("rights"));
    table->setModel(m_model);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setSelectionMode(QAbstractItemView::NoSelection);

    m_message->setTextFormat(Qt::PlainText);
    // A read-only window explains itself in the message line, while an editable one leaves the
    // line empty until a refusal.
    if (!editable)
        m_message->setText(QStringLiteral("Only an administrator can change rights."));

    auto *buttons = new QDialogButtonBox(this);
    if (editable) {
        buttons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("save"));
        connect(buttons, &QDialogButtonBox::accepted, this, &RightsEditor::save);
    } else {
        buttons->setStandardButtons(QDialogButtonBox::Close);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

void RightsEditor::save()
{
    // Rows are written in order and the first refusal stops the loop, so earlier rows stay
    // written. The model's original masks are not updated, so a later Save writes those rows
    // again.
    for (int row : m_model->changedRows()) {
        const RightsModel::Row &r = m_model->row(row);
        const SecurityStatus s = m_store.setRights(m_actorId, r.user.id, m_procedure, r.mask);
        if (!s.ok()) {
            m_message->setText(QStringLiteral("%1: %2").arg(r.user.loginName, s.text));
            return;
        }
    }
    accept();
}
