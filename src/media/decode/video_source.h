#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "media/decode/deinterlacer.h"
#include "media/decode/frame_rule.h"
#include "media/decode/key_frame_index.h"
#include "media/decode/stream_reader.h"

namespace tavrel {

inline constexpr int64_t kBeforeAllFrames = std::numeric_limits<int64_t>::min();

/// What the decoding of a video has come to since its last seek.
struct DecodeRun {
  Deinterlacer deinterlacer;
  FramePtr next;       ///< Decoded, and not yet taken.
  bool ended = false;  ///< The codec is drained.
  bool from_first_packet = true;
  std::optional<int64_t> last_time;  ///< Of the frame that left the codec last.
  /// When the key frame that the run began with is shown. Frames before it lack their references.
  int64_t entry_time = kBeforeAllFrames;
  /// Frames may be left out, if a later one is shown at or before this time.
  int64_t skip_before = kBeforeAllFrames;
  int64_t kept_time = kBeforeAllFrames;  ///< The latest such frame that the codec has been sent.
  std::optional<int64_t> sent_time;      ///< The decoding time of the packet last sent.
  bool clock_restarted = false;          ///< The packets' stamps are no longer the frames' times.
  /// The codec has refused a packet or reported errors in a frame that it gave.
  bool damaged = false;
};

/// The frames of a file's video in the order shown, which the media decoder and the snapshots both
/// draw on. A frame's `pts`, like every time here, is microseconds from the file's start.
struct VideoSource {
  explicit VideoSource(StreamReader video);
  ~VideoSource();

  StreamReader reader;
  Size size;                   ///< As coded when the file begins.
  int64_t frame_interval = 0;  ///< The usual one.
  int64_t first_time = 0;      ///< Of the first frame.
  CodecPtr codec;
  DecodeRun run;
  /// Asked before each packet is read. Once it says true, no frame comes until the next seek.
  std::function<bool()> interrupt;
  bool interrupted = false;

  std::unique_ptr<KeyFrameIndex> scan;  ///< Started by the first jump that needs it.
  int64_t seek_overshoot = 0;           ///< How early blind seeks have had to aim.
  int64_t farthest_seek = kBeforeAllFrames;
};

/// Opens the codec and counts its threads in the process-wide budget. A seek must follow.
int OpenVideoCodec(VideoSource& source, int threads);
void CloseVideoCodec(VideoSource& source);

/// The next frame, which stays the next; null after the last. Damaged packets are passed over.
const AVFrame* PeekFrame(VideoSource& source);
FramePtr TakeFrame(VideoSource& source);

/// Forgets the run, and what the codec holds of it.
void ResetDecoding(VideoSource& source);

/// Makes the next frame a key frame that is shown at or before `time_us` and that the codec decodes
/// without an error, or else the file's first frame. False when the file can no longer be read.
bool SeekVideo(VideoSource& source, int64_t time_us);

/// Whether a seek reaches `to_us` sooner than decoding on from the frame at `from_us`.
bool IsWorthSeeking(VideoSource& source, int64_t from_us, int64_t to_us);

}  // namespace tavrel
