#pragma once

#include <QDialog>

class BrowseList;
class ListFormatStore;
class QLineEdit;
class QListWidget;

/// "List Format Setup": shows and hides the columns of a list and saves, applies and deletes
/// its named column layouts. Shown without waiting for it (not modal); deletes itself when
/// closed.
class ListFormatDialog final : public QDialog
{
    Q_OBJECT

public:
    ListFormatDialog(BrowseList &list, ListFormatStore &store);

    QListWidget *names() const { return m_names; }
    QListWidget *columns() const { return m_columns; }
    QLineEdit *nameEntry() const { return m_name; }

    /// Saves the list's layout under the name in the entry; false when refused or not written.
    bool saveFormat();
    /// Applies the format chosen in the names; false when none is chosen or it is gone.
    bool applyFormat();
    /// Deletes the format chosen in the names.
    bool deleteFormat();

private:
    void reloadNames();
    void reloadColumns();

    BrowseList &m_list;
    ListFormatStore &m_store;
    QListWidget *m_names = nullptr;
    QListWidget *m_columns = nullptr;
    QLineEdit *m_name = nullptr;
};
