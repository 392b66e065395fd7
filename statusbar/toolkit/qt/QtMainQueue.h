// The main queue on Qt's event loop: tasks are queued calls on an object that lives on the UI
// thread, timers are Qt's single-shot timers, and the media clock is the steady clock since the
// queue began.
#pragma once

#include <chrono>

#include "../MainQueue.h"

class QObject;
class QThread;

namespace tk::qt {

class QtMainQueue final : public MainQueue {
public:
    explicit QtMainQueue(QThread* uiThread);

    void async(Task task) override;
    void after(double seconds, Task task) override;
    void sync(const Task& task) override;
    bool isMainThread() const override;
    double mediaTime() const override;

    // The UI thread's object the queue posts to; the backend's own connections and timers use
    // it too, so they run where the queue's tasks run.
    QObject* context() const { return context_; }

private:
    QObject* context_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace tk::qt
