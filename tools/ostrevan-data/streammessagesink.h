#pragma once

#include "messages.h"

#include <QTextStream>

/// Writes each message to a text stream as "Title: text", a '|' in the text starting a new
/// (indented) line, and answers every question with no, so that the tool never waits for a
/// user.
class StreamMessageSink final : public MessageSink
{
public:
    explicit StreamMessageSink(QTextStream &out) : m_out(out) {}

    /// Text put before each message to say what it is about, such as "row 4: ".
    void setPrefix(const QString &prefix) { m_prefix = prefix; }

    bool show(const Message &m) override
    {
        QString text = m.text;
        text.replace(u'|', QStringLiteral("\n  "));
        m_out << m_prefix << m.title << ": " << text << '\n';
        const bool question = m.buttons != MessageButtons::Ok;
        if (question)
            m_out << "  (answered no)\n";
        m_out.flush();
        return !question;
    }

private:
    QTextStream &m_out;
    QString m_prefix;
};
