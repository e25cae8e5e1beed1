#pragma once

#include "browsewindow.h"

class QLineEdit;

/// The invoice list: by number or by date, chosen by its tab, each with an entry locator, or
/// by relevance to a search over its columns, a mode shared by every open invoice list. The
/// date column carries a check mark for an invoice with a payment slot filled in. Calls the
/// invoice form to add, open and delete.
class BrowseInvoice final : public BrowseWindow
{
    Q_OBJECT

public:
    /// Started by the frame, in the chain \p chain of its own.
    BrowseInvoice(std::unique_ptr<Context> chain, const ProcedureServices &services,
                  QWidget *parent = nullptr);

    QLineEdit *numberEntry() const { return m_number; }
    QLineEdit *dateEntry() const { return m_date; }

private:
    QLineEdit *m_number = nullptr;
    QLineEdit *m_date = nullptr;
};
