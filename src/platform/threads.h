#pragma once

#include <signal.h>

namespace tavrel {

/// The logical processors that this process may run on; at least 1.
int GetProcessorCount();

/// Names the calling thread for debuggers and profilers. Only 15 bytes are kept.
void NameThisThread(const char* name);

/// For a thread of the library's own that writes to a socket the other end may close, such as a
/// display's: a write there then fails with EPIPE instead of ending the process by SIGPIPE.
void BlockBrokenPipesInThisThread();

/// Does the same on a caller's thread for the life of the guard: a SIGPIPE raised meanwhile is
/// taken off before the caller's signal mask comes back.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard();
  ~BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  sigset_t caller_mask_{};
  bool was_pending_ = false;
};

}  // namespace tavrel
