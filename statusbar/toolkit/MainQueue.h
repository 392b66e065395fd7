// The main queue and the media clock: the toolkit runs on one thread, the UI thread, and its
// work is queued there; animations and timers count in the clock's seconds.
#pragma once

#include <functional>

namespace tk {

class MainQueue {
public:
    using Task = std::function<void()>;
    virtual ~MainQueue() = default;

    // async never runs the task inside the call; tasks run one at a time in the order posted.
    // after runs the task once the media clock has moved on by that many seconds. sync runs the
    // task at once on the main thread, and from another thread blocks until the main thread has
    // run it.
    virtual void async(Task task) = 0;
    virtual void after(double seconds, Task task) = 0;
    virtual void sync(const Task& task) = 0;
    virtual bool isMainThread() const = 0;

    // The monotonic animation clock, in seconds.
    virtual double mediaTime() const = 0;

protected:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
};

} // namespace tk
