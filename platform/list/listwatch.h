#pragma once

#include <QObject>

#include <functional>

class ListSource;
class QTimer;
class QWidget;

/// Watches the records behind a list for other stations' changes while the list is shown:
/// once a second it reads the source's change counter (no rows are read) and calls
/// the list's refresh when the counter moved, so that records added, changed or deleted
/// elsewhere show without a key pressed.
class ListWatch final : public QObject
{
    Q_OBJECT

public:
    /// Watches \p source while \p list is visible; \p refresh shows the changes.
    ListWatch(ListSource &source, QWidget &list, std::function<void()> refresh);

    /// Reads the counter now and refreshes when it moved (the timer's step).
    void poll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ListSource &m_source;
    std::function<void()> m_refresh;
    QTimer *m_timer = nullptr;
    qint64 m_seen = -1;
};
