// Tasks of the main queue as Qt functors, and the process-exit state they obey.
#pragma once

#include <memory>

#include "../MainQueue.h"

namespace tk::qt {

// Marks that the process has begun to exit while the library's own UI thread runs: from then
// on queued tasks are kept, not run.
void markProcessExiting();
bool processExiting();

// A task on Qt's event queue. Tasks hold controllers, and a controller's destruction deletes
// widgets, which takes Qt's posted-event lock; when the application object is torn down with
// tasks still queued, Qt destroys them while holding that lock. A task that never ran is
// therefore let go without destroying what it holds once the application is closing down:
// the process is ending anyway.
class QueuedTask {
public:
    explicit QueuedTask(MainQueue::Task task);
    QueuedTask(const QueuedTask&) = default;
    QueuedTask& operator=(const QueuedTask&) = default;
    ~QueuedTask();
    void operator()() const;

private:
    std::shared_ptr<MainQueue::Task> task_;
};

} // namespace tk::qt
