#pragma once

// The check a golden-file test of a printout makes first: every font of its layout prints in
// the installed face, so that a machine without the face fails with the package to install
// instead of a layout that differs line by line.

#include "reportfont.h"
#include "reportlayout.h"

#include <QTest>

/// Fails the running test, naming the face and its package, unless every font of \p layout
/// resolves to the installed face.
#define QVERIFY_PRINTOUT_FONTS(layout)                                                             \
    do {                                                                                           \
        const QStringList fontProblems_ = reportFontProblems(reportFonts(layout));                 \
        QVERIFY2(fontProblems_.isEmpty(), qPrintable(fontProblems_.join(u'\n')));                  \
    } while (false)
