#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrel {

/// Takes `record` out of the list that owns it; null when it is not there.
template <typename Record>
std::unique_ptr<Record> TakeFrom(std::vector<std::unique_ptr<Record>>& list, const Record& record) {
  // From the back: a record is most often taken just after it was added.
  const auto found = std::find_if(list.rbegin(), list.rend(),
                                  [&](const auto& owned) { return owned.get() == &record; });
  if (found == list.rend()) return nullptr;
  std::unique_ptr<Record> taken = std::move(*found);
  list.erase(std::next(found).base());
  return taken;
}

/// Owns the scenes or clips that the host has made and not added to anything yet.
template <typename Record>
class Unattached {
 public:
  static Record& Keep(std::unique_ptr<Record> record) {
    const std::lock_guard lock(Get().mutex);
    return *Get().records.emplace_back(std::move(record));
  }

  static std::unique_ptr<Record> Take(const Record& record) {
    const std::lock_guard lock(Get().mutex);
    return TakeFrom(Get().records, record);
  }

  /// Offers the record to `adopt`, and keeps it when that leaves it in the pointer.
  template <typename Adopt>
  static int HandOver(const Record& record, Adopt adopt) {
    std::unique_ptr<Record> offered = Take(record);
    const int result = adopt(offered);
    if (offered) Keep(std::move(offered));
    return result;
  }

  template <typename Predicate>
  static void DropIf(Predicate predicate) {
    const std::lock_guard lock(Get().mutex);
    std::erase_if(Get().records, [&](const auto& record) { return predicate(*record); });
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::unique_ptr<Record>> records;
  };

  // Never destroyed, like the tables of the records' handles.
  static State& Get() {
    static auto* const state = new State;
    return *state;
  }
};

}  // namespace tavrel
