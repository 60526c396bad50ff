#pragma once

#include <algorithm>
#include <mutex>
#include <source_location>

#include "platform/error.h"

// The context owns its records through lists of smart pointers, and hands out plain pointers. Those
// are looked up before they are used, so a stale one is refused.

namespace tavrel {

template <typename List, typename Record>
auto FindRecord(List& list, const Record* record) {
  return std::ranges::find_if(list, [&](const auto& owner) { return owner.get() == record; });
}

template <typename List, typename Record>
bool IsListed(const List& list, const Record* record) {
  return FindRecord(list, record) != list.end();
}

/// A bad argument, which is left as the last error too.
inline int RefuseEdit(std::source_location where = std::source_location::current()) {
  return SetLastError(Fail(ErrorKind::BadArgument, where));
}

/// Runs `change` under the mutex that guards `list`, if that holds `record`.
template <typename List, typename Record, typename Change>
int ChangeRecord(std::mutex& mutex, const List& list, const Record* record, const Change& change) {
  const std::lock_guard lock(mutex);
  if (!IsListed(list, record)) return RefuseEdit();
  change();
  return kOk;
}

}  // namespace tavrel
