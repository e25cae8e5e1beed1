#pragma once

#include "recordformwindow.h"

/// The company form: the shop's address, phones, tax rates and default fees. The name is
/// shown but kept as it is.
class UpdateCompany final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateCompany(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);
};
