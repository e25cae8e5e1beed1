#pragma once

#include "recordformwindow.h"

/// The work order line form: the line's type, description, quantity and price, whether each
/// of the two taxes applies, and the extended price and taxes worked out from them with the
/// company's rates. A line is stored only with a type and with amounts that fit their fields
/// and the work order's subtotals.
class UpdateWorkOrderLine final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateWorkOrderLine(Context &ctx, const ProcedureServices &services,
                        QWidget *parent = nullptr);

private:
    /// Works out the taxes (and with \p extended the extended price) from the price, the
    /// quantity and the boxes; false, after a message naming the amount, when one does not fit.
    bool workOut(bool extended);
    bool checkBeforeSave();

    Decimal m_rate1;
    Decimal m_rate2;
};
