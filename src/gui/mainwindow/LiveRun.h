// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <chrono>

class QWidget;

// Keeps a window alive while a list run works on its thread. At each step
// of the run, at most once per interval, the event loop runs: the window
// repaints, shows the run's progress and takes window-system events (expose,
// close, timers). Meanwhile input meant for the window, or for any window it
// owns, is dropped, never queued, so that nothing the user does during a run
// starts another run or changes what the run reads. Input to other windows
// (the notification-area icon) goes through.
//
// The run stays on the window's thread, so the engine's views are read and
// written from one thread only and need no locks.
class LiveRun final : public QObject
{
public:
    LiveRun(QWidget &window, std::chrono::milliseconds interval);
    ~LiveRun() override;

    bool isActive() const { return m_active; }
    // The run starts, and ends.
    void begin();
    void end();

    // One step of the run: cheap unless the interval has passed.
    void step()
    {
        if (m_active && isDue())
            pump();
    }
    // Whether the next step lets the event loop run, so that what the run
    // shows now is seen; always so outside a run.
    bool isDue() const { return !m_active || (m_paused == 0 && m_clock.hasExpired(m_interval)); }
    // Lets the event loop run now.
    void pump();

    // While the run waits for the user (its modal boxes), input goes through.
    class Pause final
    {
    public:
        explicit Pause(LiveRun &run)
            : m_run(run)
        {
            ++m_run.m_paused;
        }
        ~Pause() { --m_run.m_paused; }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        LiveRun &m_run;
    };

    // Input events that a run drops.
    static bool isUserInput(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOwnedWindow(const QObject *receiver) const;

    QWidget &m_window;
    const qint64 m_interval;
    QElapsedTimer m_clock;
    bool m_active = false;
    int m_paused = 0;
};
