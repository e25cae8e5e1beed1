#pragma once

#include "recordformwindow.h"

/// The purchase order line form: the product ordered, its quantity, unit cost and unit core
/// charge, whether each of the two taxes applies, the core-return details and a repair invoice
/// reference, with the line's extended amount, taxes, core charge and total worked out exactly
/// whenever one of the five controls they follow from is changed.
class UpdatePurItems final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdatePurItems(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);

private:
    /// Works out the line's amounts from its quantity, cost, core charge and boxes; false,
    /// after a message naming the amount, when one does not fit its field.
    bool workOut();

    Decimal m_rate1;
    Decimal m_rate2;
};
