#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "media/encode/output_file.h"
#include "media/input.h"
#include "media/jobs/audio_splice.h"
#include "media/jobs/join_plan.h"

namespace tavrel {

/// One stream of a joined file.
struct JoinTrack {
  int index = 0;
  std::optional<int64_t> last_dts;  ///< In the stream's time base; nothing while it is empty.
  int64_t end_us = 0;               ///< The latest time that it covers.
};

struct JoinOutput {
  std::unique_ptr<OutputFile> file;
  JoinTrack video;
  JoinTrack audio;
  std::optional<FlacRenumberer> flac;  ///< For a bare FLAC file.
};

/// Appends one clip's packets to the output.
///
/// The clip's first frame follows the last frame written, and its sound moves by the same amount,
/// so that no error adds up from clip to clip. Sound packets do not end where frames do: at the
/// seam they are set end to end, which is off by half a packet at most.
///
/// Times are microseconds on the clock of the clip's container. The calls return kOk or a failure.
class ClipCopier {
 public:
  struct Range {
    /// With video, the copy begins at the first key frame from here on. Nothing for a whole clip.
    std::optional<int64_t> start;
    int64_t end = 0;
  };

  /// `source` has just the streams that the output has.
  ClipCopier(const MediaStreams& source, Range range, JoinOutput& output);

  /// Takes the clip's next packet. Sound is written only as far as the frames reach, so the copy
  /// may be broken off after any packet.
  int Add(PacketPtr packet);

  /// Ends the clip where the frames written so far end. The frames that are shown among them, and
  /// the sound that goes with them, are still to come.
  void EndWithWrittenFrames();

  /// Whether no later packet of the clip is wanted.
  bool IsDone() const { return video_done_ && audio_done_; }

 private:
  struct Timed {
    PacketPtr packet;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
  };

  Timed TimeVideo(PacketPtr packet);
  Timed TimeAudio(PacketPtr packet);
  int64_t ShiftToBeginAt(int64_t key_frame_time) const;
  int AddVideo(Timed frame);
  int WriteDueSound();
  int WriteSound(Timed& sound, int64_t shift);
  int WritePriming(int64_t first_pts, int64_t shift);
  int join_do_streamcopy(Timed& timed, int64_t shift, JoinTrack& track);

  const MediaStreams& source_;
  Range range_;
  JoinOutput& output_;

  std::optional<int64_t> shift_;  ///< From the clip's clock to the output's, once that is known.
  std::optional<int64_t> sound_shift_;
  int64_t first_frame_time_ = 0;
  std::optional<int64_t> next_video_dts_;
  int64_t next_audio_pts_ = 0;
  std::deque<Timed> held_frames_;  ///< Beyond the end, but frames before it may yet need them.
  std::deque<Timed> held_sound_;   ///< Ahead of the frames written.
  std::optional<Timed> priming_;   ///< The packet before the first one heard, for the decoder.
  bool video_done_;
  bool audio_done_;
};

}  // namespace tavrel
