#pragma once

#include <memory>
#include <string>

#include "media/decode/frame_converter.h"
#include "media/input.h"
#include "media/picture/picture.h"

namespace tavrel {

struct VideoSource;

/// Enough for most files, and much quicker than kFullProbeSize.
inline constexpr int64_t kQuickProbeSize = 51'200;

/// Decodes the video of one file. Its times are on the item's clock, which is 0 at the cut start.
/// One thread at a time uses it.
struct MediaDecoderCtx {
  MediaDecoderCtx();
  ~MediaDecoderCtx();

  std::string path;
  int64_t time_start = 0;  ///< The cut range, from the file's start; an end of 0 is open.
  int64_t time_end = 0;
  int64_t duration = 0;  ///< Of the whole file.
  double frame_rate = 0;
  int stream_rotate = 0;
  int rotate = 0;          ///< `stream_rotate` plus the caller's angle.
  int flip = 0;            ///< FlipBits; only the 32-bit output is flipped.
  bool no_rotate = false;  ///< Leaves the turning to the consumer.
  bool alpha = false;      ///< The video carries transparency.
  bool codecs_opened = false;
  int decode_threads = 0;  ///< 0 lets the process-wide budget choose.
  int64_t probesize = kQuickProbeSize;
  Size output_size;
  /// How long, on the item's clock, each frame made of the item lasts; 0 when nothing is being
  /// made.
  int64_t made_frame_us = 0;

  std::unique_ptr<VideoSource> source;  ///< Null until the file is open.
  FramePtr decode_frame;                ///< The current frame.
  int64_t shown_from = 0;      ///< The earliest instant known to show it, on the file's clock.
  bool frame_pending = false;  ///< DecodeUpTo has not yet reported the current frame.
  FrameConverter converter;
};

// In this order: Load, SetTimeRange, Open, OpenCoder, SetRotateAngle, SetFrameSize, Init.
std::unique_ptr<MediaDecoderCtx> MediaDecoderLoad(const std::string& path);
void MediaDecoderSetTimeRange(MediaDecoderCtx& decoder, int64_t start_us, int64_t end_us);
int MediaDecoderOpen(MediaDecoderCtx& decoder);
int MediaDecoderOpenCoder(MediaDecoderCtx& decoder);
int MediaDecoderSetRotateAngle(MediaDecoderCtx& decoder, int angle);
/// The size of the decoded pictures, turned unless `no_rotate` is set.
Size MediaDecoderGetVideoSize(const MediaDecoderCtx& decoder);
void MediaDecoderSetFrameSize(MediaDecoderCtx& decoder, Size size);
int MediaDecoderInit(MediaDecoderCtx& decoder);

/// Gives up the codec's threads and frames. The next seek or decode opens it again.
void MediaDecoderCloseCoder(MediaDecoderCtx& decoder);

/// The result of a seek whose target is reached sooner by decoding on.
inline constexpr int kNoSeekNeeded = 2;

/// Positions the decoder at or before `time_us`: kOk, kNoSeekNeeded or a failure.
int MediaDecoderSeek(MediaDecoderCtx& decoder, int64_t time_us);

/// The result of DecodeUpTo when the frame that the decoder held is still the right one.
inline constexpr int kSameFrame = 2;

/// Makes the frame shown at `time_us` the current one: the last that starts less than half a frame
/// after that time (ShowsNext, with `made_frame_us`), which is the one that starts nearest to it.
/// Before the first frame that is the first; past the end of the file or the cut, the last that
/// starts before that end. It seeks, in either direction, only when it must. Returns kOk,
/// kSameFrame, or a failure when no frame can be decoded at all.
int MediaDecoderDecodeUpTo(MediaDecoderCtx& decoder, int64_t time_us);

/// The current frame as limited-range NV12, into a picture of the size set.
int MediaDecoderGetVideoFrame2(MediaDecoderCtx& decoder, Picture& target);

/// The current frame as B,G,R,A with straight alpha, into a picture of the size set.
int MediaDecoderGetVideoRGBAFrame(MediaDecoderCtx& decoder, PixelView target);

}  // namespace tavrel
