/*
 * Drives a ReportPaginator from a ReportSource in timed slices. start copies the layout, creates
 * the paginator and progress window, and schedules the first slice. Each slice reads records until
 * the source ends or a count or time budget runs out, updates the percent, and reschedules itself.
 * end stops the timer and disposes of the window, after which the run emits one ending signal.
 */
#include "reportrun.h"

#include "message.h"
#include "reportpaper.h"
#include "reportpaginator.h"
#include "reportprogresswindow.h"
#include "reportsource.h"

using namespace Qt::StringLiterals;

ReportRun::ReportRun(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReportRun::slice);
}

ReportRun::~ReportRun()
{
    if (m_window)
        delete m_window.data();
}

qint64 ReportRun::processed() const
{
    return m_paginator ? m_paginator->recordCount() : 0;
}

void ReportRun::start(ReportSource &source, const ReportLayout &layout, MessageSink &messages)
{
    if (m_running)
        return;
    m_running = true;
    m_source = &source;
    m_messages = &messages;
    m_layout = layout;
    m_layout.page.pageSize = reportPaper(m_layout.page.pageSize);
    m_paginator = std::make_unique<ReportPaginator>(m_layout);
    m_percent = -1;

    m_window = new ReportProgressWindow(
        m_progressTitle.isEmpty() ? m_layout.title : m_progressTitle, m_progressParent);
    connect(m_window, &ReportProgressWindow::cancelRequested, this, &ReportRun::cancel);
    // Without a record count, the window shows a busy bar from the start.
    m_window->setPercent(source.countHint() > 0 ? 0 : -1);
    m_window->show();
    m_timer.start(0);
}

void ReportRun::slice()
{
    if (!m_running)
        return;
    m_clock.start();
    bool atEnd = false;
    int read = 0;
    while (true) {
        if (!m_source->next()) {
            atEnd = true;
            break;
        }
        m_paginator->add(*m_source);
        ++read;
        if ((m_recordsPerSlice > 0 && read >= m_recordsPerSlice) || m_clock.elapsed() >= m_budget)
            break;
    }

    const qint64 expected = m_source->countHint();
    if (expected > 0) {
        // Shows 100 only at the end and at most 99 before it; for example, 150 of 200 expected
        // records gives 75.
        const int percent =
            atEnd ? 100 : int(std::min<qint64>(99, m_paginator->recordCount() * 100 / expected));
        if (percent != m_percent) {
            m_percent = percent;
            if (m_window)
                m_window->setPercent(percent);
            Q_EMIT progressed(percent);
        }
    }

    if (!atEnd) {
        // The wait subtracts the time the slice took: a 30 ms slice with a 100 ms interval waits
        // 70 ms.
        m_timer.start(std::max<qint64>(0, m_interval - m_clock.elapsed()));
        return;
    }

    if (m_source->failed()) {
        end();
        Q_EMIT cancelled();
        return;
    }
    if (m_paginator->recordCount() == 0) {
        end();
        Message m;
        m.title = u"No Records"_s;
        m.text = u"There are no records available to process."_s;
        m.icon = MessageIcon::Information;
        m_messages->show(m);
        Q_EMIT empty();
        return;
    }
    // The document is taken before end() and the signal comes after it, so handlers see a stopped
    // run and may start another.
    ReportDocument document = m_paginator->finish();
    end();
    Q_EMIT finished(document);
}

void ReportRun::cancel()
{
    if (!m_running)
        return;
    end();
    Q_EMIT cancelled();
}

void ReportRun::end()
{
    m_running = false;
    m_timer.stop();
    if (m_window) {
        m_window->disconnect(this);
        m_window->hide();
        // The run may end inside a click on the window's own "Cancel" button.
        m_window->deleteLater();
        m_window = nullptr;
    }
}
