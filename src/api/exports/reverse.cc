/*
 * Lets a host set up and run reverse jobs through opaque handles. A new job goes into the `Jobs`
 * table, the setters fill in its fields through `Set`, and the encode call then works on that same
 * record. Progress and stop find the job by the same handle, until close takes it out of the
 * table.
 */
#include "tavrel/reverse.h"

#include <algorithm>

#include "api/exports/boundary.h"
#include "media/jobs/reverse.h"

using namespace tavrel;

namespace {

using Jobs = HandleTable<TavrelReverse, MediaReverseCtx>;

constexpr double kMinFps = 8;

// Applies a setting whose values are `valid`.
template <typename Setter>
int Set(TavrelReverse* handle, bool valid, Setter&& set) {
  return WithRecord<Jobs>(handle, [&](MediaReverseCtx& job) {
    // Checked before the setter runs, so a rejected value leaves the job as it was.
    if (!valid) return Fail(ErrorKind::BadArgument);
    set(job);
    return kOk;
  });
}

}  // namespace

TavrelReverse* qvVEMediaReverseCreate() {
  return CatchToNull([] { return Jobs::Add(std::make_shared<MediaReverseCtx>()); });
}

int qvVEMediaReverseSetInputFile(TavrelReverse* handle, const char* path) {
  return Set(handle, IsPath(path), [&](auto& job) { job.input_path = path; });
}

int qvVEMediaReverseSetCutTime(TavrelReverse* handle, int64_t start, int64_t end) {
  return Set(handle, IsSaneTime(start) && IsSaneTime(end), [&](auto& job) {
    job.cut_start = start;
    job.cut_end = end;
  });
}

int qvVEMediaReverseSetMaxCacheSize(TavrelReverse* handle, int megabytes) {
  return Set(handle, true, [&](auto& job) { job.max_cache_megabytes = megabytes; });
}

int qvVEMediaReverseSetOutputSize(TavrelReverse* handle, int width, int height) {
  // A side of 0 is allowed and stored as 0; only the check counts it as 1. So 0x720 is tested as
  // 1x720.
  const bool valid = width >= 0 && height >= 0 &&
                     PictureBytes(KernelPixFmt::Bgra, {std::max(width, 1), std::max(height, 1)});
  return Set(handle, valid, [&](auto& job) { job.output_size = {width, height}; });
}

int qvVEMediaReverseSetOutputPath(TavrelReverse* handle, const char* path) {
  return Set(handle, IsPath(path), [&](auto& job) { job.output_path = path; });
}

int qvVEMediaReverseSetFps(TavrelReverse* handle, double fps) {
  // NaN has to be refused here, because `std::clamp` would hand it through. Other rates are pulled
  // into range: 5 becomes 8.
  return Set(handle, !std::isnan(fps),
             [&](auto& job) { job.fps = std::clamp(fps, kMinFps, kMaxReverseFps); });
}

int qvVEMediaReverseSetVideoBitrate(TavrelReverse* handle, int kbit_per_second) {
  return Set(handle, true, [&](auto& job) { job.video_kbit = kbit_per_second; });
}

int qvVEMediaReverseSetEnocdeThreads(TavrelReverse* handle, int count) {
  return Set(handle, true, [&](auto& job) { job.encoder_threads = count; });
}

int qvVEMediaReverseEncode(TavrelReverse* handle) {
  return WithRecord<Jobs>(handle, apiMediaReverseEncode);
}

double qvVEMediaReverseGetProgress(TavrelReverse* handle) {
  // The shared pointer keeps the job alive for the read, even if another thread closes it
  // meanwhile. An unknown handle reads as 0.
  const auto job = Jobs::Find(handle);
  return job ? job->progress.load() : 0;
}

int qvVEMediaReverseStop(TavrelReverse* handle) { return Set(handle, true, StopReverse); }

int qvVEMediaReverseClose(TavrelReverse* handle) {
  // Handles are never reused, so closing one twice fails and cannot hit a newer job.
  return Jobs::Remove(handle) ? kOk : Fail(ErrorKind::BadArgument);
}
