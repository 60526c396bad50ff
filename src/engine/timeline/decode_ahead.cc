/*
 * Runs a worker thread that calls PictureAt on queued media and lets go of discarded ones, both
 * with mutex_ released, so queueing does not wait for a decoder. The thread starts with the first
 * job or discard and sleeps on changed_ when idle. Finish ends it, and later work starts a new
 * one.
 */
#include "engine/timeline/decode_ahead.h"

#include <utility>

#include "engine/timeline/decoded_media.h"
#include "platform/threads.h"

namespace tavrel {

void DecodeAhead::SetJobs(std::deque<Job> jobs) {
  const std::lock_guard lock(mutex_);
  jobs_.swap(jobs);
  if (!jobs_.empty()) SlideRunDecodeThread();
}

void DecodeAhead::Discard(std::shared_ptr<DecodedMedia> media) {
  const std::lock_guard lock(mutex_);
  // A waiting job shares ownership, so left in place it would keep the media from closing.
  std::erase_if(jobs_, [&](const Job& job) { return job.media == media; });
  discarded_.push_back(std::move(media));
  SlideRunDecodeThread();
}

void DecodeAhead::Finish() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    jobs_.clear();
    finishing_ = true;
    changed_.notify_one();
  }
  thread_.join();
  finishing_ = false;
}

void DecodeAhead::SlideRunDecodeThread() {
  if (!thread_.joinable()) thread_ = std::thread(&DecodeAhead::ThreadDecodeGroup, this);
  changed_.notify_one();
}

void DecodeAhead::ThreadDecodeGroup() {
  NameThisThread("tavrel-ahead");
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finishing_ || !discarded_.empty() || !jobs_.empty(); });
    // Closing comes first, so that the next decoder reuses the memory of the last.
    if (!discarded_.empty()) {
      const auto closing = std::exchange(discarded_, {});
      // The references are dropped when closing leaves scope, by then without the mutex.
      lock.unlock();
    } else if (!jobs_.empty()) {
      const Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      KeyedPicture picture;
      job.media->PictureAt(job.time_us, picture);
    } else {
      return;
    }
  }
}

}  // namespace tavrel
