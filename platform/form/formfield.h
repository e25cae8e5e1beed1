#pragma once

#include "formrecord.h"
#include "picture.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QToolButton;

/// One control of a form bound to a field of its record (or, for a display, to a value the
/// window works out), with the settings the window gives it. Made by FormWindow's add
/// functions; its setters return the field so that a window states a control in one line.
class FormField final
{
public:
    enum class Control : quint8
    {
        Entry,
        Memo,
        Check,
        Spin,
        Choice,
        Display,
        Options
    };

    /// Shown but never typed into, and passed over by Tab.
    FormField &readOnly();
    /// The text shown in the form's status line while the control has the focus.
    FormField &status(const QString &text);
    /// Leaves the control out of field recall (editable fields take part unless told).
    FormField &noRecall();
    /// Called after the control's value was taken into the record, before the form's refresh.
    FormField &onAccepted(std::function<void()> handler);
    /// Puts a "..." button beside a date entry that opens the date picker "Select a Date".
    FormField &withCalendar();
    /// Puts a "..." button named \p name beside the entry that calls \p lookup (a picker);
    /// it is off in view mode.
    FormField &withLookup(const QString &name, std::function<void()> lookup);
    /// A step after the value was taken that may refuse it: \p check returns false to keep
    /// the focus in the control (it may have called a picker that puts the value right).
    FormField &acceptStep(std::function<bool()> check);
    /// Bound and kept in the record like any field, but neither shown nor reached by Tab, and
    /// taking no room in the form.
    FormField &hidden();
    /// Typed into like any entry, but passed over by Tab (reached by a click).
    FormField &skippedByTab();

    Control control() const { return m_control; }
    /// The record's handle of the field; -1 for a display of a window value.
    int handle() const { return m_handle; }
    const std::optional<Picture> &picture() const { return m_picture; }
    QWidget *widget() const { return m_widget; }
    QLabel *prompt() const { return m_prompt; }
    QToolButton *calendarButton() const { return m_calendar; }
    QToolButton *lookupButton() const { return m_lookup; }
    bool isHidden() const { return m_hidden; }
    bool isReadOnly() const { return m_readOnly; }
    bool takesPartInRecall() const { return m_recall && !m_readOnly && m_handle >= 0; }
    const QString &statusText() const { return m_status; }

private:
    friend class FormWindow;
    FormField() = default;

    Control m_control = Control::Entry;
    int m_handle = -1;
    FormFieldInfo m_info;
    std::optional<Picture> m_picture;
    QPointer<QWidget> m_widget;
    QLabel *m_prompt = nullptr;
    QToolButton *m_calendar = nullptr;
    QToolButton *m_lookup = nullptr;
    QHBoxLayout *m_cell = nullptr; ///< the entry's line, where its buttons go
    QButtonGroup *m_options = nullptr;
    bool m_hidden = false;
    bool m_skippedByTab = false;
    std::function<bool()> m_acceptStep;
    bool m_readOnly = false;
    bool m_recall = true;
    QString m_status;
    std::function<void()> m_accepted;
    std::function<FormValue()> m_display; ///< the value a display shows
    FormValue m_checked = qint64(1);      ///< check box values
    FormValue m_unchecked = qint64(0);
    QList<QPair<QString, FormValue>> m_choices;
    QString m_shown; ///< the text shown when the record's value was last put into the control
    bool m_wantsCalendar = false;
};
