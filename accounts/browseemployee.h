#pragma once

#include "browsewindow.h"

/// The employee list, by last name with a step locator; the work order and invoice forms call
/// it to select an employee.
class BrowseEmployee final : public BrowseWindow
{
    Q_OBJECT

public:
    /// Started by the frame, in the chain \p chain of its own.
    BrowseEmployee(std::unique_ptr<Context> chain, const ProcedureServices &services,
                   QWidget *parent = nullptr);
    /// Called on \p caller's chain (to select, with the request select on the chain).
    BrowseEmployee(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);

private:
    void configure();
};
