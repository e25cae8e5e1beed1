#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QCalendarWidget;

/// The date picker "Select a Date": a small calendar window that answers the chosen day
/// number (Julian day number, as date fields hold it) through a continuation, or nothing when
/// it is closed without a choice. It deletes itself once it has answered.
class DatePicker final : public QWidget
{
    Q_OBJECT

public:
    using Answer = std::function<void(std::optional<qint32> day)>;

    /// Opens a picker over \p parent starting at \p day (today when 0 or not a date) and
    /// calls \p answer once.
    static DatePicker *pick(QWidget *parent, qint32 day, Answer answer,
                            const QString &title = QStringLiteral("Select a Date"));

    QCalendarWidget *calendar() const { return m_calendar; }
    /// Answers the day selected in the calendar and closes.
    void choose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    DatePicker(QWidget *parent, qint32 day, Answer answer, const QString &title);
    void answerWith(std::optional<qint32> day);

    QCalendarWidget *m_calendar = nullptr;
    Answer m_answer;
};
