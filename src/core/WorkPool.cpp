// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WorkPool.h"

#include <algorithm>

WorkPool::WorkPool(int threads)
{
    m_threads.reserve(std::size_t(std::max(threads, 1)));
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkPool::~WorkPool()
{
    std::deque<Task> dropped[2];
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Freed once the lock is let go: a task may hold what takes it.
        dropped[0].swap(m_now);
        dropped[1].swap(m_ahead);
    }
    m_workReady.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WorkPool::post(Task task, Lane lane)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    postLocked(std::move(task), lane);
    release(lock);
}

void WorkPool::postLocked(Task task, Lane lane)
{
    (lane == Lane::Now ? m_now : m_ahead).push_back(std::move(task));
    if (m_toWake < m_idle)
        ++m_toWake;
}

void WorkPool::release(std::unique_lock<std::mutex> &lock)
{
    const int toWake = m_toWake;
    const bool wakeWaiters = m_wakeWaiters;
    m_toWake = 0;
    m_wakeWaiters = false;
    lock.unlock();
    if (toWake >= int(m_threads.size()))
        m_workReady.notify_all();
    else
        for (int i = 0; i < toWake; ++i)
            m_workReady.notify_one();
    if (wakeWaiters)
        m_resultReady.notify_all();
}

bool WorkPool::takeTask(Task &task)
{
    // Called under the lock: the Now lane first. One at a time: a task may
    // run long (a folder of thousands of tracks), and a thread that held
    // others behind it would leave them waiting while other threads sleep.
    for (std::deque<Task> *lane : {&m_now, &m_ahead}) {
        if (!lane->empty()) {
            task = std::move(lane->front());
            lane->pop_front();
            return true;
        }
    }
    return false;
}

void WorkPool::work()
{
    Task task;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stopping)
            return;
        if (!takeTask(task)) {
            ++m_idle;
            m_workReady.wait(lock);
            --m_idle;
            continue;
        }
        // Others may be left for a sleeping thread.
        if (!m_now.empty() || !m_ahead.empty())
            m_toWake = std::min(m_idle, m_toWake + 1);
        release(lock);
        task();
        task = nullptr; // what it holds is freed without the lock
        lock.lock();
    }
}
