#pragma once

#include <cstdint>

namespace tavrel {

/// Microseconds, from `start` up to but not including `end`. An end of 0 or less is open.
struct TimeRange {
  int64_t start = 0;
  int64_t end = 0;

  constexpr bool IsOpen() const { return end <= 0; }
  constexpr int64_t Length() const { return end - start; }
  constexpr bool Holds(int64_t time) const { return time >= start && (IsOpen() || time < end); }
  bool operator==(const TimeRange&) const = default;
};

}  // namespace tavrel
