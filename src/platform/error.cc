#include "platform/error.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/log.h"

namespace tavrel {
namespace {

constexpr size_t kTagCount = 32767;

// A check's tag is its slot in an open hash table, so it is the same from run to run unless two
// checks that both fail happen to collide.
int TagOf(const std::source_location& where) {
  static std::array<std::atomic<uint64_t>, kTagCount> slots;
  const uint64_t check = std::hash<std::string_view>{}(where.file_name()) + where.line();
  for (size_t slot = check % kTagCount;; slot = (slot + 1) % kTagCount) {
    uint64_t owner = 0;
    if (slots[slot].compare_exchange_strong(owner, check) || owner == check) {
      return static_cast<int>(slot) + 1;
    }
  }
}

}  // namespace

std::atomic<int> g_nLastErrorCode = 0;

int Fail(ErrorKind kind, std::source_location where) noexcept {
  const int number = static_cast<int>(kind);
  const int code = -((TagOf(where) << 16) | number);
  LogKernel("failure %d kind:%d at %s:%u", code, number, where.file_name(), where.line());
  return code;
}

int SetLastError(int failure) {
  g_nLastErrorCode = failure;
  return failure;
}

}  // namespace tavrel
