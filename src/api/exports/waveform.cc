/*
 * Fills a host's array with wave points or decibel levels for a stretch of an audio file. Both
 * calls share one argument check and turn the stretch into a step per point for the analysis.
 */
#include "tavrel/waveform.h"

#include "api/exports/boundary.h"
#include "media/analysis/waveform.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

bool IsSaneRequest(const char* path, int64_t start, int64_t end, int count, const void* points) {
  // A positive `count` is needed by both callers, which divide by it and use it as an array size.
  return IsPath(path) && start >= 0 && IsSaneTime(start) && IsSaneTime(end) && count > 0 && points;
}

}  // namespace

int qvVECreateAudioWavePoint(const char* path, int64_t start, int64_t end, int count,
                             int32_t* points) {
  return CatchFailures([&] {
    if (!IsSaneRequest(path, start, end, count, points)) return Fail(ErrorKind::BadArgument);
    // The host's array must hold `count` times `kWavePointValues` integers. The cast comes first
    // so that the product is not computed as an `int`.
    const std::span values(points, static_cast<size_t>(count) * kWavePointValues);
    return AudioCreateWavePoint(path, start, (end - start) / count, values);
  });
}

int qvVECreateAudioDBPoint(const char* path, int64_t start, int64_t end, int count, float* points) {
  return CatchFailures([&] {
    if (!IsSaneRequest(path, start, end, count, points)) return Fail(ErrorKind::BadArgument);
    const std::span levels(points, count);
    // The step is rounded down: 0 to 1000 in 3 points gives 333, so three steps cover 999.
    const int result = AudioCreateDBPoint(path, start, (end - start) / count, levels);
    if (result == kOk && KernelLogEnabled()) {
      for (const float level : levels) LogKernel("qvVECreateAudioDBPoint %.3f", level);
    }
    return result;
  });
}
