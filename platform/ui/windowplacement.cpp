#include "windowplacement.h"

#include "dialogunits.h"
#include "settingsfile.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace {

const QString keyMaximize = QStringLiteral("Maximize");
const QString keyMinimize = QStringLiteral("Minimize");
const QString keyXPos = QStringLiteral("XPos");
const QString keyYPos = QStringLiteral("YPos");
const QString keyWidth = QStringLiteral("Width");
const QString keyHeight = QStringLiteral("Height");
const QString yes = QStringLiteral("Yes");
const QString no = QStringLiteral("No");

// The widget whose geometry is the window's placement: the MDI child window holding
// \p widget, or else its top-level window.
QWidget *placedWidget(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(w) || w->isWindow())
            return w;
    }
    return widget;
}

std::optional<int> number(const IniDocument &doc, const QString &section, const QString &key)
{
    bool ok = false;
    const int n = doc.value(section, key).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// \p rect moved the least so that it lies inside \p bounds (its top-left corner inside when it
// is larger).
QPoint clampedTopLeft(const QRect &rect, const QRect &bounds)
{
    int x = qMin(rect.left(), bounds.right() + 1 - rect.width());
    int y = qMin(rect.top(), bounds.bottom() + 1 - rect.height());
    return {qMax(x, bounds.left()), qMax(y, bounds.top())};
}

// True when \p size is no smaller than what \p w needs and no larger than the place it opens
// in: its MDI area (once shown), or the largest screen.
bool fits(const QWidget *w, QSize size)
{
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (size.width() < least.width() || size.height() < least.height())
        return false;
    QSize room;
    if (const auto *child = qobject_cast<const QMdiSubWindow *>(w)) {
        if (const QMdiArea *area = child->mdiArea(); area && area->isVisible())
            room = area->viewport()->size();
    } else {
        for (const QScreen *screen : QGuiApplication::screens())
            room = room.expandedTo(screen->availableGeometry().size());
    }
    return !room.isValid() || (size.width() <= room.width() && size.height() <= room.height());
}

} // namespace

namespace WindowPlacement {

bool restore(SettingsFile &settings, const QString &procedure, QWidget *window, bool resizable)
{
    QWidget *w = placedWidget(window);
    const IniDocument doc = settings.snapshot();
    const QString maximize = doc.value(procedure, keyMaximize);
    if (maximize != yes && maximize != no)
        return false;
    const bool wantMaximized = maximize == yes;
    const bool wantMinimized = doc.value(procedure, keyMinimize) == yes;
    const std::optional<int> x = number(doc, procedure, keyXPos);
    const std::optional<int> y = number(doc, procedure, keyYPos);
    const std::optional<int> width = number(doc, procedure, keyWidth);
    const std::optional<int> height = number(doc, procedure, keyHeight);

    const DialogUnits du = DialogUnits::application();
    // A size saved on a larger screen or frame, or one the window's controls no longer fit
    // into (a window closed while squeezed), is no placement to come back to: the window
    // opens as designed instead.
    if (resizable && (width || height)) {
        const QSize size(width ? du.toPixelsX(*width) : w->width(),
                         height ? du.toPixelsY(*height) : w->height());
        if (!fits(w, size))
            return false;
    }

    if (w->isMaximized() && !wantMaximized)
        w->setWindowState(w->windowState() & ~Qt::WindowMaximized);

    if (x || y) {
        QPoint pos = w->pos();
        if (x)
            pos.setX(du.toPixelsX(*x));
        if (y)
            pos.setY(du.toPixelsY(*y));
        w->move(pos);
    }
    if (resizable && (width || height)) {
        QSize size = w->size();
        if (width)
            size.setWidth(du.toPixelsX(*width));
        if (height)
            size.setHeight(du.toPixelsY(*height));
        w->resize(size);
    }

    Qt::WindowStates state = w->windowState();
    if (wantMaximized)
        state |= Qt::WindowMaximized;
    if (wantMinimized)
        state |= Qt::WindowMinimized;
    else
        state &= ~Qt::WindowMinimized;
    if (state != w->windowState())
        w->setWindowState(state);
    return true;
}

bool save(SettingsFile &settings, const QString &procedure, QWidget *window, bool resizable)
{
    const QWidget *w = placedWidget(window);
    const bool maximized = w->isMaximized();
    const bool minimized = w->isMinimized();
    const bool takeEdges = !maximized && !minimized;
    const bool takeSize = takeEdges && resizable;
    const DialogUnits du = DialogUnits::application();
    const QPoint pos = du.toUnits(w->pos());
    const QSize size = du.toUnits(w->size());

    return settings.edit([&](IniDocument &doc) {
        doc.setValue(procedure, keyMaximize, maximized ? yes : no);
        doc.setValue(procedure, keyMinimize, minimized ? yes : no);
        const auto put = [&](const QString &key, bool taken, int value) {
            if (taken)
                doc.setValue(procedure, key, QString::number(value));
            else
                doc.remove(procedure, key);
        };
        put(keyXPos, takeEdges, pos.x());
        put(keyYPos, takeEdges, pos.y());
        put(keyWidth, takeSize, size.width());
        put(keyHeight, takeSize, size.height());
    });
}

void ensureVisibleOnDesktop(QWidget *window)
{
    QWidget *w = placedWidget(window);
    if (w->isMaximized() || w->isMinimized())
        return;

    if (auto *child = qobject_cast<QMdiSubWindow *>(w)) {
        QMdiArea *area = child->mdiArea();
        // Before the area is shown its size is not yet the one the user will see.
        if (!area || !area->isVisible())
            return;
        const QRect bounds = area->viewport()->rect();
        // A child window larger than the area is made to fit it, so that no part of it (its
        // buttons at the bottom) opens out of reach; not below the least its layout needs.
        const QSize fitted =
            child->size().boundedTo(bounds.size()).expandedTo(child->minimumSizeHint());
        if (fitted != child->size())
            child->resize(fitted);
        if (!bounds.contains(child->geometry()))
            child->move(clampedTopLeft(child->geometry(), bounds));
        return;
    }

    const QRect rect(w->pos(), w->frameGeometry().size());
    QRegion desktop;
    QRect best;
    qint64 bestArea = -1;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        desktop += available;
        const QRect common = available.intersected(rect);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = available;
        }
    }
    if (desktop.isEmpty() || QRegion(rect).subtracted(desktop).isEmpty())
        return;
    // Off every screen: the primary one takes it.
    if (bestArea == 0 && QGuiApplication::primaryScreen())
        best = QGuiApplication::primaryScreen()->availableGeometry();
    w->move(clampedTopLeft(rect, best));
}

} // namespace WindowPlacement
