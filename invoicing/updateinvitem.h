#pragma once

#include "invoiceamounts.h"
#include "recordformwindow.h"

/// The invoice line form: product number, description, quantity and price, whether each of
/// the two taxes applies, and the taxes and extended price worked out with the company's
/// rates. A tax may be typed over; it is worked out again when the quantity, the price or its
/// box changes, and whenever the line is opened. The extended price is passed over by Tab.
class UpdateInvItem final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateInvItem(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);

private:
    /// Works out the amounts \p change replaces; false, after a message naming the amount,
    /// when one does not fit (the line then keeps its amounts).
    bool workOut(LineChange change);
    bool checkBeforeSave();

    TaxRates m_rates;
    // The quantity and price the amounts were last worked out from.
    qint16 m_workedQuantity = 0;
    Decimal m_workedPrice;
};
