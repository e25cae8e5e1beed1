#pragma once

// A working folder with the program-wide objects a procedure window needs, its windows shown
// on their own instead of in the frame.

#include "browselist.h"
#include "errormanager.h"
#include "formfield.h"
#include "formwindow.h"
#include "procedureservices.h"
#include "settingsfile.h"
#include "shopfolder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <memory>

/// The ways a list called to select is answered.
enum class SelectAnswer
{
    SelectButton,
    Enter,
    DoubleClick,
    CloseButton,
    CloseBox,
};

struct WindowFixture : ShopFolder
{
    /// The rows of a test of select answers: each way, and whether it completes.
    static void selectAnswerRows()
    {
        QTest::addColumn<SelectAnswer>("how");
        QTest::addColumn<bool>("completed");
        QTest::newRow("Select button") << SelectAnswer::SelectButton << true;
        QTest::newRow("Enter") << SelectAnswer::Enter << true;
        QTest::newRow("double-click") << SelectAnswer::DoubleClick << true;
        QTest::newRow("Close button") << SelectAnswer::CloseButton << false;
        QTest::newRow("close box") << SelectAnswer::CloseBox << false;
    }

    /// Answers \p list, in \p window, as \p how does, on its highlighted row.
    static void answer(QWidget *window, BrowseList *list, SelectAnswer how)
    {
        QTableView *view = list->view();
        switch (how) {
        case SelectAnswer::SelectButton:
            QTest::mouseClick(list->button(BrowseList::Action::Select), Qt::LeftButton);
            break;
        case SelectAnswer::Enter:
            QTest::keyClick(view, Qt::Key_Return);
            break;
        case SelectAnswer::DoubleClick: {
            const QPoint at = view->visualRect(view->currentIndex()).center();
            // The first press of a double-click comes as a click of its own.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        case SelectAnswer::CloseButton:
            QTest::mouseClick(list->button(BrowseList::Action::Close), Qt::LeftButton);
            break;
        case SelectAnswer::CloseBox:
            window->close();
            break;
        }
    }

    ErrorManager errors;
    SettingsFile settings{dir.filePath(QStringLiteral("Ostrevan.INI"))};
    SettingsFile formats{dir.filePath(QStringLiteral("ListFormats.INI")),
                         SettingsFile::Index::None};
    ProcedureServices services{&settings, &errors, &formats, {}};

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

    /// Rows of a column "sign" for a table of amounts at their largest ("") and most negative
    /// ("-", a credit or a return).
    static void signRows()
    {
        QTest::addColumn<QString>("sign");
        QTest::newRow("largest") << QString();
        QTest::newRow("credit") << QStringLiteral("-");
    }

    /// The text the entry of \p field (or the display of that name) shows, with a note when
    /// it is too narrow for it.
    static QString shownWhole(FormWindow &form, const QString &field)
    {
        const QLineEdit *e = entry(form, field);
        if (!e)
            e = form.findChild<QLineEdit *>(field);
        if (!e)
            return QStringLiteral("<no entry %1>").arg(field);
        const QString text = e->text().trimmed();
        if (QFontMetrics(e->font()).horizontalAdvance(text) > e->contentsRect().width())
            return text + QStringLiteral(" <cut by its entry>");
        return text;
    }

    /// The text cell (\p row, \p column) of \p view shows, with a note when its column is too
    /// narrow for it.
    static QString cellWhole(const QTableView &view, int row, int column)
    {
        const QModelIndex index = view.model()->index(row, column);
        const QString text = index.data().toString().trimmed();
        // The cell's margins, as the item delegate draws it.
        const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        if (QFontMetrics(view.font()).horizontalAdvance(text) + margins > view.columnWidth(column))
            return text + QStringLiteral(" <cut by its column>");
        return text;
    }

    /// Closes every window still open (forms before the lists that called them), for a test
    /// to leave nothing behind that reads a folder about to go.
    static void closeAllWindows()
    {
        for (int pass = 0; pass < 3; ++pass) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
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

    /// The open window of class W made the active window, or null when there is none or it
    /// does not become active.
    template <typename W> static W *activeWindow()
    {
        W *w = window<W>();
        if (!w)
            return nullptr;
        w->activateWindow();
        return QTest::qWaitForWindowActive(w) ? w : nullptr;
    }

    /// Opens list window L on a chain of its own into \p list, goes to its last row when
    /// \p last, and asks it for form F with \p request on the highlighted row; gives the form
    /// once active, or null.
    template <typename L, typename F>
    F *openForm(Request request, QPointer<L> &list, bool last = false)
    {
        list = openList<L>(chain());
        if (last)
            list->list()->toLast();
        switch (request) {
        case Request::Insert:
            list->list()->insertRecord();
            break;
        case Request::View:
            list->list()->viewRecord();
            break;
        default:
            list->list()->changeRecord();
            break;
        }
        return activeWindow<F>();
    }
};

/// The text of \p form's entry of \p field, without the blanks around it.
inline QString shown(FormWindow *form, const QString &field)
{
    return WindowFixture::entry(*form, field)->text().trimmed();
}

Q_DECLARE_METATYPE(SelectAnswer)
