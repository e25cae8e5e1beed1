/*
 * Shows a calendar in a dialog window that deletes itself, and reports the chosen Julian day, or
 * nothing, through a continuation that is used once. pick() builds and shows the window with the
 * calendar focused. choose() is reached by activating a date, by OK or by Enter; it answers the
 * selected day and closes. Every close, whether by Esc, Cancel or the title bar, goes through
 * closeEvent(), which answers nothing. Because answerWith() empties the continuation on its first
 * use, only the first answer is delivered.
 */
#include "datepicker.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDate>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

DatePicker *DatePicker::pick(QWidget *parent, qint32 day, Answer answer, const QString &title)
{
    auto *picker = new DatePicker(parent, day, std::move(answer), title);
    picker->show();
    picker->raise();
    picker->activateWindow();
    picker->m_calendar->setFocus();
    return picker;
}

DatePicker::DatePicker(QWidget *parent, qint32 day, Answer answer, const QString &title)
    : QWidget(parent, Qt::Dialog)
    , m_answer(std::move(answer))
{
    // close() deletes the window after closeEvent() has run, so the pointer pick() returns is good
    // only until the answer has gone out.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setGridVisible(true);
    // A day of 0 or below, or one that gives no valid date, starts the calendar at today.
    const QDate start = day > 0 ? QDate::fromJulianDay(day) : QDate();
    m_calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(buttons);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePicker::choose);
    connect(buttons, &QDialogButtonBox::accepted, this, &DatePicker::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
}

void DatePicker::choose()
{
    answerWith(qint32(m_calendar->selectedDate().toJulianDay()));
    close();
}

void DatePicker::answerWith(std::optional<qint32> day)
{
    // Answer once: closing after a choice must not answer "nothing" as well.
    Answer answer = std::exchange(m_answer, nullptr);
    if (answer)
        answer(day);
}

void DatePicker::closeEvent(QCloseEvent *event)
{
    answerWith(std::nullopt);
    event->accept();
}

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    QWidget::keyPressEvent(event);
}
