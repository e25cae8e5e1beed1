// Storing a form's record while the form stays open: before a printout, after lines changed
// the sums it keeps, and while a procedure it called is open.

#include "formwindow.h"

#include <QApplication>

bool FormWindow::storeNow()
{
    if (isViewOnly() || !m_procedure.isOpen() || !takeAll())
        return false;
    const FormSaveResult r = m_record.update();
    // On a refusal the record holds what is stored now: another station's version.
    m_stored = m_record.snapshot();
    if (!r.saved) {
        redisplay();
        return false;
    }
    return true;
}

bool FormWindow::storeFields(const QList<int> &handles, const std::function<void()> &follow)
{
    if (isViewOnly() || !m_procedure.isOpen())
        return false;
    const QByteArray pending = m_record.snapshot();
    // The stored version with only these fields changed: edits not yet saved stay out.
    m_record.restore(m_stored);
    for (int h : handles)
        m_record.setValue(h, m_record.valueIn(pending, h));
    if (follow)
        follow();
    const FormSaveResult r = m_record.update();
    if (!r.saved) {
        // The record now holds the version stored by another station, which the form shows.
        m_stored = m_record.snapshot();
        m_opened = m_stored;
        redisplay();
        return false;
    }
    m_stored = m_record.snapshot();
    // The stored fields are no edit of the user's: the record the form opened with takes them.
    m_record.restore(m_opened);
    for (int h : handles)
        m_record.setValue(h, m_record.valueIn(pending, h));
    if (follow)
        follow();
    m_opened = m_record.snapshot();
    m_record.restore(pending);
    return true;
}

void FormWindow::keepAsStored()
{
    if (m_saveAs != Request::Insert)
        return;
    m_record.keepInserted();
    m_saveAs = Request::Change;
    m_opened = m_stored;
}

void FormWindow::setCallOpen(bool open)
{
    if (open == m_callOpen)
        return;
    m_callOpen = open;
    if (open) {
        QWidget *focus = QApplication::focusWidget();
        m_focusBeforeCall = focus && isAncestorOf(focus) ? focus : nullptr;
        ++m_busy;
        setEnabled(false);
        --m_busy;
        return;
    }
    ++m_busy;
    setEnabled(true);
    if (m_focusBeforeCall)
        m_focusBeforeCall->setFocus(Qt::OtherFocusReason);
    --m_busy;
}

void FormWindow::refocus(FormField &control)
{
    if (!control.m_widget)
        return;
    ++m_busy;
    control.m_widget->setFocus(Qt::OtherFocusReason);
    --m_busy;
}
