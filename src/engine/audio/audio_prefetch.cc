#include "engine/audio/audio_prefetch.h"

#include "platform/threads.h"

namespace tavrel {

void AudioPrefetch::Add(std::weak_ptr<ItemSound> sound) {
  if (!thread_.joinable()) {
    thread_ = std::jthread([this](const std::stop_token& stop) { ThreadPrefetchAudio(stop); });
  }
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(sound));
  added_.notify_one();
}

void AudioPrefetch::ThreadPrefetchAudio(const std::stop_token& stop) {
  NameThisThread("tavrel-prefetch");
  while (!stop.stop_requested()) {
    std::unique_lock lock(mutex_);
    if (!added_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
    const std::shared_ptr<ItemSound> sound = queue_.front().lock();
    queue_.pop_front();
    lock.unlock();
    // A failure counts only when the item's time has come, and the mixer tries again.
    if (sound) CatchFailures([&] { return sound->SlideOpenAudioMedia(); });
  }
}

}  // namespace tavrel
