/*
 * Wraps Linux calls for processor counts, thread names and SIGPIPE, which is blocked per thread,
 * either for good or between a guard's constructor and destructor.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <ctime>

#include <algorithm>
#include <thread>

namespace tavrel {

int GetProcessorCount() {
  cpu_set_t allowed;
  // The affinity mask respects limits set on the process; the hardware count, which may be 0, is
  // only the fallback.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

void NameThisThread(const char* name) { prctl(PR_SET_NAME, name); }

namespace {

sigset_t BrokenPipe() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  return signals;
}

bool IsBrokenPipePending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

void BlockBrokenPipesInThisThread() {
  const sigset_t signals = BrokenPipe();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

BrokenPipeGuard::BrokenPipeGuard() {
  const sigset_t signals = BrokenPipe();
  pthread_sigmask(SIG_BLOCK, &signals, &caller_mask_);
  // A signal already pending is the caller's and must survive the guard.
  was_pending_ = IsBrokenPipePending();
}

BrokenPipeGuard::~BrokenPipeGuard() {
  if (!was_pending_ && IsBrokenPipePending()) {
    const sigset_t signals = BrokenPipe();
    // A zero timeout only polls. The signal must be taken before the old mask returns, or it would
    // be delivered then.
    const timespec now{};
    sigtimedwait(&signals, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &caller_mask_, nullptr);
}

}  // namespace tavrel
