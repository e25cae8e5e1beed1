#pragma once

#include "browsewindow.h"

class QLineEdit;

/// The account list: by number, last name, business name or category, chosen by its tab, each
/// with an entry locator on the tab; a column heading orders the rows until the tab changes.
/// Calls the account form to add, open and delete.
class BrowseCustomer final : public BrowseWindow
{
    Q_OBJECT

public:
    /// Started by the frame, in the chain \p chain of its own.
    BrowseCustomer(std::unique_ptr<Context> chain, const ProcedureServices &services,
                   QWidget *parent = nullptr);

    /// The locator entry of sort order \p order (1 last name, 2 business, 3 category, 4 number).
    QLineEdit *locatorEntry(int order) const { return m_entries.value(order - 1); }

private:
    QList<QLineEdit *> m_entries;
};
