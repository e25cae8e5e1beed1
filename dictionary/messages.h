#pragma once

// The numbered messages of the storage layer and the one interface through which every message
// reaches the user (a message box in windows, a captured list in tests, stderr in the tool).

#include <QList>
#include <QString>

#include <functional>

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

/// The values put into a numbered message's placeholders.
struct MessageArgs
{
    QString file;      ///< %File
    QString key;       ///< %Key and %Message
    QString errorText; ///< %ErrorText
};

/// Builds numbered message \p number with its title, icon, buttons and filled-in text.
Message numberedMessage(int number, const MessageArgs &args = {});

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

/// The outcome of a storage operation: ok, or the reason it did not happen. A failure carries
/// the number of the message that was shown for it (0 when nothing was shown).
class Result final
{
public:
    enum class Code : quint8 { Ok, NotFound, EndOfFile, NotConfirmed, Error };

    Result() = default;
    static Result ok() { return Result(); }
    static Result error(int message, QString text = {}) { return Result(Code::Error, message, std::move(text)); }
    static Result notFound() { return Result(Code::NotFound, 0, {}); }
    static Result endOfFile() { return Result(Code::EndOfFile, 0, {}); }
    static Result notConfirmed() { return Result(Code::NotConfirmed, 0, {}); }

    bool isOk() const { return m_code == Code::Ok; }
    explicit operator bool() const { return isOk(); }
    Code code() const { return m_code; }
    int message() const { return m_message; }
    /// The full text of the message shown, for callers that report it elsewhere.
    const QString &text() const { return m_text; }

private:
    Result(Code c, int m, QString t) : m_code(c), m_message(m), m_text(std::move(t)) {}
    Code m_code = Code::Ok;
    int m_message = 0;
    QString m_text;
};
