#pragma once

#include "browsewindow.h"

class QLineEdit;

/// The purchase order list: by order number or by vendor, chosen by its tab, each with an
/// incremental locator shown in the tab's entry, or by relevance to a search over the order's
/// number, vendor and date, a mode shared by every open purchase order list. Calls the purchase
/// order form to add, open and delete.
class BrowsePurchOrds final : public BrowseWindow
{
    Q_OBJECT

public:
    /// Started by the frame, in the chain \p chain of its own.
    BrowsePurchOrds(std::unique_ptr<Context> chain, const ProcedureServices &services,
                    QWidget *parent = nullptr);

    QLineEdit *orderLocator() const { return m_orderEntry; }
    QLineEdit *vendorLocator() const { return m_vendorEntry; }

private:
    QLineEdit *m_orderEntry = nullptr;
    QLineEdit *m_vendorEntry = nullptr;
};
