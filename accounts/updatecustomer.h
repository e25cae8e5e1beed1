#pragma once

#include "recordformwindow.h"

#include <memory>

class BrowseList;
class RecordView;

/// The account form: name, address and phones, the account's repair invoices by date and its
/// notes, on three tabs; Enter moves to the next field while it is open.
class UpdateCustomer final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateCustomer(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);
    ~UpdateCustomer() override;

    /// The list of the account's invoices on the "&Repair Invoices" tab.
    BrowseList *invoiceList() const { return m_invoiceList; }

private:
    std::unique_ptr<RecordView> m_invoices;
    BrowseList *m_invoiceList = nullptr;
};
