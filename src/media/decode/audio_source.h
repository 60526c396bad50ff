#pragma once

#include <optional>

#include "media/decode/stream_reader.h"

namespace tavrel {

/// The decoded frames of a file's sound. A frame's `pts` is its position: the sample frames, at its
/// own rate, since the file's start.
struct AudioSource {
  /// A position with the rate that it counts in.
  struct Mark {
    int64_t position = 0;
    int rate = 0;
  };

  StreamReader reader;
  CodecPtr codec;
  FramePtr frame;  ///< The next one, while `frame_ready`.
  bool frame_ready = false;
  std::optional<Mark> end;   ///< Of the frame last decoded since a seek.
  std::optional<Mark> grid;  ///< The end of the file's first frame.
  int64_t first_time = 0;    ///< The start of that frame, in microseconds.
  size_t part = 0;           ///< Of the reader's clock restarts, that of the frame last decoded.
};

/// Takes over `reader` and decodes the first frame. Nothing when there is none.
std::optional<AudioSource> OpenAudioSource(StreamReader reader);

/// The next frame, which stays the next until `frame_ready` is cleared; null after the last.
/// Damaged packets are passed over.
const AVFrame* PeekFrame(AudioSource& source);

/// Goes to a frame so far before `time_us` that codec and resampler have settled by then, or else
/// to the first. False when the file can no longer be read.
bool SeekAudio(AudioSource& source, int64_t time_us);

}  // namespace tavrel
