#include "listwatch.h"

#include "listsource.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Often enough that another station's change shows within two seconds.
constexpr int PollMs = 1000;

} // namespace

ListWatch::ListWatch(ListSource &source, QWidget &list, std::function<void()> refresh)
    : QObject(&list)
    , m_source(source)
    , m_refresh(std::move(refresh))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(PollMs);
    connect(m_timer, &QTimer::timeout, this, &ListWatch::poll);
    list.installEventFilter(this);
}

void ListWatch::poll()
{
    const qint64 counter = m_source.changeCounter();
    // A counter that cannot be read now (a server connection being made again) is compared
    // again at the next step, against what the list last showed.
    if (counter < 0)
        return;
    const bool moved = m_seen >= 0 && counter != m_seen;
    m_seen = counter;
    if (moved)
        m_refresh();
}

bool ListWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // What the list shows now is read at this counter or later.
        m_seen = m_source.changeCounter();
        m_timer->start();
    } else if (event->type() == QEvent::Hide) {
        m_timer->stop();
    }
    return QObject::eventFilter(watched, event);
}
