#pragma once

#include "browsewindow.h"

/// The company list: the shop's company records in storage order, which the user may change
/// but neither add to nor delete from.
class BrowseCompany final : public BrowseWindow
{
    Q_OBJECT

public:
    /// Started by the frame, in the chain \p chain of its own.
    BrowseCompany(std::unique_ptr<Context> chain, const ProcedureServices &services,
                  QWidget *parent = nullptr);
};
