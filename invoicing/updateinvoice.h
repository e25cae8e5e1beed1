#pragma once

#include "recordformwindow.h"

class BrowseList;
class ChildList;
class QPushButton;

/// The invoice form: who the invoice is for, the employee, the vehicle, the lines (through the
/// line form), the payments (edited in place in their list), the notes and the charges: the
/// sums of the lines, the fees, the credit, the total, payments received, balance and change
/// due. Whenever a line or a payment is stored or deleted the invoice's sums and totals are
/// stored at once; the form's other edits wait for "Save". A new invoice takes the company's
/// fees; a stored one keeps its own. "Print Invoice" stores the form's values first and prints
/// what was stored.
class UpdateInvoice final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateInvoice(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);
    ~UpdateInvoice() override;

    BrowseList *lineList() const;
    BrowseList *paymentList() const;
    QPushButton *printButton() const { return m_print; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applyDefaults(Request request);
    /// Reads the account and employee the form names and works out the totals.
    void lookUp();
    /// Works out the line and payment sums from every stored line and payment of the invoice
    /// into the buffer; false after a read error or a sum that does not fit (said).
    bool sumLists();
    /// Works out total, balance and change from the buffer's sums, fees and credit; false
    /// (the amounts as they were) when one does not fit, said when \p tell.
    bool workOutTotals(bool tell);
    void listChanged(bool payment);
    /// Takes a typed account number on file (or none yet); calls the picker for one that
    /// does not exist.
    bool accountAccepted();
    void pickAccount();
    void pickEmployee();
    void print();

    ChildList *m_lines = nullptr;
    ChildList *m_payments = nullptr;
    QPushButton *m_print = nullptr;
    QList<int> m_sumFields;
    QString m_employeeName;
    bool m_rrdOpen = false;
};
