#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel {

class DecodedMedia;

/// The thread that does what takes longer than a frame: it opens media before they are needed, and
/// closes them afterwards. It knows nothing of the timeline. One thread at a time directs it.
class DecodeAhead {
 public:
  struct Job {
    std::shared_ptr<DecodedMedia> media;
    int64_t time_us = 0;  ///< Of the picture to have ready, on the item's clock.
  };

  ~DecodeAhead() { Finish(); }

  /// Replaces the jobs that have not begun. One that fails is left for the frame that needs it.
  void SetJobs(std::deque<Job> jobs);

  /// Lets go of `media` in the background.
  void Discard(std::shared_ptr<DecodedMedia> media);

  /// Drops the waiting jobs, and ends the thread when all that was discarded is closed.
  void Finish();

 private:
  /// Starts the thread, or wakes it. The caller holds the mutex.
  void SlideRunDecodeThread();
  void ThreadDecodeGroup();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::vector<std::shared_ptr<DecodedMedia>> discarded_;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace tavrel
