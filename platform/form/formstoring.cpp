// Storing a form's record while the form stays open: before a printout, after lines changed
// the sums it keeps, and while a procedure it called is open.

#include "formwindow.h"

#include "message.h"
#include "shownvalue.h"

#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

/// Message 7 or 8: the record was changed by another station since it was read.
bool changedElsewhere(const FormSaveResult &r)
{
    return r.message == 7 || r.message == 8;
}

} // namespace

bool FormWindow::storeNow()
{
    if (isViewOnly() || !m_procedure.isOpen() || !takeAll())
        return false;
    const QByteArray pending = m_record.snapshot();
    const FormSaveResult r = m_record.update();
    if (r.saved) {
        m_stored = m_record.snapshot();
        return true;
    }
    if (changedElsewhere(r))
        showStoredVersion(pending);
    else
        redisplay();
    return false;
}

bool FormWindow::takeStoredFields(const QList<int> &handles, const std::function<void()> &follow)
{
    if (!m_procedure.isOpen())
        return false;
    const QByteArray pending = m_record.snapshot();
    if (!m_record.reread()) {
        m_record.restore(pending);
        return false;
    }
    const QByteArray now = m_record.snapshot();
    // The version the form knew with these fields as stored now: any other difference is
    // another station's change.
    m_record.restore(m_stored);
    for (int h : handles)
        m_record.setValue(h, m_record.valueIn(now, h));
    const bool onlyThese = m_record.snapshot() == now;
    m_record.restore(now);
    if (!onlyThese) {
        showStoredVersion(pending);
        return false;
    }
    m_stored = now;
    // The stored fields are no edit of the user's: the record the form opened with takes them.
    m_record.restore(m_opened);
    for (int h : handles)
        m_record.setValue(h, m_record.valueIn(now, h));
    m_opened = m_record.snapshot();
    m_record.restore(pending);
    for (int h : handles)
        m_record.setValue(h, m_record.valueIn(now, h));
    if (follow)
        follow();
    redisplay();
    return true;
}

void FormWindow::showStoredVersion(const QByteArray &pending)
{
    // The record holds the version stored now, which Save from now on stores over.
    const QByteArray stored = m_record.snapshot();
    m_stored = stored;
    QStringList kept;
    for (FormField &f : m_fields) {
        const int h = f.m_handle;
        // A read-only field is worked out (a sum, a total), unless a picker fills it.
        if (h < 0 || !f.m_widget || (f.m_readOnly && !f.m_lookup))
            continue;
        const FormValue typed = m_record.valueIn(pending, h);
        if (typed == m_record.valueIn(m_opened, h))
            continue;
        // What the user typed and did not store goes back over the stored version.
        m_record.setValue(h, typed);
        const FormValue there = m_record.valueIn(stored, h);
        if (typed == there)
            continue;
        const auto shown = [&f](const FormValue &v) {
            return (f.m_picture ? f.m_picture->formatValue(v) : plainText(v)).trimmed();
        };
        const QString prompt =
            f.m_prompt ? f.m_prompt->text().remove(u'&').remove(u':').simplified() : QString();
        kept.append(u"%1 \u201c%2\u201d (stored: \u201c%3\u201d)"_s.arg(prompt, shown(typed),
                                                                        shown(there)));
    }
    m_opened = stored;
    Q_EMIT storedVersionShown();
    refresh();

    const QString what = m_recordName ? m_recordName() : windowTitle();
    Message m;
    m.title = windowTitle();
    m.icon = MessageIcon::Exclamation;
    if (kept.isEmpty()) {
        m.text = u"%1 was changed at another station: the form now shows it as stored, with "
                 "its lists and sums."_s.arg(what);
    } else {
        m.text =
            u"%1 was changed at another station: your changes were not stored. They are "
            "shown again over the stored record, so you can save them over it or close:\n\n"_s.arg(
                what) +
            kept.join(u'\n');
    }
    m_chain.messages().show(m);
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
