#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/audio/item_sound.h"

namespace tavrel {

/// Opens the files of coming items in the background, so that the mixer need not wait for them.
class AudioPrefetch {
 public:
  /// A sound that is dropped before its turn is not opened.
  void Add(std::weak_ptr<ItemSound> sound);

 private:
  void ThreadPrefetchAudio(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any added_;
  std::deque<std::weak_ptr<ItemSound>> queue_;
  std::jthread thread_;
};

}  // namespace tavrel
