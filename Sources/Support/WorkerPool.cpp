#include "WorkerPool.h"

#include <algorithm>

namespace Support {

// A few threads keep a FUSE daemon and the disk busy; more only contend for the CPU.
static constexpr unsigned maxThreads = 4;
static constexpr std::size_t queuedPerThread = 4;

WorkerPool::WorkerPool() {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, maxThreads);
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkerPool::submit(std::function<void()> job) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.size() < m_threads.size() * queuedPerThread; });
    m_queue.push_back(std::move(job));
    lock.unlock();
    m_changed.notify_all();
}

void WorkerPool::wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.empty() && m_running == 0; });
}

void WorkerPool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and nothing left
        std::function<void()> job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        m_changed.notify_all(); // room in the queue
        job();
        job = nullptr; // what it held goes before it counts as done
        lock.lock();
        --m_running;
        m_changed.notify_all();
    }
}

} // namespace Support
