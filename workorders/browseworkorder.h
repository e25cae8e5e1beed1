#pragma once

#include "browsewindow.h"

class QLineEdit;
class QPushButton;

/// The work order list: by creation date, number or account, chosen by its tab, each with a
/// step locator, or by relevance to a search over its columns, a mode shared by every open
/// work order list. Calls the work order form to add, open and delete, and sends the
/// highlighted work order to a new invoice from the "Date" tab.
class BrowseWorkOrder final : public BrowseWindow
{
    Q_OBJECT

public:
    /// Started by the frame, in the chain \p chain of its own.
    BrowseWorkOrder(std::unique_ptr<Context> chain, const ProcedureServices &services,
                    QWidget *parent = nullptr);

    QPushButton *sendToInvoiceButton() const { return m_send; }

private:
    void sendToInvoice();

    QPushButton *m_send = nullptr;
    QLineEdit *m_date = nullptr; ///< the "Date" tab's locator entry
};
