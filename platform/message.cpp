#include "message.h"

bool CapturingMessageSink::show(const Message &m)
{
    m_messages.append(m);
    if (m.buttons == MessageButtons::Ok)
        return true;
    return m_answers.isEmpty() ? m_default : m_answers.takeFirst();
}

QList<int> CapturingMessageSink::numbers() const
{
    QList<int> n;
    for (const Message &m : m_messages)
        n.append(m.number);
    return n;
}
