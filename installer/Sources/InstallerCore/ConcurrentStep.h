// A step of a command run on a thread of its own beside the steps that come before it, for work
// that only reads or waits (a bundle check, a tool's own check, a write-back of the disk).
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace InstallerCore {

// Starts `step` at once. Its failure is raised only by join(), so a caller that joins after its
// own earlier checks reports the same first failure as a run of the steps one after the other.
class ConcurrentStep {
public:
    explicit ConcurrentStep(std::function<void()> step);
    // Waits for the step; a failure nobody joined for is dropped (an earlier one is on its way).
    ~ConcurrentStep();
    ConcurrentStep(const ConcurrentStep&) = delete;
    ConcurrentStep& operator=(const ConcurrentStep&) = delete;

    // Waits for the step and raises its failure, if any.
    void join();

private:
    std::exception_ptr m_failure;
    std::thread m_thread; // last: it starts once the failure slot exists
};

} // namespace InstallerCore
