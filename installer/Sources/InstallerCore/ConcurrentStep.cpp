/*
 * Runs a step on its own thread and carries its exception to whoever calls join().
 */
#include "ConcurrentStep.h"

#include <utility>

namespace InstallerCore {

ConcurrentStep::ConcurrentStep(std::function<void()> step)
    : m_thread([this, step = std::move(step)] {
          // An exception escaping a thread's function would end the process through
          // std::terminate.
          try {
              step();
          } catch (...) {
              m_failure = std::current_exception();
          }
      }) {}

ConcurrentStep::~ConcurrentStep() {
    if (m_thread.joinable())
        m_thread.join();
}

void ConcurrentStep::join() {
    if (m_thread.joinable())
        m_thread.join();
    // Emptying the slot lets a repeated join() return normally.
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

} // namespace InstallerCore
