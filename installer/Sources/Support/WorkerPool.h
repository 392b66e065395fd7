// Runs jobs on a few threads, so that reads and writes through slow file systems (a FUSE mount
// of an image answers one request at a time per reader) overlap, and reports the fault of the
// earliest job in submission order: the fault a loop running the jobs one by one would have
// stopped at.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Support {

// How many threads a pool runs: up to eight (page-cached hashing of a large bundle still gains
// up to there, and a FUSE daemon is kept busy by far fewer), never more than the CPUs this
// process may run on.
unsigned workerThreadCount();

// `Job` is a movable value whose call returns std::optional<Fault> (empty when it succeeded) and
// does not throw. A job owns what it works on; it is destroyed on its worker before it counts as
// done. Jobs queued behind a reported fault are dropped unrun, since their faults could not be
// the first. Light jobs travel in batches, run in order on one worker, so that a worker wakes
// for a run of small files rather than for each. One thread submits and finishes.
template <class Job>
class WorkerPool {
public:
    using Fault = typename std::invoke_result_t<Job&>::value_type;

    WorkerPool() : m_slots(workerThreadCount() * queuedPerThread) {
        unsigned threads = workerThreadCount();
        m_threads.reserve(threads);
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    // Runs or drops what is still queued, then joins the threads.
    ~WorkerPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_queued.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job`, whose `weight` (the bytes it reads, say) decides whether it waits for others
    // to fill a batch. Blocks while the queue is full, which bounds what queued jobs hold.
    void submit(Job job, std::uint64_t weight = batchWeight) {
        if (m_pending.jobs.empty())
            m_pending.first = m_submitted;
        m_pending.jobs.push_back(std::move(job));
        ++m_submitted;
        m_pendingWeight += weight;
        if (m_pendingWeight >= batchWeight || m_pending.jobs.size() >= batchJobs)
            queuePending();
    }

    // Whether some job has reported a fault; what is submitted after it cannot change the outcome.
    bool failed() const { return m_firstFaultOrder.load(std::memory_order_relaxed) != none; }

    // Waits until every submitted job has run or been dropped; the fault of the earliest job
    // that reported one.
    std::optional<Fault> finish() {
        if (!m_pending.jobs.empty())
            queuePending();
        std::unique_lock lock(m_mutex);
        ++m_finishing;
        m_done.wait(lock, [&] { return m_count == 0 && m_running == 0; });
        --m_finishing;
        return m_fault;
    }

private:
    static constexpr std::size_t queuedPerThread = 4;
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    // A batch is closed at this weight or this many jobs: a quarter of a megabyte amortises a
    // wake, and stays small enough to keep every worker busy on a few large files.
    static constexpr std::uint64_t batchWeight = 256 << 10;
    static constexpr std::size_t batchJobs = 64;

    // Jobs numbered from `first` on, in submission order.
    struct Batch {
        std::size_t first{0};
        std::vector<Job> jobs;
    };

    void queuePending() {
        std::unique_lock lock(m_mutex);
        while (m_count == m_slots.size()) {
            ++m_waitingForRoom;
            m_room.wait(lock);
            --m_waitingForRoom;
        }
        m_slots[(m_head + m_count) % m_slots.size()].emplace(std::move(m_pending));
        m_pending = Batch{};
        m_pendingWeight = 0;
        ++m_count;
        // A worker already woken will find this batch too: only wake another when none is on
        // its way, so a burst of batches does not wake every sleeper for each.
        bool wake = m_sleeping > m_woken;
        if (wake)
            ++m_woken;
        lock.unlock();
        if (wake)
            m_queued.notify_one();
    }

    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_count == 0 && !m_stopping) {
                ++m_sleeping;
                m_queued.wait(lock);
                --m_sleeping;
                if (m_woken > 0)
                    --m_woken; // this return answers a wake, or stands in for one
            }
            if (m_count == 0)
                return; // stopping, and nothing left
            std::optional<Batch>& slot = m_slots[m_head];
            std::optional<Batch> taken(std::move(slot));
            slot.reset();
            m_head = (m_head + 1) % m_slots.size();
            --m_count;
            ++m_running;
            bool room = m_waitingForRoom > 0;
            lock.unlock();
            if (room)
                m_room.notify_one();
            std::size_t order = taken->first;
            std::optional<Fault> fault;
            for (Job& job : taken->jobs) {
                if (order >= m_firstFaultOrder.load(std::memory_order_relaxed))
                    break;
                if ((fault = job()))
                    break;
                ++order;
            }
            taken.reset(); // what they held goes before they count as done
            lock.lock();
            if (fault && order < m_firstFaultOrder.load(std::memory_order_relaxed)) {
                m_fault = std::move(fault);
                m_firstFaultOrder.store(order, std::memory_order_relaxed);
            }
            --m_running;
            if (m_finishing > 0 && m_count == 0 && m_running == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_room;            // a slot of the queue came free
    std::condition_variable m_queued;          // a job was queued, or the pool stops
    std::condition_variable m_done;            // the last job running ended
    std::vector<std::optional<Batch>> m_slots; // a ring of m_count batches from m_head
    std::size_t m_head{0};
    std::size_t m_count{0};
    std::size_t m_running{0};
    std::size_t m_submitted{0}; // by the submitting thread only, as are the two below
    Batch m_pending;
    std::uint64_t m_pendingWeight{0};
    unsigned m_sleeping{0}; // workers waiting for a job
    unsigned m_woken{0};    // wakes sent that no worker has answered yet
    unsigned m_waitingForRoom{0};
    unsigned m_finishing{0};
    bool m_stopping{false};
    std::optional<Fault> m_fault;
    std::atomic<std::size_t> m_firstFaultOrder{none};
    std::vector<std::thread> m_threads; // last: started once everything above is ready
};

} // namespace Support
