#pragma once

#include "recordformwindow.h"

/// The employee form; Enter moves to the next field while it is open.
class UpdateEmployee final : public RecordFormWindow
{
    Q_OBJECT

public:
    UpdateEmployee(Context &ctx, const ProcedureServices &services, QWidget *parent = nullptr);
};
