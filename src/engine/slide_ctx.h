#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/audio_media.h"
#include "engine/export/export_state.h"
#include "engine/host_callbacks.h"
#include "engine/playback/playback_state.h"
#include "engine/timeline/blend_tree.h"
#include "engine/timeline/decode_ahead.h"
#include "media/pcm.h"
#include "platform/pending_file.h"

namespace tavrel {

inline constexpr double kDefaultFps = 24;

enum class PlayState { Idle = 0, Playing = 1, Paused = 2, Stopped = 3 };

/// Which thread of a preview publishes its position: that of the sound, when an audio item ends
/// after every group.
enum class ClockType { Video = 0, Audio = 1 };

struct Borders {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

/// Read only by an export, on the thread that also sets them.
struct OutputSettings {
  std::string out_path;
  InputFiles inputs;  ///< What the timeline reads, which no export may write over.
  Borders black;
  int video_bitrate = 0;  ///< In kbit/s; above 100,000, in bit/s. 0 for the default.
  std::string vcodec;
  std::string video_profile;
  double key_frame = 1;  ///< Seconds between key frames.
  bool hw_encoder = false;
  bool faststart_request = false;
  int audio_bitrate = 0;  ///< In bit/s; 0 for the default.
  std::string acodec;
};

/// The editor context: one timeline, and the threads that play or export it.
///
/// Its mutexes are declared in the order in which they are taken. docs/architecture.md says where
/// the locks of the other layers come.
struct SlideCtx {
  /// Ends and joins every thread before anything is freed.
  ~SlideCtx();

  /// Held for the whole of an export or a snapshot: they share the one render callback.
  std::mutex job_mutex;

  /// Held across an edit that takes several calls, and by the preview while it builds a frame, so
  /// that no frame shows half of an edit.
  std::mutex edit_mutex;

  /// Guards the timeline's pictures. Held while a frame is built, and by edits. The thread that
  /// edits may read without it what only edits change.
  std::mutex frame_mutex;
  std::vector<std::shared_ptr<SlideMedia>> media_list;
  std::vector<std::unique_ptr<SlideGroup>> group_list;  ///< Bottom first.
  std::vector<std::unique_ptr<BlendNode>> blend_tree_list;
  std::vector<std::unique_ptr<BlendNode>> loose_nodes;  ///< Without a father, and not yet a tree.
  SlideGroup* node_before_group = nullptr;
  bool share_node_media = true;  ///< Blend leaves that play one file in step share its decoder.
  int next_group_index = 0;
  std::vector<SlideMedia*> open_media;  ///< The items that hold decoded data.
  int videos_on_screen = 0;             ///< At the playhead, as it last moved.
  int64_t nMemMallocedMax = 300 << 20;  ///< With more bytes of pictures, none is decoded ahead.
  DecodeAhead decode_ahead;
  Size size{640, 360};
  double fps = kDefaultFps;

  /// Guards the timeline's sounds and `audio_format`. A run keeps the format that it began with.
  std::mutex audio_mutex;
  std::vector<std::shared_ptr<AudioMedia>> audio_media_list;
  PcmFormat audio_format{2, 44100};

  /// The end of the last group or audio item. Edits keep it through UpdateTotalTime.
  std::atomic<int64_t> total_time = 0;
  std::atomic<ClockType> nClockType = ClockType::Video;

  OutputSettings output;
  std::atomic<int> decode_threads = 0;  ///< Codec threads of each decoder and encoder; 0 chooses.

  // Installed under frame_mutex, while no preview or export runs.
  LoadImageCallback pCBLoadImage;
  LoadVideoCallback pCBLoadVieo;
  LoadImageCallback cb_preview_image;  ///< Asked only for the frames of a preview.
  PreviewFrameCallback cb_video_frame_ui;
  PreviewAudioCallback cb_audio_out;
  RenderFrameCallback cb_video_encode_frame;
  FramesAlikeCallback cb_frames_drawn_alike;  ///< Set together with cb_video_encode_frame.

  /// Whoever changes what an engine thread may be waiting for does so under state_mutex, and
  /// notifies state_changed.
  std::mutex state_mutex;
  std::condition_variable state_changed;
  std::atomic<PlayState> play_state = PlayState::Idle;
  std::atomic<bool> abort_request = false;
  std::atomic<int> run_error = 0;  ///< The first failure of the current run; 0 for none.
  std::string szFailedMediaPath;   ///< Under state_mutex.

  PlaybackState playback;
  ExportState export_state;
};

std::unique_ptr<SlideCtx> apiCreateSlide();

/// Whether the preview plays or is paused, and has not been asked to end.
inline bool IsPreviewLive(const SlideCtx& slide) {
  const PlayState state = slide.play_state;
  return (state == PlayState::Playing || state == PlayState::Paused) && !slide.abort_request;
}

/// Sets `total_time` and `nClockType`. The caller holds neither frame_mutex nor audio_mutex.
void UpdateTotalTime(SlideCtx& slide);

/// Forgets the stop request, the failure and the failed path of the last run.
void BeginRun(SlideCtx& slide);

/// Asks every thread of the run to end, and wakes those that wait.
void RequestAbort(SlideCtx& slide);

/// Ends the run with `failure`, unless it has one already. Returns `failure`.
int FailRun(SlideCtx& slide, int failure);

/// Runs one thread's share of a run, and ends the run when that fails. What fails after a stop, or
/// after another failure, is only its consequence and is not reported.
template <typename Body>
int RunPart(SlideCtx& slide, const Body& body) {
  const int result = CatchFailures(body);
  return result < 0 && !slide.abort_request ? FailRun(slide, result) : result;
}

/// The input that could not be used last; empty for none.
void SetFailedMediaPath(SlideCtx& slide, const std::string& path);
std::string FailedMediaPath(SlideCtx& slide);

// A value out of range is a bad argument and changes nothing.
int apiSetFrameSize(SlideCtx& slide, Size size);
int apiSetFrameAppendBlackSize(SlideCtx& slide, Borders borders);
int apiSetPreviewFps(SlideCtx& slide, double fps);  ///< A rate below 1 sets the default.
int apiSetGifFps(SlideCtx& slide, double fps);
int apiSetVideoCodec(SlideCtx& slide, const std::string& name);
int apiSetVideoProfile(SlideCtx& slide, const std::string& profile);
int apiSetAudioCodec(SlideCtx& slide, const std::string& name);
int apiSetAudioBitrate(SlideCtx& slide, int bits_per_second);
int apiSetAudioChannels(SlideCtx& slide, int channels);
int apiSetAudioSamples(SlideCtx& slide, int sample_rate);

}  // namespace tavrel
