#pragma once

#include "reportitem.h"

#include <QList>

/// One printed page: its number, counted from 1, and what prints on it.
struct ReportPage
{
    int number = 0;
    QList<ReportItem> items;
};
