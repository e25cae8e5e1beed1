#pragma once

// The numbered messages of the storage layer, and the result every storage operation returns.

#include "message.h"

/// The values put into a numbered message's placeholders.
struct MessageArgs
{
    QString file;      ///< %File
    QString key;       ///< %Key and %Message
    QString errorText; ///< %ErrorText
};

/// Builds numbered message \p number with its title, icon, buttons and filled-in text.
Message numberedMessage(int number, const MessageArgs &args = {});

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
