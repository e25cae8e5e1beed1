#pragma once

// The editor of the rights every user holds on one procedure: a table of users by the named
// rights of the procedure's access list. An administrator may change the check boxes and save;
// anyone else sees the same table read-only. Administrators always hold every right.

#include <QDialog>

class QLabel;
class RightsModel;
class SecurityStore;

/// Shows, and for an administrator edits, the users' rights on one procedure.
class RightsEditor final : public QDialog
{
    Q_OBJECT
public:
    /// Shows the rights on \p procedure named by \p accessList, editable when \p actorId is an
    /// administrator. The store must outlive the dialog.
    RightsEditor(SecurityStore &store, qint64 actorId, const QString &procedure,
                 const QString &accessList, QWidget *parent = nullptr);

    /// The table of users by rights that the editor shows.
    RightsModel *model() const { return m_model; }
    /// Writes the changed masks and closes; stays open and shows the reason when refused.
    void save();

private:
    SecurityStore &m_store;
    qint64 m_actorId;
    QString m_procedure;
    RightsModel *m_model;
    QLabel *m_message;
};
