#pragma once

#include "recordformwindow.h"

class BrowseList;
class ChildList;
class QPushButton;

/// The purchase order form: the order's number, date, requisitioner and shipping terms, its
/// vendor and ship-to address, its lines with their buttons, and the sums worked out from the
/// stored lines with the shipping, other charges and the order total. Whenever a line is stored
/// or deleted the sums and the total are stored at once; the form's other edits wait for
/// "Save". "Print P.O." stores the form's values first and prints what was stored.
class UpdatePurHead final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdatePurHead(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);

    BrowseList *lineList() const;
    QPushButton *printButton() const { return m_print; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyDefaults(Request request);
    /// Reads the vendor the order names into the Vendor buffer (blank when there is none);
    /// true when found.
    bool lookUpVendor();
    /// Works out the three sums from every stored line of the order; false after a read error
    /// or a sum that does not fit its field (said in a message).
    bool sumLines();
    void workOutTotal();
    void linesChanged();
    bool vendorAccepted();
    void checkVendorOnEntry();
    void pickVendor();
    void print();

    ChildList *m_lines = nullptr;
    QPushButton *m_print = nullptr;
    QWidget *m_vendorEntry = nullptr;
    QList<int> m_sumFields;
    int m_extended = -1;
    int m_tax1 = -1;
    int m_tax2 = -1;
    int m_core = -1;
};
