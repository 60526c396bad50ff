#include "media/decode/media_snapshot.h"

#include <algorithm>

#include "media/decode/decode_threads.h"
#include "media/decode/video_source.h"
#include "media/picture/image_cache.h"
#include "media/picture/picture_io.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/picture_codec.h"
#include "platform/scaler.h"

namespace tavrel {
namespace {

// A time past the end of the video asks for the frame this long before the end.
constexpr int64_t kEndMarginUs = 25 * kMillisecond;

bool OpenAsWebp(MediaSnapshotCtx& media) {
  media.webp = WebpAnimOpen(media.path);
  if (!media.webp) return false;
  media.info.video.width = apiWebpGetWidth(*media.webp);
  media.info.video.height = apiWebpGetHeight(*media.webp);
  return true;
}

bool OpenAsPicture(MediaSnapshotCtx& media) {
  if (const auto cached = ImageCacheSearch(media.path)) {
    media.picture = cached->picture;
    return true;
  }
  const auto size =
      IsStillPictureFile(media.path) ? GDIPlusReadImageAttr(media.path) : std::nullopt;
  if (!size) return false;
  Picture picture = GDIPlusScaleImageFromFile(media.path, LimitPictureSize(*size));
  if (!picture) return false;
  media.picture = std::make_shared<const Picture>(std::move(picture));
  ImageCachePush(media.path, {*size, media.picture});
  return true;
}

bool OpenAsMedia(MediaSnapshotCtx& media) {
  InputPtr input = GetMediaInfo(media.path, &media.info);
  if (!input) return false;
  if (auto video = OpenStreamReader(media.path, std::move(input), AVMEDIA_TYPE_VIDEO)) {
    media.video = std::make_unique<VideoSource>(std::move(*video));
  }
  return true;
}

ConstPixelView WebpFrameAt(MediaSnapshotCtx& media, int64_t time_us) {
  ShownWebpFrame& shown = media.webp_frame;
  if (!shown.frame.pixels || time_us < shown.shown_from || time_us >= shown.shown_until) {
    shown = ReadWebpFrameAt(*media.webp, time_us, 0);
  }
  return {shown.frame.pixels, {media.info.video.width, media.info.video.height}};
}

// Without pixels when the frame is damaged.
ConstPixelView StillAt(MediaSnapshotCtx& media, int64_t time_us) {
  return media.webp ? WebpFrameAt(media, time_us) : media.picture->View();
}

// A time past the stream's end, as the file states it, asks for the frame just before that end.
// The end counts from the stated start, not from where decoding has found the first frame, so that
// a still does not depend on what was decoded before it.
int64_t LimitToVideo(const VideoSource& video, int64_t time_us) {
  const AVStream& stream = *video.reader.stream;
  const int64_t duration = ToMicroseconds(stream.duration, stream.time_base).value_or(0);
  if (duration > 0) {
    const int64_t start = StreamTime(video.reader, stream.start_time).value_or(0);
    const int64_t end = (start + duration) / kMillisecond * kMillisecond;
    if (time_us >= end) {
      LogDebug("MediaSnapshot time:%ld more than nDurationVideo:%ld \n", time_us, end);
      time_us = end - kEndMarginUs;
    }
  }
  return std::max(time_us, video.first_time);
}

int OpenCodecOnFirstUse(MediaSnapshotCtx& media) {
  VideoSource& video = *media.video;
  if (video.codec) return kOk;
  if (!avcodec_find_decoder(video.reader.stream->codecpar->codec_id)) {
    return Fail(ErrorKind::Unsupported);
  }
  return OpenVideoCodec(video,
                        ChooseSnapshotThreads(video.size, g_nDecodeThreads, media.cache_frames));
}

int64_t BytesOf(const AVFrame& frame) {
  int64_t bytes = 0;
  for (const AVBufferRef* buffer : frame.buf) {
    if (buffer) bytes += static_cast<int64_t>(buffer->size);
  }
  return bytes;
}

void DropFrames(MediaSnapshotCtx& media) {
  media.frames.clear();
  media.cached_bytes = 0;
}

void KeepFrame(MediaSnapshotCtx& media, FramePtr frame) {
  if (media.frames.empty()) media.cached_from = frame->pts;
  media.cached_bytes += BytesOf(*frame);
  media.frames.push_back(std::move(frame));
  const auto is_over_limit = [&] {
    return !media.cache_frames ||
           (media.nMaxCacheSize > 0 && media.cached_bytes > media.nMaxCacheSize);
  };
  while (media.frames.size() > 1 && is_over_limit()) {
    media.cached_bytes -= BytesOf(*media.frames.front());
    media.frames.pop_front();
    media.cached_from = std::max(media.cached_from, media.frames.front()->pts);
  }
}

// Lets the codec leave out frames that would be dropped again before the one shown at `time_us`
// is reached.
void SkipWhatCannotBeKept(MediaSnapshotCtx& media, int64_t time_us) {
  VideoSource& video = *media.video;
  if (media.cache_frames) {
    const int64_t room = media.nMaxCacheSize / std::max<int64_t>(BytesOf(*media.frames.back()), 1);
    if (media.nMaxCacheSize <= 0 || room > kMaxTime / video.frame_interval) return;
    time_us -= std::max<int64_t>(room - 1, 0) * video.frame_interval;
  }
  video.run.skip_before = time_us;
  media.cached_from = std::max(media.cached_from, time_us);
}

int StartAtKeyFrame(MediaSnapshotCtx& media, int64_t time_us) {
  DropFrames(media);
  // Every frame that starts this little after the instant is shown at it.
  const int64_t aim = time_us + kStampRoundingUs;
  if (!SeekVideo(*media.video, aim)) {
    LogError("seek failed! time:%ld nMaxTime:%ld", aim, media.nMaxTime.value_or(0));
    return Fail(ErrorKind::BadArgument);
  }
  FramePtr frame = TakeFrame(*media.video);
  if (!frame) return Fail(media.video->interrupted ? ErrorKind::General : ErrorKind::Decoding);
  KeepFrame(media, std::move(frame));
  return kOk;
}

// A snapshot is made of no output, so the source's own intervals alone say which frame is nearest.
bool ShowsLater(const AVFrame& previous, const AVFrame& next, int64_t time_us) {
  return ShowsNext(previous.pts, next.pts, time_us, 0);
}

// Keeps the frames up to the one shown at `time_us`.
int DecodeOnTo(MediaSnapshotCtx& media, int64_t time_us) {
  VideoSource& video = *media.video;
  SkipWhatCannotBeKept(media, time_us);
  for (const AVFrame* next;
       (next = PeekFrame(video)) && ShowsLater(*media.frames.back(), *next, time_us);) {
    KeepFrame(media, TakeFrame(video));
  }
  if (video.interrupted) {
    DropFrames(media);
    return Fail(ErrorKind::General);
  }
  if (!video.run.next && time_us > media.frames.back()->pts) {
    media.nMaxTime = media.frames.back()->pts;
    LogDebug("MediaSnapshot nMaxTime:%ld \n", *media.nMaxTime);
    if (media.fail_at_end) return Fail(ErrorKind::EndOfFile);
  }
  return kOk;
}

// Whether the frames held reach past the one shown at `time_us`, and so hold it.
bool HoldsFrameAfter(const MediaSnapshotCtx& media, int64_t time_us) {
  const auto& frames = media.frames;
  return frames.size() > 1 && time_us >= media.cached_from &&
         !ShowsLater(*frames[frames.size() - 2], *frames.back(), time_us);
}

// Sees to it that the frame to be shown for `time_us` is among those held.
int FetchFrame(MediaSnapshotCtx& media, int64_t time_us, bool accurate) {
  if (HoldsFrameAfter(media, time_us)) return kOk;
  if (const int result = OpenCodecOnFirstUse(media); result < 0) return result;
  media.video->interrupt = media.interrupt;
  const bool is_ahead = !media.frames.empty() && time_us >= media.cached_from;
  if (!accurate || !is_ahead || IsWorthSeeking(*media.video, media.frames.back()->pts, time_us)) {
    const int result = StartAtKeyFrame(media, time_us);
    if (result < 0 || !accurate) return result;
  }
  return DecodeOnTo(media, time_us);
}

// The frame shown at `time_us` among those held, which are in the order shown. Before the first of
// them, that one stands.
const AVFrame& ShownFrame(const MediaSnapshotCtx& media, int64_t time_us) {
  const auto& frames = media.frames;
  size_t shown = 0;
  while (shown + 1 < frames.size() && ShowsLater(*frames[shown], *frames[shown + 1], time_us)) {
    ++shown;
  }
  return *frames[shown];
}

// Finds the frame for `time_us` and hands it to `output`.
template <typename Output>
int SnapshotVideo(MediaSnapshotCtx& media, int64_t time_us, bool accurate, Output output) {
  if (!media.video) return Fail(ErrorKind::BadArgument);
  if (media.nMaxTime > 0 && time_us > media.nMaxTime) return Fail(ErrorKind::EndOfFile);
  time_us = LimitToVideo(*media.video, time_us);
  if (const int result = FetchFrame(media, time_us, accurate); result < 0) return result;
  const AVFrame& frame = ShownFrame(media, time_us);
  LogDebug("MediaSnapshot time:%ld dPtsCheck:%.3f\n", time_us,
           static_cast<double>(frame.pts) / kSecond);
  return output(frame);
}

}  // namespace

MediaSnapshotCtx::MediaSnapshotCtx() = default;
MediaSnapshotCtx::~MediaSnapshotCtx() = default;

std::unique_ptr<MediaSnapshotCtx> OpenMediaSnapshot(const std::string& path) {
  if (path.find('.') == std::string::npos) return nullptr;
  auto media = std::make_unique<MediaSnapshotCtx>();
  media->path = path;
  const bool opened = OpenAsWebp(*media) || OpenAsPicture(*media) || OpenAsMedia(*media);
  return opened ? std::move(media) : nullptr;
}

int TakeMediaSnapshot(MediaSnapshotCtx& media, int64_t time_us, PixelView target, bool accurate) {
  if (IsEmpty(target)) return Fail(ErrorKind::BadArgument);
  // What the cache holds for the path stands for the file, whatever that is and whenever it came.
  if (const auto cached = ImageCacheSearch(media.path))
    return StretchRGB32(cached->picture->View(), target);
  if (media.picture || media.webp) {
    const ConstPixelView pixels = StillAt(media, time_us);
    return pixels.data ? StretchRGB32(pixels, target) : Fail(ErrorKind::Decoding);
  }
  return SnapshotVideo(media, time_us, accurate, [&](const AVFrame& frame) {
    const int result = media.converter.ToBgra(frame, media.info.video.rotate, 0, target);
    if (result < 0) return result;
    if (HasAlpha(FormatOf(frame))) PremultiplyRGB32(target);
    return kOk;
  });
}

int TakeMediaSnapshot(MediaSnapshotCtx& media, int64_t time_us, Picture& target, bool accurate) {
  if (media.picture || media.webp) {
    const ConstPixelView pixels = StillAt(media, time_us);
    if (!pixels.data) return Fail(ErrorKind::Decoding);
    const auto [width, height] = pixels.size;
    return media.converter.ToYuv(*WrapBgra(pixels.data, width, height, pixels.stride), 0, target);
  }
  return SnapshotVideo(media, time_us, accurate, [&](const AVFrame& frame) {
    return media.converter.ToYuv(frame, media.info.video.rotate, target);
  });
}

}  // namespace tavrel
