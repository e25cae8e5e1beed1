#pragma once

#include "browsewindow.h"

/// The vendor list, by identifier or by name as its tabs choose, each order with an incremental
/// locator; the purchase order form calls it to select a vendor.
class BrowseVendors final : public BrowseWindow
{
    Q_OBJECT

public:
    /// Started by the frame, in the chain \p chain of its own.
    BrowseVendors(std::unique_ptr<Context> chain, const ProcedureServices &services,
                  QWidget *parent = nullptr);
    /// Called on \p caller's chain (to select, with the request select on the chain).
    BrowseVendors(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);

private:
    void configure();
};
