#pragma once

#include "recordformwindow.h"

/// The vendor form; a new vendor's identifier is reserved when the list primes it and may be
/// typed over before saving.
class UpdateVendor final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateVendor(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);
};
