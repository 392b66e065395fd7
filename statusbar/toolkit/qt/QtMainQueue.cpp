/*
 * Runs tasks on the UI thread by posting them to context_, an object that lives there; async
 * always queues, even from the UI thread itself.
 */
#include "QtMainQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "QtTaskQueue.h"

namespace tk::qt {

QtMainQueue::QtMainQueue(QThread* uiThread) : context_(new QObject()) {
    context_->moveToThread(uiThread);
    start_ = std::chrono::steady_clock::now();
}

void QtMainQueue::async(Task task) {
    QMetaObject::invokeMethod(context_, QueuedTask(std::move(task)), Qt::QueuedConnection);
}

void QtMainQueue::after(double seconds, Task task) {
    // Rounded up so that a timer is not early: 0.0004 s becomes 1 ms, and a negative delay 0.
    int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
    // A timer needs its thread's event loop, so other threads hop over first.
    if (!isMainThread()) {
        async([this, ms, task = std::move(task)]() mutable {
            QTimer::singleShot(ms, context_, QueuedTask(std::move(task)));
        });
        return;
    }
    QTimer::singleShot(ms, context_, QueuedTask(std::move(task)));
}

void QtMainQueue::sync(const Task& task) {
    // A blocking queued call to one's own thread would deadlock.
    if (isMainThread()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(
        context_, [&task] { task(); }, Qt::BlockingQueuedConnection);
}

bool QtMainQueue::isMainThread() const {
    return QThread::currentThread() == context_->thread();
}

double QtMainQueue::mediaTime() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

} // namespace tk::qt
