/*
 * Adds, edits and removes the sounds on a slide context's timeline. The records sit in a list that
 * the mixer's thread reads too, so they change only under `audio_mutex`. The setters all go
 * through ChangeItem, which takes the caller's pointer as a handle to look up. Edits that touch a
 * timeline range or the list itself end with UpdateTotalTime, outside the locked block.
 */
#include "engine/audio/audio_media.h"

#include <algorithm>
#include <cmath>

#include "engine/record_list.h"
#include "engine/slide_ctx.h"
#include "media/decode/audio_reader.h"
#include "platform/log.h"

namespace tavrel {
namespace {

constexpr size_t kMinPathLength = 4;

bool IsSane(TimeRange range) { return IsSaneTime(range.start) && IsSaneTime(range.end); }

// 0 to 0 is not empty, but open.
bool IsEmpty(TimeRange range) { return range.start != 0 && range.start == range.end; }

// The context's own loader is asked first when there is one. The file is opened here only if that
// loader gives nothing or reports no audio, and the reader closes again on return.
bool HasSound(const SlideCtx& slide, const std::string& path) {
  if (slide.pCBLoadVieo) {
    const std::optional<LoadVideoInfo> info = slide.pCBLoadVieo(path);
    if (info && info->has_audio) return true;
    LogDebug("apiAddAudioMedia2 pCBLoadVieo %s", info ? "not found" : "failed");
  }
  const std::unique_ptr<AudioReaderCtx> reader = AudioLoad2(path);
  if (!reader) LogDebug("apiAddAudioMedia2 AudioLoad2 not found");
  return reader && reader->source.channels > 0 && reader->source.sample_rate > 0;
}

// The `change` lambdas write through the caller's raw pointer, so they may run only once
// ChangeRecord has matched it with a record on the list.
template <typename Change>
int ChangeItem(SlideCtx& slide, const AudioMedia* item, const Change& change) {
  return ChangeRecord(slide.audio_mutex, slide.audio_media_list, item, change);
}

}  // namespace

Created<AudioMedia> apiAddAudioMedia2(SlideCtx& slide, const std::string& path,
                                      TimeRange timeline) {
  LogDebug("apiAddAudioMedia2 path:%s timeline_start:%ld timeline_end:%ld", path.c_str(),
           timeline.start, timeline.end);
  if (path.size() < kMinPathLength || !IsSane(timeline) || IsEmpty(timeline)) return RefuseEdit();
  // Opening a file can take long, so this comes before the lock: the mixer takes the same mutex at
  // every block.
  if (!HasSound(slide, path)) return Fail(ErrorKind::MediaNotOpened);

  const auto item = std::make_shared<AudioMedia>(AudioMedia{.path = path, .timeline = timeline});
  {
    const std::lock_guard lock(slide.audio_mutex);
    slide.audio_media_list.push_back(item);
  }
  UpdateTotalTime(slide);
  // The list's shared_ptr keeps the record alive. The caller gets a bare pointer as its handle.
  return item.get();
}

bool HasAudioItems(SlideCtx& slide) {
  const std::lock_guard lock(slide.audio_mutex);
  return !slide.audio_media_list.empty();
}

int apiSetAudioMediaTimeline(SlideCtx& slide, AudioMedia* item, TimeRange timeline) {
  if (!IsSane(timeline)) return RefuseEdit();
  const int result = ChangeItem(slide, item, [&] { item->timeline = timeline; });
  if (result == kOk) UpdateTotalTime(slide);
  return result;
}

int apiSetAudioMediaCutTime(SlideCtx& slide, AudioMedia* item, TimeRange cut) {
  LogDebug("apiSetAudioMediaCutTime start:%ld end:%ld", cut.start, cut.end);
  if (!IsSane(cut) || IsEmpty(cut)) return RefuseEdit();
  return ChangeItem(slide, item, [&] { item->cut = cut; });
}

int apiSetAudioMediaVolFactor(SlideCtx& slide, AudioMedia* item, double factor) {
  LogDebug("apiSetAudioMediaVolFactor factor:%.3f", factor);
  // Any finite factor is stored as it is, even a negative one. The mixer clamps it when it is
  // used.
  if (!std::isfinite(factor)) return RefuseEdit();
  return ChangeItem(slide, item, [&] { item->factor = factor; });
}

int apiSetAudioMediaFadeTime(SlideCtx& slide, AudioMedia* item, int64_t fade_in, int64_t fade_out) {
  if (!IsSaneTime(fade_in) || !IsSaneTime(fade_out)) return RefuseEdit();
  return ChangeItem(slide, item, [&] {
    item->fade_in = fade_in;
    item->fade_out = fade_out;
  });
}

int apiSetAudioMediaPlaySpeed(SlideCtx& slide, AudioMedia* item, double speed) {
  if (std::isnan(speed)) return RefuseEdit();
  return ChangeItem(slide, item, [&] {
    // Zero or less leaves the speed as it was and is not refused. 0.05 is stored as 0.1, and
    // infinity as 100.
    if (speed > 0) item->speed = std::clamp(speed, kMinAudioSpeed, kMaxAudioSpeed);
  });
}

// The number is not checked: one that AddItemProcessors does not know adds no processor.
int apiSetAudioMediaEffect(SlideCtx& slide, AudioMedia* item, int effect) {
  return ChangeItem(slide, item, [&] { item->effect = effect; });
}

int apiSetAudioMediaNsLevel(SlideCtx& slide, AudioMedia* item, int level) {
  return ChangeItem(slide, item, [&] { item->ns_level = level; });
}

int apiSetAudioMediaLoop(SlideCtx& slide, AudioMedia* item, bool loop) {
  return ChangeItem(slide, item, [&] { item->loop = loop; });
}

int apiClearAudioMedia(SlideCtx& slide, AudioMedia* item) {
  {
    const std::lock_guard lock(slide.audio_mutex);
    const auto found = FindRecord(slide.audio_media_list, item);
    if (found == slide.audio_media_list.end()) return RefuseEdit();
    if (slide.play_state == PlayState::Playing) return Fail(ErrorKind::BadArgument);
    // This drops only the list's reference. A mixer track that shares the record holds it until
    // its next UpdateTracks, which no longer finds it on the list.
    slide.audio_media_list.erase(found);
  }
  UpdateTotalTime(slide);
  return kOk;
}

}  // namespace tavrel
