#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/encode/encoder_settings.h"
#include "media/encode/frame_queue.h"
#include "media/encode/output_file.h"
#include "media/encode/picture_converter.h"
#include "media/encode/sound_converter.h"
#include "media/encode/stream_pacer.h"
#include "platform/error.h"

namespace tavrel {

/// One stream of the file, and the thread that encodes and writes it.
struct EncodedStream {
  CodecPtr codec;
  int index = 0;
  std::thread writer;
};

/// Encodes pictures and PCM into one file. One thread may push pictures while another pushes
/// sound, and any thread may stop it, at any time until it is destroyed.
///
/// A push only converts and queues; each stream's writer thread encodes and writes, and never waits
/// for the other. All locks here are leaves.
struct RtmpContext : EncoderSettings {
  /// The codec takes a picture in far less time than one is made, and each is a whole frame.
  static constexpr size_t kQueuedPictures = 1;
  static constexpr size_t kQueuedSoundBlocks = 16;

  /// Finishes the file, if apiEncoderClose has not.
  ~RtmpContext();

  std::unique_ptr<OutputFile> file;
  std::atomic<bool> started = false;
  std::atomic<bool> abort_request = false;
  FirstFailure error;
  StreamPacer pacer;

  EncodedStream video;
  std::unique_ptr<PictureConverter> picture_converter;
  FrameQueue<FramePtr> video_queue{kQueuedPictures};
  int64_t video_sync_opts = 0;  ///< The next free frame slot.
  /// The slot after the last picture's time at the rate that was set: a codec of fixed rates
  /// repeats the last picture up to it.
  std::atomic<int64_t> video_end_slot = 0;
  FramePtr repeatable;  ///< What the last R,G,B picture pushed was converted to.

  EncodedStream audio;
  std::unique_ptr<SoundConverter> sound_converter;
  FrameQueue<std::vector<int16_t>> audio_queue{kQueuedSoundBlocks};
  int64_t audio_frames_pushed = 0;
};

std::unique_ptr<RtmpContext> apiEncoderCreate();

/// Gives the file a video stream. Each pushed picture states its own size and format, and is
/// scaled where that is not the output's.
void apiEncoderSetInputSize(RtmpContext& encoder, Size size);
void apiEncoderSetOutputSize(RtmpContext& encoder, Size size);
int apiEncoderSetOutputPath(RtmpContext& encoder, const std::string& path);
void apiEncoderSetFps(RtmpContext& encoder, double fps);
void apiEncoderSetVideoBitrate(RtmpContext& encoder, int kbit_per_second);
int apiEncoderSetVideoCodec(RtmpContext& encoder, const std::string& name);
/// Gives the file an audio stream.
void apiEncoderSetAudioInput(RtmpContext& encoder, PcmFormat format);
void apiEncoderSetAudioOutput(RtmpContext& encoder, PcmFormat format);
void apiEncoderSetAudioBitrate(RtmpContext& encoder, int kbit_per_second);
int apiEncoderSetAudioCodec(RtmpContext& encoder, const std::string& name);
void apiEncoderSetEnocdeThreads(RtmpContext& encoder, int count);
/// Gives the file a video stream of packets copied from `source`, which outlives the encoder.
void apiEncoderSetCopyStream(RtmpContext& encoder, const AVStream& source);

/// Opens the codecs, creates the file and starts the writer threads. A failure leaves no new file.
/// The file is written under a temporary name until apiEncoderClose puts it at its path.
int apiEncoderEncode(RtmpContext& encoder);

/// The pushes block while the writers are far behind, and return the writers' failure. A picture
/// takes the frame slot nearest to its time, and is dropped when that slot has been passed. With a
/// codec of fixed rates, a picture fills every slot until the next, and the last one the slots up
/// to its own end at the rate that was set.
int apiEncoderPushVideo(RtmpContext& encoder, const RawFrame& frame, int64_t time_ms);
/// The same for a picture that the encoder may keep until it is encoded, rather than copy.
int apiEncoderPushPicture(RtmpContext& encoder, const PictureRef& picture, int64_t time_ms);
/// Pushes the last picture again, without converting it again, when it was R,G,B (a drawn frame,
/// which repeats while what it shows stands still), and returns 1. 0 when there is no such picture:
/// push it again.
int apiEncoderRepeatPicture(RtmpContext& encoder, int64_t time_ms);
int apiEncoderPushAudio(RtmpContext& encoder, std::span<const int16_t> samples);

/// Writes a packet of the copied stream; 0 when the encoder copies none or has not started.
int apiEncoderPushPacket(RtmpContext& encoder, const AVPacket& packet);

/// Each producer marks the end of its input, so that the other stream no longer waits for it.
void apiEncodePushVideoTrailer(RtmpContext& encoder);
void apiEncodePushAudioTrailer(RtmpContext& encoder);

/// Releases blocked pushes at once and ignores later ones.
void apiEncoderStop(RtmpContext& encoder);

/// Ends the run with the failure of its producer, as a writer's own failure would end it.
void apiEncoderFail(RtmpContext& encoder, int failure);

/// Writes all that was pushed, drains the codecs, finishes the file and puts it at its path.
/// Returns the first failure of the whole run; after one, the file is discarded and what was at
/// its path stays. Call it when both producers have ended.
int apiEncoderClose(RtmpContext& encoder);

}  // namespace tavrel
