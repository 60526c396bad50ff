/*
 * Picks how many threads a new video decoder gets from the size of its pictures and the number
 * already running.
 */
#include "media/decode/decode_threads.h"

#include <algorithm>

#include "media/picture/picture.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr int kThreadsPerDecoder = 3;
constexpr int kThreadsForWholeFile = 8;
constexpr int kBudget = 25;
constexpr int kSnapshotBudget = 10;

bool IsLarge(Size size) { return int64_t{size.width} * size.height > kFullHdPixels; }

}  // namespace

std::atomic<int> g_nDecodeThreads = 0;

void AddDecodeThreads(int count) { g_nDecodeThreads += count; }

int ChooseDecodeThreads(Size size, int in_use) {
  // A picture above full HD gets several threads only when none are in use. With 24 in use a
  // smaller one may still take 3, which brings the total to 27.
  if (in_use >= kBudget || (in_use > 0 && IsLarge(size))) return 1;
  return std::min(GetProcessorCount(), kThreadsPerDecoder);
}

int ChooseSnapshotThreads(Size size, int in_use, bool whole_file) {
  if (in_use > kSnapshotBudget || IsLarge(size)) return 1;
  return std::min(GetProcessorCount(), whole_file ? kThreadsForWholeFile : kThreadsPerDecoder);
}

}  // namespace tavrel
