#pragma once

// What a worker process (a second station of a test) says to the test that started it: one
// line of stdout each, flushed at once, so that the test reads it while the worker runs.

#include "message.h"

#include <QString>

#include <cstdio>

/// Says \p line on stdout.
inline void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

/// Says every message as "message NUMBER TITLE: TEXT" and answers "no", so that a station in
/// trouble says so.
class PrintingMessageSink final : public MessageSink
{
public:
    bool show(const Message &m) override
    {
        say(QStringLiteral("message %1 %2: %3").arg(m.number).arg(m.title, m.text));
        return false;
    }
};
