/*
 * Lets a host find the beats of a sound file through a handle, in a fixed order: create, set the
 * file and range, analyse, read the times, close. Each call between create and close works on the
 * one record behind the handle.
 */
#include "tavrel/beats.h"

#include <algorithm>
#include <limits>

#include "api/exports/boundary.h"
#include "media/analysis/beats.h"

using namespace tavrel;

namespace {

using BeatHandles = HandleTable<TavrelBeats, CaDenceCtx>;

}  // namespace

TavrelBeats* apiCreateCaDence(void) {
  return CatchToNull([] { return BeatHandles::Add(std::make_shared<CaDenceCtx>()); });
}

int apiCaDenceSetFilePath(TavrelBeats* beats, const char* path, int64_t start, int64_t end) {
  return WithRecord<BeatHandles>(beats, [&](CaDenceCtx& record) {
    if (!IsPath(path) || !IsSaneTime(start) || !IsSaneTime(end)) {
      return Fail(ErrorKind::BadArgument);
    }
    return OpenBeatRange(record, path, start, end);
  });
}

int apiCaDenceAnlay(TavrelBeats* beats) { return WithRecord<BeatHandles>(beats, AnalyseBeatRange); }

int apiCaDenceGetTime(TavrelBeats* beats, double ratio, int32_t* count, float* times) {
  return WithRecord<BeatHandles>(beats, [&](CaDenceCtx& record) {
    // With a buffer and an analyzer, this copies the times picked earlier and ignores `ratio` and
    // `count`. The host therefore calls first without a buffer, then with room for that many
    // floats.
    if (times && record.analyzer) {
      std::ranges::copy(record.beat_times, times);
      return kOk;
    }
    // The negated comparison also refuses NaN, which would pass a plain `>` test.
    if (!(std::abs(ratio) <= std::numeric_limits<float>::max())) {
      return Fail(ErrorKind::BadArgument);
    }
    const int result = PickBeats(record, static_cast<float>(ratio));
    if (result == kOk && count) *count = static_cast<int32_t>(record.beat_times.size());
    return result;
  });
}

int apiCloseCaDence(TavrelBeats* beats) {
  BeatHandles::Remove(beats);
  return kOk;
}
