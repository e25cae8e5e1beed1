#pragma once

#include "browsewindow.h"

/// The account picker, called on its caller's chain with the request select: by number, last
/// name or business name, chosen by its tab, each with a step locator. It answers completed
/// with the chosen account in the chain's Customer buffer, or cancelled when closed without one.
class SelectCustomer final : public BrowseWindow
{
    Q_OBJECT

public:
    SelectCustomer(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);
};
