// Runs jobs on a few threads, so that reads and writes through slow file systems (a FUSE mount
// of an image answers one request at a time per reader) overlap.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Support {

class WorkerPool {
public:
    WorkerPool();
    // Runs what is still queued, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job`, which must not throw. Blocks while many jobs wait, which bounds what the
    // queued jobs hold (open descriptors).
    void submit(std::function<void()> job);
    // Returns once every submitted job has returned.
    void wait();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_running{0};
    bool m_stopping{false};
    std::vector<std::thread> m_threads;
};

} // namespace Support
