/*
 * Runs queued tasks and timers by hand, on a clock that the test steps. async() takes work from
 * any thread into queue_, and the pumping calls run it on the thread that makes them. Timers sit
 * apart in timers_ and run only from advance(), which drains the queue before the first timer and
 * after each one. mutex_ guards both containers and is released before a task runs, so a task may
 * queue more work without deadlock.
 */
#include "TestMainQueue.h"

#include <algorithm>
#include <chrono>

namespace tk::testing {

TestMainQueue::TestMainQueue() : mainThread_(std::this_thread::get_id()) {}

void TestMainQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    cv_.notify_all();
}

// A negative delay counts as zero, and even a zero delay waits for advance(), since runPending()
// looks only at queue_. From another thread the delay counts from when the main thread runs the
// hop.
void TestMainQueue::after(double seconds, Task task) {
    if (!isMainThread()) {
        // The clock belongs to the main thread; start the timer there.
        async(
            [this, seconds, task = std::move(task)]() mutable { after(seconds, std::move(task)); });
        return;
    }
    std::lock_guard lock(mutex_);
    timers_.push_back({now_ + std::max(0.0, seconds), ++timerOrder_, std::move(task)});
}

void TestMainQueue::sync(const Task& task) {
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        task();
        // Held while notifying, so the waiter cannot return and destroy doneCv, a local on its
        // stack, before notify_all() has finished.
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool TestMainQueue::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

double TestMainQueue::mediaTime() const {
    return now_;
}

int TestMainQueue::runOneTurn() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    int ran = 0;
    for (auto& task : batch) {
        task();
        ++ran;
    }
    return ran;
}

bool TestMainQueue::runOneTask() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return false;
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    task();
    return true;
}

int TestMainQueue::runPending() {
    int total = 0;
    // The bound ends the loop when tasks keep queueing themselves again.
    for (int turns = 0; turns < 100000; ++turns) {
        int ran = runOneTurn();
        if (ran == 0)
            break;
        total += ran;
    }
    return total;
}

bool TestMainQueue::runDueTimer(double until) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        auto due =
            std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.due < b.due || (a.due == b.due && a.order < b.order);
            });
        if (due == timers_.end() || due->due > until)
            return false;
        now_ = std::max(now_, due->due);
        task = std::move(due->task);
        timers_.erase(due);
    }
    task();
    return true;
}

void TestMainQueue::advance(double seconds) {
    // Fixed before anything runs. From 1000, advance(1) runs a timer that re-arms itself every 0.4
    // s at 1000.4 and 1000.8; the next, due at 1001.2, stays for a later call.
    double until = now_ + std::max(0.0, seconds);
    runPending();
    while (runDueTimer(until))
        runPending();
    now_ = until;
    runPending();
}

bool TestMainQueue::pumpUntil(const std::function<bool()>& done, int maxTurns) {
    for (int i = 0; i < maxTurns; ++i) {
        if (done())
            return true;
        if (runOneTurn() == 0) {
            std::unique_lock lock(mutex_);
            // Bounded wait for work posted by other threads; the bound is in turns, not time.
            cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !queue_.empty(); });
        }
    }
    return done();
}

std::size_t TestMainQueue::pendingTasks() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void TestMainQueue::discardPending() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    timers_.clear();
}

} // namespace tk::testing
