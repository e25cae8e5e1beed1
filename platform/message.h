#pragma once

// A message shown to the user: caption, icon, buttons and text, and the one interface through
// which every message reaches the user (a message box in windows, a captured list in tests,
// standard error in the command-line tool).

#include <QList>
#include <QString>

enum class MessageIcon : quint8 { Information, Exclamation, Question };
enum class MessageButtons : quint8 { Ok, YesNo };

struct Message
{
    int number = 0;
    QString title;
    QString text; ///< placeholders filled in; '|' starts a new line
    MessageIcon icon = MessageIcon::Exclamation;
    MessageButtons buttons = MessageButtons::Ok;
};

/// Shows messages and answers their questions.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    /// Shows \p m; returns true for "Yes" (always true for a message that only informs).
    virtual bool show(const Message &m) = 0;
};

/// Keeps every message shown and answers questions from a queue (default: \p defaultAnswer).
class CapturingMessageSink final : public MessageSink
{
public:
    explicit CapturingMessageSink(bool defaultAnswer = false) : m_default(defaultAnswer) {}
    bool show(const Message &m) override;
    void queueAnswers(QList<bool> answers) { m_answers += answers; }
    const QList<Message> &messages() const { return m_messages; }
    QList<int> numbers() const;
    void clear() { m_messages.clear(); }

private:
    bool m_default;
    QList<bool> m_answers;
    QList<Message> m_messages;
};

