#pragma once

#include "recordformwindow.h"

class BrowseList;
class ChildList;
class QPushButton;

/// The work order form: office, customer and vehicle information, the description of the
/// work, the lines with their buttons, and the estimated costs: the six subtotals worked out
/// from the stored lines, the fees, the credit and the total. Whenever a line is stored or
/// deleted the subtotals and the total are stored at once; the form's other edits wait for
/// "Save". "Print Work Order" stores the form's values first and prints what was stored.
class UpdateWorkOrderHeader final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateWorkOrderHeader(Context &ctx, const ProcedureServices &services,
                          QWidget *parent = nullptr);

    BrowseList *lineList() const;
    QPushButton *printButton() const { return m_print; }

private:
    void applyDefaults(Request request);
    /// Reads the account and employee the form names, and works out the total.
    void lookUp();
    /// Works out the six subtotals from every stored line of the work order; false after a
    /// read error or a sum that does not fit its field (said in a message).
    bool sumLines();
    /// Works out the total from the header's sums and fees into the buffer; false (the total
    /// as it was) when it does not fit.
    bool workOutTotal(bool tell);
    void linesChanged();
    /// Fills the blank customer fields from the account found; typed text stays.
    void fillCustomer();
    bool accountAccepted();
    bool employeeAccepted();
    void pickAccount();
    void pickEmployee();
    void print();

    ChildList *m_lines = nullptr;
    QPushButton *m_print = nullptr;
    QList<int> m_sumFields;
    bool m_customerFound = false;
    bool m_employeeFound = false;
};
