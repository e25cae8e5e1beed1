// How a form follows the keyboard and the focus: its keys (recall, Esc, Enter), taking a
// control's text when the focus leaves it, and selecting an entry the focus comes to.

#include "formwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

void FormWindow::focusMoved(QWidget *old, QWidget *now)
{
    if (!m_procedure.isOpen() || m_finished)
        return;
    const bool inside = now && isAncestorOf(now);
    if (old && isAncestorOf(old) && !acceptOnLeaving(old, now))
        return;
    m_hadFocus = inside;
    if (inside) {
        const FormField *f = fieldOf(now);
        m_statusLine->setText(f ? f->statusText() : QString());
    }
    // Taking the control left shows the record again, which puts the cursor at the start of
    // every entry: the entry reached is selected after that.
    if (m_selectOnFocus && m_selectOnFocus == now)
        m_selectOnFocus->selectAll();
    m_selectOnFocus = nullptr;
}

bool FormWindow::acceptOnLeaving(QWidget *old, QWidget *now)
{
    if (m_busy)
        return true;
    FormField *f = fieldOf(old);
    if (!f || !edited(*f))
        return true;
    if (f->m_control != FormField::Control::Entry && f->m_control != FormField::Control::Memo)
        return true;
    QString why;
    if (accept(*f, &why))
        return true;
    // Within the form the text is refused at once and the focus kept on it; text left behind
    // when the focus goes to another window stays as typed and is refused on "Save".
    if (now && isAncestorOf(now) && !m_callOpen) {
        m_selectOnFocus = nullptr;
        refuse(*f, why);
    } else {
        m_statusLine->setText(why);
    }
    return false;
}

void FormWindow::noteFocusIn(QWidget *widget, Qt::FocusReason reason)
{
    auto *edit = qobject_cast<QLineEdit *>(widget);
    const FormField *f = edit ? fieldOf(edit) : nullptr;
    if (!f || f->m_control != FormField::Control::Entry)
        return;
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        m_selectOnFocus = edit;
        edit->selectAll();
        break;
    case Qt::ActiveWindowFocusReason:
        // The window came to the front, perhaps by a click that is still to arrive.
        m_activated = true;
        m_selectOnFocus = edit;
        edit->selectAll();
        break;
    case Qt::MouseFocusReason:
        if (!m_hadFocus)
            m_selectOnRelease = edit;
        break;
    default:
        break;
    }
}

bool FormWindow::handleKey(QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QWidget *focus = QApplication::focusWidget();
    if (m_recallOn && key->key() == m_recallKey.key() && mods == m_recallKey.keyboardModifiers()) {
        FormField *f = fieldOf(focus);
        if (f && f->takesPartInRecall() && !isViewOnly())
            recall(*f);
        return true;
    }
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        close();
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
            (focus && (qobject_cast<QPlainTextEdit *>(focus->parentWidget()) ||
                       qobject_cast<QTextEdit *>(focus->parentWidget()))))
            return false; // a new line in multi-line text
        // A list inside the form opens, adds and deletes its own lines with its keys.
        for (const QPointer<QWidget> &slot : m_slots) {
            if (slot && focus && slot->isAncestorOf(focus))
                return false;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(focus)) {
            button->click();
            return true;
        }
        if (m_enterAsTab)
            focusNextChild();
        else
            save();
        return true;
    }
    return false;
}

bool FormWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_finished || !m_filtering)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (auto *w = qobject_cast<QWidget *>(watched))
            noteFocusIn(w, static_cast<QFocusEvent *>(event)->reason());
        return false;
    case QEvent::MouseButtonRelease:
        // The click has placed the cursor; an entry reached by it from elsewhere selects all.
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            if ((edit == m_selectOnRelease || (m_activated && edit->hasFocus())) &&
                !edit->hasSelectedText())
                edit->selectAll();
        }
        m_selectOnRelease = nullptr;
        m_activated = false;
        return false;
    case QEvent::KeyPress:
        m_activated = false;
        break;
    default:
        return false;
    }
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !(w == this || isAncestorOf(w)) || !m_content->isEnabled())
        return false;
    // A key reaches the focus widget and then its parents; act on it once, where it lands
    // (on the form itself when none of its controls has the focus).
    QWidget *focus = QApplication::focusWidget();
    if (w != focus && !(w == this && !isAncestorOf(focus)))
        return false;
    return handleKey(static_cast<QKeyEvent *>(event));
}
