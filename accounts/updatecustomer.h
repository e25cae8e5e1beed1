#pragma once

#include "childlist.h"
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

    /// The invoice form the "&Repair Invoices" list adds, opens and deletes through, set once
    /// by the program (the invoice form lives above the accounts); without one the list's
    /// buttons stay off.
    static void setInvoiceForm(ChildList::FormMaker make);

private:
    /// Stores the form's values before the invoice form is called, as an update that another
    /// station's change refuses (message 7), and then the form is not called.
    bool storeBeforeCall();

    BrowseList *m_invoiceList = nullptr;
};
