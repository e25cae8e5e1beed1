#pragma once

// A message shown to the user: caption, icon, buttons and text, and the one interface through
// which every message reaches the user (a message box in windows, a captured list in tests,
// standard error in the command-line tool).

#include <QList>
#include <QString>

enum class MessageIcon : quint8
{
    Information,
    Exclamation,
    Question
};
enum class MessageButtons : quint8
{
    Ok,
    YesNo,
    YesNoCancel
};
/// The button the user pressed to close a message.
enum class MessageAnswer : quint8
{
    Ok,
    Yes,
    No,
    Cancel
};

struct Message
{
    int number = 0;
    QString title;
    QString text; ///< placeholders filled in; '|' starts a new line
    MessageIcon icon = MessageIcon::Exclamation;
    MessageButtons buttons = MessageButtons::Ok;
    /// The button that Enter presses; when it is not one of \c buttons the first button is.
    MessageAnswer defaultButton = MessageAnswer::Ok;
    /// The words on the Yes and No buttons when they answer something else ("&Keep",
    /// "&Delete"); empty: Yes and No.
    QString yesText = {};
    QString noText = {};
};

/// Shows messages and answers their questions.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    /// Shows \p m; returns true for "Yes" (always true for a message that only informs).
    virtual bool show(const Message &m) = 0;
    /// Shows \p m and returns the button pressed; by default Ok for a message that only
    /// informs, otherwise Yes or No from show() (never Cancel).
    virtual MessageAnswer answer(const Message &m);
};

/// Keeps every message shown and answers questions from a queue (default: \p defaultAnswer).
class CapturingMessageSink final : public MessageSink
{
public:
    explicit CapturingMessageSink(bool defaultAnswer = false)
        : m_default(defaultAnswer)
    {
    }
    bool show(const Message &m) override;
    /// Records \p m; Ok for a message that only informs, else the next queued answer.
    MessageAnswer answer(const Message &m) override;
    /// Queues answers to questions: true is Yes, false is No.
    void queueAnswers(const QList<bool> &answers);
    /// Queues answers to questions, Cancel included.
    void queueAnswers(const QList<MessageAnswer> &answers) { m_answers += answers; }
    const QList<Message> &messages() const { return m_messages; }
    QList<int> numbers() const;
    void clear() { m_messages.clear(); }

private:
    bool m_default;
    QList<MessageAnswer> m_answers;
    QList<Message> m_messages;
};
