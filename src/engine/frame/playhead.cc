#include "engine/frame/playhead.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/frame/timing.h"
#include "engine/timeline/open_media.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr int64_t kDecodeAheadWindow = 5 * kSecond;
constexpr int64_t kSoon = kSecond;

// How many items of a kind may be open before their time. A few hide the opening of the next; more
// would only cost memory, and a video decoder threads too.
struct Allowance {
  int within_window = 0;
  int when_soon = 0;
  int used = 0;

  bool Take(int64_t due_in) {
    if (used >= (due_in <= kSoon ? when_soon : within_window)) return false;
    ++used;
    return true;
  }
};
constexpr Allowance kVideosAhead{.within_window = 1, .when_soon = 4};
constexpr Allowance kPicturesAhead{.within_window = 2, .when_soon = 32};

// An element's claim on the pictures of an item.
struct Need {
  SlideMedia* media = nullptr;  // Never an alias.
  int64_t due_in = 0;           // 0 while the element is on screen.
  int64_t media_time = 0;       // Of the first picture that it will show.
};

using Needs = std::vector<Need>;

void AddNeed(const GroupElement& element, int64_t group_time, int64_t due_in, Needs& needs) {
  SlideMedia& source = SourceOf(*element.hMedia);
  if (IsDecodable(source)) needs.push_back({&source, due_in, MediaTimeAt(element, group_time)});
}

// For a group that is at `group_time` in `due_in`: its elements that show then or later.
void AddNeedsOfElements(const SlideGroup& group, int64_t group_time, int64_t due_in,
                        int64_t time_left, Needs& needs) {
  const int64_t period = RepeatPeriod(group);
  for (const auto& element : group.element_list) {
    if (element->skipped) continue;
    if (element->timeline.Holds(group_time)) {
      AddNeed(*element, group_time, due_in, needs);
      continue;
    }
    const int64_t start = element->timeline.start;
    const bool next_lap = start <= group_time;
    const int64_t wait = start - group_time + (next_lap ? period : 0);
    if (wait <= 0 || wait >= time_left) continue;
    // An open item stays open for its later elements, but not for all the laps of a long group.
    const bool keeps_open = !next_lap && SourceOf(*element->hMedia).decoded;
    if (keeps_open || due_in + wait <= kDecodeAheadWindow) {
      AddNeed(*element, start, due_in + wait, needs);
    }
  }
}

void AddNeedsOfGroup(const SlideGroup& group, int64_t time_us, double fps, Needs& needs) {
  const int64_t first_time = std::max(time_us, group.timeline.start);
  const int64_t due_in = first_time - time_us;
  if (due_in > kDecodeAheadWindow) return;
  const std::optional<int64_t> group_time = GroupTimeAt(group, first_time);
  if (!group_time) return;

  const int64_t time_left = group.timeline.IsOpen() ? kMaxTime : group.timeline.end - first_time;
  AddNeedsOfElements(group, *group_time, due_in, time_left, needs);
  // A linked group that is on screen itself is shown as it plays.
  const std::optional<int64_t> image_time = LinkedImageTime(group, fps);
  if (image_time && !GroupTimeAt(*group.image_group, first_time)) {
    for (const auto& element : group.image_group->element_list) {
      if (IsOnScreen(*element, *image_time)) AddNeed(*element, *image_time, due_in, needs);
    }
  }
}

bool IsNeeded(const Needs& needs, const SlideMedia* media) {
  return std::ranges::find(needs, media, &Need::media) != needs.end();
}

// The most urgent need of each item, in order of urgency.
Needs NeedsAt(const SlideCtx& slide, int64_t time_us) {
  Needs all;
  for (const auto& group : slide.group_list) AddNeedsOfGroup(*group, time_us, slide.fps, all);
  std::ranges::stable_sort(all, {}, &Need::due_in);
  Needs first;
  for (const Need& need : all) {
    if (!IsNeeded(first, need.media)) first.push_back(need);
  }
  return first;
}

int64_t DecodedBytes(const SlideMedia& media) {
  const Size size = IsEmpty(media.load_size) ? media.display_size : media.load_size;
  return int64_t{size.width} * size.height * kBytesPerPixel;
}

// All that is on screen, and as much of what comes next as the budgets allow.
Needs WorthOpening(const SlideCtx& slide, const Needs& needs) {
  Needs chosen;
  int64_t bytes = 0;
  Allowance videos = kVideosAhead;
  Allowance pictures = kPicturesAhead;
  for (const Need& need : needs) {
    if (need.due_in > 0) {
      if (need.due_in > kDecodeAheadWindow || bytes > slide.nMemMallocedMax) break;
      if (!(IsVideo(need.media->media_type) ? videos : pictures).Take(need.due_in)) continue;
    }
    bytes += DecodedBytes(*need.media);
    chosen.push_back(need);
  }
  return chosen;
}

void SlideDecodeGroup(SlideCtx& slide, const Needs& needs) {
  std::deque<DecodeAhead::Job> jobs;
  for (const Need& need : needs) {
    if (need.due_in == 0) continue;
    const std::shared_ptr<DecodedMedia>& decoded = SlideOpenMedia(slide, *need.media);
    const bool ready = need.media->media_type == MediaType::Picture && decoded->HasPicture();
    if (ready || decoded->WasAskedFor(need.media_time)) continue;
    jobs.push_back({decoded, need.media_time});
  }
  slide.decode_ahead.SetJobs(std::move(jobs));
}

struct DecodeJob {
  std::shared_ptr<DecodedMedia> decoded;
  int64_t media_time = 0;

  // A failure comes again, and is reported, when the frame asks for the picture.
  void Run() const {
    KeyedPicture picture;
    decoded->PictureAt(media_time, picture);
  }
};

// Videos on screen that show the same picture of one file have it decoded once.
void ShareOnScreen(SlideCtx& slide, const Needs& needs) {
  std::vector<ShownVideo> videos;
  for (const Need& need : needs) {
    if (need.due_in > 0) break;
    if (IsVideo(need.media->media_type)) videos.push_back({need.media, need.media_time});
  }
  ShareVideoDecoders(slide, videos);
}

// The pictures of what is on screen, each decoder on a thread of its own but the first, which
// decodes on the caller's. A thread that cannot be had leaves its job to the caller.
void DecodeOnScreen(SlideCtx& slide, const Needs& needs) {
  std::vector<DecodeJob> jobs;
  for (const Need& need : needs) {
    if (need.due_in > 0) break;
    const std::shared_ptr<DecodedMedia>& decoded = SlideOpenMedia(slide, *need.media);
    const bool ready = need.media->media_type == MediaType::Picture && decoded->HasPicture();
    const bool planned = std::ranges::find(jobs, decoded, &DecodeJob::decoded) != jobs.end();
    if (!ready && !planned && !decoded->WasAskedFor(need.media_time)) {
      jobs.push_back({decoded, need.media_time});
    }
  }
  // Declared after the jobs, so that the threads are joined before the jobs go.
  std::vector<std::jthread> threads;
  for (size_t index = 1; index < jobs.size(); ++index) {
    try {
      threads.emplace_back([&job = jobs[index]] {
        NameThisThread("tavrel-decode");
        job.Run();
      });
    } catch (const std::system_error&) {
      jobs[index].Run();
    }
  }
  if (!jobs.empty()) jobs.front().Run();
}

void ResetEffectCaches(SlideGroup& group) {
  apiFilterResetCache(group.filter_ctx);
  for (const auto& element : group.element_list) apiFilterResetCache(element->filter_ctx);
  group.holds_caches = false;
}

// Drops the pictures that the effects of what is not on screen have loaded or made.
void ResetHiddenEffectCaches(SlideCtx& slide, int64_t time_us) {
  std::vector<const SlideGroup*> images;
  for (const auto& group : slide.group_list) {
    if (group->image_group && GroupTimeAt(*group, time_us)) images.push_back(group->image_group);
  }
  for (const auto& group : slide.group_list) {
    if (std::ranges::find(images, group.get()) != images.end()) {
      group->holds_caches = true;
    } else if (const std::optional<int64_t> group_time = GroupTimeAt(*group, time_us)) {
      group->holds_caches = true;
      for (const auto& element : group->element_list) {
        if (!IsOnScreen(*element, *group_time)) apiFilterResetCache(element->filter_ctx);
      }
    } else if (group->holds_caches) {
      ResetEffectCaches(*group);
    }
  }
}

void SlideFreeExpiredMemory(SlideCtx& slide, int64_t time_us, const Needs& kept) {
  const std::vector<SlideMedia*> open_media = slide.open_media;
  for (SlideMedia* media : open_media) {
    if (!IsNeeded(kept, media)) SlideCloseMedia(slide, *media);
  }
  ResetHiddenEffectCaches(slide, time_us);
}

}  // namespace

void PreviewProSeekGroupList(SlideCtx& slide, int64_t time_us) {
  time_us = std::max<int64_t>(time_us, 0);
  LogDebug("PreviewProSeekGroupList seek_time:%ld\n", time_us);
  slide.decode_ahead.SetJobs({});
  SlideImageGroupsReset(slide, time_us);

  // What is on screen is opened before anything is opened ahead.
  const Needs needs = NeedsAt(slide, time_us);
  ShareOnScreen(slide, needs);
  DecodeOnScreen(slide, needs);
}

void AdvanceTimeline(SlideCtx& slide, int64_t time_us) {
  const Needs needs = NeedsAt(slide, time_us);
  SlideFreeExpiredMemory(slide, time_us, needs);
  ShareOnScreen(slide, needs);
  SlideDecodeGroup(slide, WorthOpening(slide, needs));
}

void SlideImageGroupsReset(SlideCtx& slide, int64_t time_us) {
  SlideFreeExpiredMemory(slide, time_us, WorthOpening(slide, NeedsAt(slide, time_us)));
}

std::vector<FramesAhead> VideoFramesAhead(const SlideCtx& slide, int64_t time_us, int frames) {
  std::vector<FramesAhead> ahead;
  const int64_t index = FrameIndexAt(time_us, slide.fps);
  for (int frame = 1; frame <= frames; ++frame) {
    const int64_t frame_time = FrameTime(index + frame, slide.fps);
    if (frame_time >= slide.total_time) break;
    for (const Need& need : NeedsAt(slide, frame_time)) {
      if (need.due_in > 0) break;
      if (!IsVideo(need.media->media_type) || !need.media->decoded) continue;
      auto video = std::ranges::find(ahead, need.media->decoded, &FramesAhead::decoded);
      if (video == ahead.end()) video = ahead.insert(ahead.end(), {need.media->decoded, {}});
      // Videos that share a decoder show the same picture.
      std::vector<int64_t>& times = video->media_times;
      if (times.empty() || times.back() != need.media_time) times.push_back(need.media_time);
    }
  }
  return ahead;
}

void SlideFreeAllGroupListMemory(SlideCtx& slide) {
  slide.decode_ahead.SetJobs({});
  while (!slide.open_media.empty()) SlideCloseMedia(slide, *slide.open_media.back());
  for (const auto& group : slide.group_list) ResetEffectCaches(*group);
  slide.decode_ahead.Finish();
}

}  // namespace tavrel
