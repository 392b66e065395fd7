// A main queue that runs only when a test pumps it, on a clock that moves only when a test steps
// it, so nothing waits on the wall clock. The thread that constructs it is the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../../MainQueue.h"

namespace tk::testing {

class TestMainQueue : public MainQueue {
public:
    // The clock starts at 1000 s.
    TestMainQueue();

    void async(Task task) override;
    void after(double seconds, Task task) override;
    void sync(const Task& task) override;
    bool isMainThread() const override;
    double mediaTime() const override;

    // Runs every task queued now or queued by those tasks (one turn after another) until none is
    // left; returns how many ran.
    int runPending();
    // Runs only the tasks queued before the call (one turn).
    int runOneTurn();
    // Runs the oldest queued task alone; false when the queue is empty.
    bool runOneTask();
    // Steps the clock, running due timers in time order and the queue after each.
    void advance(double seconds);
    // Pumps the queue until done() holds or the bound of turns is used up (for work posted from
    // other threads); true when done() held.
    bool pumpUntil(const std::function<bool()>& done, int maxTurns = 100000);
    std::size_t pendingTasks() const;
    // Drops every queued task and timer unrun.
    void discardPending();

private:
    struct Timer {
        double due;
        std::uint64_t order;
        Task task;
    };
    bool runDueTimer(double until);

    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> queue_;
    std::vector<Timer> timers_;
    std::uint64_t timerOrder_ = 0;
    double now_ = 1000;
};

} // namespace tk::testing
