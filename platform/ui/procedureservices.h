#pragma once

// What a procedure window needs of the program besides its chain: the settings file its
// placement is kept in, the error manager, and the place its windows, and the windows of the
// procedures it calls, are shown in.

#include <functional>

class ErrorManager;
class SettingsFile;
class QWidget;

struct ProcedureServices
{
    SettingsFile *settings = nullptr;
    ErrorManager *errors = nullptr;
    /// Where lists keep their named column layouts ("List Format Setup"); none: no formats.
    SettingsFile *listFormats = nullptr;
    /// Shows a procedure's window (as a child window of the frame); the window is deleted
    /// once it has closed. Without it the window is shown as a window of its own.
    std::function<void(QWidget *window)> show;
    /// The number of the shop's own company record, which new work orders, invoices and
    /// purchase orders belong to; 0 before the frame has read it.
    int defaultCompanyNbr = 0;

    /// Shows \p window with show, or on its own.
    void showWindow(QWidget *window) const;
};
