#include "engine/timeline/open_media.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/path.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr int kMaxDecodeThreads = 4;
constexpr int kThreadsForManyVideos = 2;
constexpr float kReductionStep = 0.95F;

int64_t PixelCount(Size size) { return int64_t{size.width} * size.height; }

// A video that exceeds the frame both ways is made to have no more pixels than the frame.
Size ReducedSize(Size video, Size frame) {
  if (video.width <= frame.width || video.height <= frame.height) return video;
  Size reduced = video;
  for (float scale = kReductionStep; PixelCount(reduced) > PixelCount(frame);
       scale *= kReductionStep) {
    reduced = {std::max(1, static_cast<int>(static_cast<float>(video.width) * scale)),
               std::max(1, static_cast<int>(static_cast<float>(video.height) * scale))};
  }
  return reduced;
}

DecodeSettings SettingsOf(const SlideCtx& slide, const SlideMedia& media) {
  DecodeSettings settings{.cut = media.cut, .size = media.load_size};
  // A length may be probed to the start of the last frame, where a stream gives its frames no
  // length. A cut to the file's end shows that frame all the same.
  if (media.duration > 0 && settings.cut.end >= media.duration) settings.cut.end = 0;
  // An output frame on the item's clock, which runs at the item's speed.
  settings.made_frame_us = static_cast<int64_t>(std::min(
      static_cast<double>(kSecond) / slide.fps * media.speed, static_cast<double>(kMaxTime)));
  settings.oriented =
      slide.export_state.on_cpu || (!slide.cb_video_frame_ui && !slide.cb_video_encode_frame);
  if (settings.oriented) {
    settings.angleUser = media.angleUser;
    settings.flip = media.flip;
  }
  if (IsVideo(media.media_type)) {
    settings.bgra = settings.oriented || media.user_draw.callback != nullptr ||
                    HasExtension(media.path, {".gif"});
    if (settings.oriented) settings.size = ReducedSize(media.display_size, slide.size);
  }
  return settings;
}

// Decoding is most of the work of an export of one video, so its decoder may use every processor.
// Where items follow one another, the next is open while the last plays out, and each frame thread
// of a decoder holds pictures of its own: those take the budget's few threads, which keep the
// encoder fed. A preview keeps them for its window and its sound. Where a frame shows at least as
// many videos as there are processors, an export decodes each on one thread: they keep the
// processors busy by themselves, and the codecs' own threads would only add their cost, a fifth
// more processor time for 1080p H.264. A preview gives each two: with one, a video cannot move to a
// processor that another has left idle, so a processor that carries two holds the frame back, and a
// seek waits for the video furthest from its key frame. Nine 1080p videos on 8 processors showed 99
// against 96 % of their frames and sought in 0.31 against 0.37 s, for 11 % more processor time.
int DecodeThreads(const SlideCtx& slide) {
  const int asked = slide.decode_threads;
  if (asked > 0) return std::min(asked, kMaxDecodeThreads);
  if (slide.media_list.size() == 1) {
    return slide.export_state.writing ? GetProcessorCount()
                                      : std::min(GetProcessorCount(), kMaxDecodeThreads);
  }
  if (slide.videos_on_screen < GetProcessorCount()) return 0;
  return slide.export_state.writing ? 1 : kThreadsForManyVideos;
}

// The same still picture as another item holds it; null when none does.
std::shared_ptr<DecodedMedia> FindOpenStill(const SlideCtx& slide, const SlideMedia& media,
                                            const DecodeSettings& settings) {
  if (media.media_type != MediaType::Picture) return nullptr;
  for (const SlideMedia* other : slide.open_media) {
    if (other->media_type == MediaType::Picture && other->path == media.path &&
        other->decoded->recipe().settings == settings) {
      LogDebug("SlideOpenMedia use opened media:%p\n", static_cast<const void*>(other));
      return other->decoded;
    }
  }
  return nullptr;
}

// Videos on screen that would each decode the same picture of one file the same way.
struct Alike {
  DecodeSettings settings;
  int64_t media_time = 0;
  std::vector<SlideMedia*> media;

  bool Takes(const SlideMedia& other, const DecodeSettings& other_settings, int64_t time) const {
    const SlideMedia& first = *media.front();
    return time == media_time && other_settings == settings && other.path == first.path &&
           other.media_type == first.media_type && other.angleSelf == first.angleSelf;
  }
};

std::vector<Alike> GroupAlike(const SlideCtx& slide, std::span<const ShownVideo> videos) {
  std::vector<Alike> groups;
  for (const ShownVideo& video : videos) {
    const DecodeSettings settings = SettingsOf(slide, *video.media);
    const auto group = std::ranges::find_if(groups, [&](const Alike& alike) {
      return alike.Takes(*video.media, settings, video.media_time);
    });
    if (group == groups.end()) {
      groups.push_back({settings, video.media_time, {video.media}});
    } else {
      group->media.push_back(video.media);
    }
  }
  return groups;
}

bool IsSharedByAnother(const SlideCtx& slide, const SlideMedia& media) {
  return std::ranges::any_of(slide.open_media, [&](const SlideMedia* other) {
    return other != &media && other->decoded == media.decoded;
  });
}

}  // namespace

void ShareVideoDecoders(SlideCtx& slide, std::span<const ShownVideo> videos) {
  const std::vector<Alike> groups = GroupAlike(slide, videos);
  // Set before any decoder is made, since it decides how many threads each has.
  slide.videos_on_screen = static_cast<int>(groups.size());
  std::vector<const DecodedMedia*> taken;
  for (const Alike& group : groups) {
    // The decoder that one of them has already, unless it now serves another group.
    std::shared_ptr<DecodedMedia> shared;
    for (const SlideMedia* media : group.media) {
      const DecodedMedia* decoded = media->decoded.get();
      if (decoded && decoded->recipe().settings == group.settings &&
          std::ranges::find(taken, decoded) == taken.end()) {
        shared = media->decoded;
        break;
      }
    }
    if (!shared) {
      SlideCloseMedia(slide, *group.media.front());
      shared = SlideOpenMedia(slide, *group.media.front());
    }
    taken.push_back(shared.get());
    for (SlideMedia* media : group.media) {
      if (media->decoded == shared) continue;
      SlideCloseMedia(slide, *media);
      slide.open_media.push_back(media);
      media->decoded = shared;
    }
  }
}

bool IsDecodable(const SlideMedia& media) {
  return IsVideo(media.media_type) || media.media_type == MediaType::Picture ||
         media.media_type == MediaType::AnimatedWebp;
}

const std::shared_ptr<DecodedMedia>& SlideOpenMedia(SlideCtx& slide, SlideMedia& media) {
  const DecodeSettings settings = SettingsOf(slide, media);
  if (media.decoded && media.decoded->recipe().settings == settings) return media.decoded;
  SlideCloseMedia(slide, media);

  std::shared_ptr<DecodedMedia> decoded = FindOpenStill(slide, media, settings);
  if (!decoded) {
    decoded = std::make_shared<DecodedMedia>(DecodeRecipe{.path = media.path,
                                                          .media_type = media.media_type,
                                                          .angleSelf = media.angleSelf,
                                                          .settings = settings,
                                                          .decode_threads = DecodeThreads(slide),
                                                          .pCBLoadImage = slide.pCBLoadImage});
  }
  slide.open_media.push_back(&media);
  media.decoded = std::move(decoded);
  return media.decoded;
}

void SlideCloseMedia(SlideCtx& slide, SlideMedia& media) {
  if (!media.decoded) return;
  LogDebug("SlideCloseMedia path:%s\n", media.path.c_str());
  media.preview_picture = {};
  if (IsSharedByAnother(slide, media)) {
    media.decoded.reset();
  } else {
    slide.decode_ahead.Discard(std::move(media.decoded));
  }
  std::erase(slide.open_media, &media);
}

int DecodeMedia(SlideCtx& slide, SlideMedia& media, int64_t time_us, KeyedPicture& picture) {
  const int result = SlideOpenMedia(slide, media)->PictureAt(time_us, picture);
  if (result < 0) SetFailedMediaPath(slide, media.path);
  return result;
}

}  // namespace tavrel
