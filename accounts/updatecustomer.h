#pragma once

#include "recordformwindow.h"

class BrowseList;

/// The account form: name, address and phones, the account's repair invoices by date and its
/// notes, on three tabs; Enter moves to the next field while it is open.
class UpdateCustomer final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateCustomer(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);

    /// The list of the account's invoices on the "&Repair Invoices" tab.
    BrowseList *invoiceList() const { return m_invoiceList; }

private:
    BrowseList *m_invoiceList = nullptr;
};
