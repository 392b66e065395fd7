#include "QtTaskQueue.h"

#include <QCoreApplication>
#include <atomic>
#include <mutex>
#include <vector>

namespace tk::qt {

namespace {

std::atomic<bool> exiting{false};

void keepForever(std::shared_ptr<MainQueue::Task> task) {
    static std::mutex mutex;
    static auto* kept = new std::vector<std::shared_ptr<MainQueue::Task>>();
    std::lock_guard lock(mutex);
    kept->push_back(std::move(task));
}

} // namespace

void markProcessExiting() {
    exiting = true;
}

bool processExiting() {
    return exiting.load();
}

QueuedTask::QueuedTask(MainQueue::Task task)
    : task_(std::make_shared<MainQueue::Task>(std::move(task))) {}

QueuedTask::~QueuedTask() {
    if (task_ && task_.use_count() == 1 && *task_ && QCoreApplication::closingDown())
        keepForever(std::move(task_));
}

void QueuedTask::operator()() const {
    // Run once, then drop what the task holds here, on the UI thread, not with the event.
    MainQueue::Task task = std::move(*task_);
    *task_ = nullptr;
    if (!task)
        return;
    // While the process exits, no more work: painting and destroying widgets would touch
    // statics that exit may already have destroyed.
    if (processExiting()) {
        keepForever(std::make_shared<MainQueue::Task>(std::move(task)));
        return;
    }
    task();
}

} // namespace tk::qt
