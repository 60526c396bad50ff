#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tavrel {

/// Handles of all types come from one counter and are never used again, so a stale or mistyped one
/// is simply not found.
inline std::atomic<uintptr_t> g_next_handle = 0x10000;

template <typename Handle>
Handle* NewHandle() {
  const uintptr_t value = g_next_handle.fetch_add(alignof(std::max_align_t));
  return reinterpret_cast<Handle*>(value);  // NOLINT(performance-no-int-to-ptr)
}

/// The live handles of one type. A record that was found stays alive for the finder, so a stop or
/// progress call may race with the close.
template <typename Handle, typename Record>
class HandleTable {
 public:
  static Handle* Add(std::shared_ptr<Record> record) {
    auto* handle = NewHandle<Handle>();
    const std::lock_guard lock(Get().mutex);
    Get().records.emplace(handle, std::move(record));
    return handle;
  }

  static std::shared_ptr<Record> Find(const Handle* handle) {
    const std::lock_guard lock(Get().mutex);
    const auto found = Get().records.find(handle);
    return found == Get().records.end() ? nullptr : found->second;
  }

  /// Hands the record back, so that it is destroyed outside the table's lock.
  static std::shared_ptr<Record> Remove(const Handle* handle) {
    const std::lock_guard lock(Get().mutex);
    auto node = Get().records.extract(handle);
    return node ? std::move(node.mapped()) : nullptr;
  }

 private:
  struct State {
    std::mutex mutex;
    std::unordered_map<const Handle*, std::shared_ptr<Record>> records;
  };

  // Never destroyed: a host may exit with handles open and their threads running.
  static State& Get() {
    static auto* const state = new State;
    return *state;
  }
};

/// The handle of a record that something else owns. As a member of the record, it is valid exactly
/// as long as the record exists.
template <typename Handle, typename Record>
class MemberHandle {
 public:
  using Table = HandleTable<Handle, Record>;

  explicit MemberHandle(Record* record)
      : handle_(Table::Add(std::shared_ptr<Record>(std::shared_ptr<void>(), record))) {}
  ~MemberHandle() { Table::Remove(handle_); }
  MemberHandle(const MemberHandle&) = delete;
  MemberHandle& operator=(const MemberHandle&) = delete;

  Handle* get() const { return handle_; }
  static Record* Find(const Handle* handle) { return Table::Find(handle).get(); }

 private:
  Handle* handle_;
};

}  // namespace tavrel
