/*
 * Scans a video's packets on a thread of its own and lists the key frames by display time, so that
 * KeyFrameBefore can tell the decoding time of the one to start from. Queries may come during the
 * scan, as a mutex guards the list and its completion flag.
 */
#include "media/decode/key_frame_index.h"

#include <algorithm>

#include "media/decode/stream_reader.h"
#include "platform/error.h"
#include "platform/threads.h"

namespace tavrel {

KeyFrameIndex::KeyFrameIndex(const std::string& path)
    : index_thread_([this, path](const std::stop_token& stop) {
        NameThisThread("KeyFrameIndex");
        CatchFailures([&] {
          ThreadKeyFrameIndex(path, stop);
          return kOk;
        });
      }) {}

std::optional<int64_t> KeyFrameIndex::KeyFrameBefore(int64_t time_us) const {
  const std::lock_guard lock(key_frames_mutex_);
  const auto after = std::ranges::upper_bound(key_frames_, time_us, {}, &KeyFrameNode::shown_us);
  if (after == key_frames_.begin()) return std::nullopt;
  // Until the scan ends, a nearer key frame may still turn up. With 0 s and 2 s listed so far, a
  // query for 1 s gets the first, but one for 3 s gets nothing.
  if (after == key_frames_.end() && !index_done_) return std::nullopt;
  return std::prev(after)->decoded_us;
}

void KeyFrameIndex::ThreadKeyFrameIndex(const std::string& path, const std::stop_token& stop) {
  if (stop.stop_requested()) return;
  auto reader = OpenStreamReader(path, OpenInput(path), AVMEDIA_TYPE_VIDEO);
  if (reader) MediaDecoderScanKeyFrames(*reader, stop);
}

void KeyFrameIndex::MediaDecoderScanKeyFrames(StreamReader& reader, const std::stop_token& stop) {
  while (!stop.stop_requested() && ReadPacket(reader)) {
    const auto decoded = DecodingTime(reader);
    if (!decoded || !(reader.packet->flags & AV_PKT_FLAG_KEY)) continue;
    const int64_t shown = StreamTime(reader, reader.packet->pts).value_or(*decoded);
    const std::lock_guard lock(key_frames_mutex_);
    // The binary search needs ascending display times, so a key frame shown no later than the last
    // one listed is left out.
    if (key_frames_.empty() || shown > key_frames_.back().shown_us) {
      key_frames_.push_back({shown, *decoded});
    }
  }
  const std::lock_guard lock(key_frames_mutex_);
  index_done_ = true;
}

}  // namespace tavrel
