#pragma once

#include "reportdocument.h"
#include "reportlayout.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class MessageSink;
class ReportPaginator;
class ReportProgressWindow;
class ReportSource;
class QWidget;

/// Processes the records of a source into report pages in slices on a timer, so that the
/// windows stay responsive without a nested event loop, while a progress window shows how far
/// it has got. It ends in exactly one of three ways: finished() with the pages; cancelled()
/// when the user cancels or the source fails to read (nothing is printed); empty() when the
/// source gives no record, after the message "No Records" / "There are no records available to
/// process." (nothing is printed).
class ReportRun final : public QObject
{
    Q_OBJECT

public:
    explicit ReportRun(QObject *parent = nullptr);
    ~ReportRun() override;

    /// The time between slices, in milliseconds; 100 unless set.
    void setInterval(int milliseconds) { m_interval = milliseconds; }
    /// The most records a slice reads; 0 (the default) for as many as fit its time budget.
    void setRecordsPerSlice(int records) { m_recordsPerSlice = records; }
    /// How long a slice may read records, in milliseconds; 50 unless set.
    void setSliceBudget(int milliseconds) { m_budget = milliseconds; }
    /// Where the progress window opens; none for a window of its own.
    void setProgressParent(QWidget *parent) { m_progressParent = parent; }
    /// The title of the progress window; the layout's title unless set.
    void setProgressTitle(const QString &title) { m_progressTitle = title; }

    /// Starts processing \p source, positioned before its first record, with a copy of
    /// \p layout on the paper chosen in "Printer Setup" (PrinterChoice), and returns at once; the first slice runs when the event loop next turns.
    /// \p source and \p messages must outlive the run's ending signal. Does nothing while a
    /// run is going.
    void start(ReportSource &source, const ReportLayout &layout, MessageSink &messages);
    /// Stops the run as the "Cancel" button does.
    void cancel();

    bool isRunning() const { return m_running; }
    qint64 processed() const;
    /// The progress window while the run goes; null before and after.
    ReportProgressWindow *progressWindow() const { return m_window; }

Q_SIGNALS:
    void finished(const ReportDocument &document);
    void cancelled();
    void empty();
    /// The share of the expected records read so far, 0 to 100; not sent when unknown.
    void progressed(int percent);

private:
    void slice();
    void end();

    ReportLayout m_layout;
    ReportSource *m_source = nullptr;
    MessageSink *m_messages = nullptr;
    std::unique_ptr<ReportPaginator> m_paginator;
    QPointer<ReportProgressWindow> m_window;
    QPointer<QWidget> m_progressParent;
    QString m_progressTitle;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_interval = 100;
    int m_recordsPerSlice = 0;
    int m_budget = 50;
    int m_percent = -1;
    bool m_running = false;
};
