#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "audiofilter/sox_settings.h"

namespace tavrel {

/// The two ends of a chain. Neither may throw, because SoX calls them.
struct SoxEnds {
  /// Supplies whole sample frames and returns the number of samples; 0 ends the stream.
  std::function<size_t(std::span<int32_t>)> input;
  /// False abandons the stream.
  std::function<bool(std::span<const int32_t>)> output;
};

/// Builds an effects chain and runs it on this thread until its stream ends. An effect that SoX
/// refuses is left out. False when there can be no chain at all.
bool RunSoxChain(const SoxSettings& settings, const SoxEnds& ends);

}  // namespace tavrel
