#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Paces the paints of one window while it lives: at most one every few tens of
// milliseconds. A fast gateway changes the rows, the bar and the panels far more often
// than a screen can show them; a paint for each change would cost more than the
// requests. Nothing is switched off: a paint asked for sooner waits for the end of the
// interval and then shows everything that changed meanwhile, and the last one goes out
// when the pacer ends.
class RepaintPacer final : public QObject {
public:
    explicit RepaintPacer(QWidget* window);
    ~RepaintPacer() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr qint64 kIntervalMs = 30;

    void paintNow();

    QWidget* m_window;
    QTimer m_timer;
    QElapsedTimer m_painted;
    bool m_painting = false;
};
