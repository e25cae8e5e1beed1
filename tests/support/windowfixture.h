#pragma once

// A working folder with the program-wide objects a procedure window needs, its windows shown
// on their own instead of in the frame.

#include "errormanager.h"
#include "formfield.h"
#include "formwindow.h"
#include "procedureservices.h"
#include "settingsfile.h"
#include "shopfolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <memory>

struct WindowFixture : ShopFolder
{
    ErrorManager errors;
    SettingsFile settings{dir.filePath(QStringLiteral("Ostrevan.INI"))};
    ProcedureServices services{&settings, &errors, {}};

    /// A chain of its own for a list the frame would start.
    std::unique_ptr<Context> chain() { return std::make_unique<Context>(db, sink); }

    /// Opens list window W made from \p chainOrCaller (a chain of its own or the caller's).
    template <typename W, typename C> W *openList(C &&chainOrCaller)
    {
        auto *w = new W(std::forward<C>(chainOrCaller), services);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->open();
        return w;
    }

    /// The entry of \p field in \p form, or null.
    static QLineEdit *entry(FormWindow &form, const QString &field)
    {
        FormField *f = form.field(field);
        return f ? qobject_cast<QLineEdit *>(f->widget()) : nullptr;
    }

    /// The open window of class W (the last one opened), or null.
    template <typename W> static W *window()
    {
        W *found = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *x = qobject_cast<W *>(w); x && x->isVisible())
                found = x;
        return found;
    }
};
