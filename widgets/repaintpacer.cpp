/*
 * Throttles a window's repaints by filtering its UpdateRequest events: one passes at once when the
 * last paint is at least the interval old, and later ones are swallowed in favour of a single
 * timed repaint at the interval's end.
 */
#include "widgets/repaintpacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

RepaintPacer::RepaintPacer(QWidget* window)
    : m_window(window)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RepaintPacer::paintNow);
    m_window->installEventFilter(this);
}

RepaintPacer::~RepaintPacer()
{
    m_window->removeEventFilter(this);
    if (m_timer.isActive())
        paintNow();
}

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_painting)
        return false;
    if (m_timer.isActive())
        return true;  // painted at the end of the interval
    if (!m_painted.isValid() || m_painted.elapsed() >= kIntervalMs) {
        m_painted.start();
        return false;
    }
    m_timer.start(int(kIntervalMs - m_painted.elapsed()));
    return true;
}

void RepaintPacer::paintNow()
{
    m_timer.stop();
    // Lets the request sent below pass the filter instead of being deferred again.
    m_painting = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_painting = false;
    m_painted.start();
}
