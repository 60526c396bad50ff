/*
 * Adds to the steady clock its distance from the system clock, which is measured once, on the
 * first call.
 */
#include "platform/clock.h"

namespace tavrel {

int64_t GetLocalClockMs() {
  using std::chrono::steady_clock;
  static const auto epoch_offset =
      std::chrono::system_clock::now().time_since_epoch() - steady_clock::now().time_since_epoch();
  const auto now = steady_clock::now().time_since_epoch() + epoch_offset;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

}  // namespace tavrel
