#pragma once

// Finding the windows a frame test drives: a top-level dialog shown, and a child window of the
// frame holding a given procedure.

#include "main.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

/// The visible top-level dialog of type D, if any.
template <typename D> D *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<D *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

/// The newest child window of the frame holding a W.
template <typename W> W *child(Main *frame)
{
    W *found = nullptr;
    for (QMdiSubWindow *sub : frame->area()->subWindowList())
        if (auto *w = qobject_cast<W *>(sub->widget()))
            found = w;
    return found;
}
