#pragma once

// Reading what a worker process (a second station of a test) says, line by line.

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QProcess>

/// Collects the worker's stdout lines until one starts with \p prefix; false when the worker
/// ended or \p timeoutMs passed first.
inline bool waitForLine(QProcess &p, QByteArrayView prefix, QByteArrayList &lines,
                        int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        while (p.canReadLine()) {
            lines.append(p.readLine().trimmed());
            if (lines.last().startsWith(prefix))
                return true;
        }
        if (p.state() == QProcess::NotRunning || timer.hasExpired(timeoutMs))
            return false;
        p.waitForReadyRead(50);
    }
}
