#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/audio/audio_media.h"
#include "engine/audio/sound_source.h"
#include "media/decode/audio_reader.h"

namespace tavrel {

/// The sample frame of a timeline time, which may lie before the timeline's start.
constexpr int64_t TimelineFrame(PcmFormat format, int64_t time_us) {
  return time_us < 0 ? -format.FrameAt(-time_us) : format.FrameAt(time_us);
}

/// The sound of one audio item before its volume and fades: its reader and its processors.
class ItemSound {
 public:
  ItemSound(std::string path, PcmFormat format) : path_(std::move(path)), format_(format) {}

  /// Opens the file unless it is open. Any thread may do this ahead of the first Read.
  int SlideOpenAudioMedia();

  /// Fills `samples` from a frame of the timeline within the item's range. Reading on where the
  /// last call ended, with the same settings, is seamless; anything else starts the sound anew.
  int Read(const AudioMedia& item, int64_t frame, std::span<int16_t> samples);

 private:
  int Restart(const AudioMedia& item, int64_t frame);

  const std::string path_;
  const PcmFormat format_;
  std::mutex open_mutex_;
  std::unique_ptr<AudioReaderCtx> reader_;

  std::unique_ptr<SoundSource> source_;
  AudioMedia settings_;  ///< That `source_` was made for.
  int64_t next_frame_ = 0;
};

}  // namespace tavrel
