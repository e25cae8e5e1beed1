/*
 * Gives every sink a default answer() built on show(), and implements a sink for tests that
 * records each message and answers questions from a queue, then from its default.
 */
#include "message.h"

MessageAnswer MessageSink::answer(const Message &m)
{
    const bool yes = show(m);
    if (m.buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return yes ? MessageAnswer::Yes : MessageAnswer::No;
}

bool CapturingMessageSink::show(const Message &m)
{
    // show() goes through answer(), so each message is recorded once; a queued Cancel reads as
    // false.
    const MessageAnswer a = answer(m);
    return a == MessageAnswer::Ok || a == MessageAnswer::Yes;
}

MessageAnswer CapturingMessageSink::answer(const Message &m)
{
    m_messages.append(m);
    if (m.buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return m_default ? MessageAnswer::Yes : MessageAnswer::No;
}

void CapturingMessageSink::queueAnswers(const QList<bool> &answers)
{
    for (bool yes : answers)
        m_answers.append(yes ? MessageAnswer::Yes : MessageAnswer::No);
}

QList<int> CapturingMessageSink::numbers() const
{
    QList<int> n;
    for (const Message &m : m_messages)
        n.append(m.number);
    return n;
}
