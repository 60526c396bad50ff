/*
 * Opens a media file behind a handle and takes still pictures from it, either into the host's
 * memory or into a picture file. Two families of calls share one handle table, so a handle opened
 * through one works with the other. The qvVE calls build on the same records but are more lenient:
 * their info and close calls answer kOk even for an unknown handle.
 */
#include "tavrel/media_snapshot.h"

#include "api/exports/boundary.h"
#include "api/exports/info_blocks.h"
#include "media/decode/media_snapshot.h"
#include "media/lists.h"
#include "media/picture/picture_io.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

using MediaHandles = HandleTable<TavrelMedia, MediaSnapshotCtx>;

bool IsSaneRequest(int64_t time, Size size) {
  return IsSaneTime(time) && PictureBytes(KernelPixFmt::Bgra, size);
}

}  // namespace

TavrelMedia* MediaOpen(const char* path) {
  return CatchToNull([&]() -> TavrelMedia* {
    auto media = IsPath(path, TAVREL_MAX_SHORT_PATH) ? OpenMediaSnapshot(path) : nullptr;
    // A file that could not be opened never enters the table, so the host holds either null or a
    // handle that can be found.
    return media ? MediaHandles::Add(std::move(media)) : nullptr;
  });
}

int MediaGetInfo(TavrelMedia* media, MediaAudioInfo* audio, MediaVideoInfo* video) {
  return WithRecord<MediaHandles>(media, [&](const MediaSnapshotCtx& record) {
    if (audio) *audio = record.info.audio;
    if (video) *video = record.info.video;
    return kOk;
  });
}

int64_t MediaGetDuration(TavrelMedia* media) {
  const auto record = MediaHandles::Find(media);
  // An unknown handle gives a duration of 0 here, not an error code.
  return record ? record->info.duration_us : 0;
}

int MediaSnapshot(TavrelMedia* media, int64_t time, int width, int height, uint8_t* pixels,
                  int accurate) {
  return WithRecord<MediaHandles>(media, [&](MediaSnapshotCtx& record) {
    if (!IsSaneRequest(time, {width, height})) return Fail(ErrorKind::BadArgument);
    // The view is given no stride, so its rows are packed. A picture of 640 by 360 takes 640 * 4 *
    // 360 = 921,600 bytes, which the host's buffer must hold.
    return TakeMediaSnapshot(record, time, PixelView{pixels, {width, height}}, accurate != 0);
  });
}

int MediaClose(TavrelMedia* media) {
  return MediaHandles::Remove(media) ? kOk : Fail(ErrorKind::BadArgument);
}

TavrelMedia* qvVEMediaSnapshotOpen(const char* path) { return MediaOpen(path); }

int qvVEMediaSnapshotGetInfo(TavrelMedia* media, VEAudioInfo* audio, VEVideoInfo* video) {
  // For an unknown handle both blocks keep what the host had in them.
  if (const auto record = MediaHandles::Find(media)) FillInfoBlocks(record->info, audio, video);
  return kOk;
}

int64_t qvVEMediaSnapshotGetDuration(TavrelMedia* media) { return MediaGetDuration(media); }

int qvVEMediaSnapshotBGRA(TavrelMedia* media, int accurate, int64_t time, int width, int height,
                          uint8_t* pixels) {
  // A null handle means "no picture" and gives 0, while an unknown one that is not null goes on
  // and gets MediaSnapshot's answer.
  if (!media) return 0;
  // Set on the shared record and not cleared by the calls here, so it also applies to later
  // snapshots taken through the same handle.
  if (const auto record = MediaHandles::Find(media)) record->fail_at_end = true;
  return MediaSnapshot(media, time, width, height, pixels, accurate);
}

int qvVEMediaSnapshot(TavrelMedia* media, int accurate, int64_t time, int width, int height,
                      const char* picture_path) {
  return WithRecord<MediaHandles>(media, [&](MediaSnapshotCtx& record) {
    if (!IsSaneRequest(time, {width, height}) || !IsPath(picture_path)) {
      return Fail(ErrorKind::BadArgument);
    }
    Picture picture = AllocPicture(KernelPixFmt::Bgra, {width, height});
    // The size has already passed the check above, so an empty picture is reported as lack of
    // memory.
    if (!picture) return Fail(ErrorKind::OutOfMemory);
    // Started after the allocation, so that the logged time covers the snapshot alone.
    const Stopwatch stopwatch;
    const int result = TakeMediaSnapshot(record, time, picture.View(), accurate != 0);
    LogDebug("qvVEMediaSnapshot time:%ld\n", stopwatch.ElapsedMs());
    if (result < 0) return result;
    InputFiles inputs;
    // The save is also told which files the media is read from. They are gathered only once there
    // is a picture to write.
    AddFilesReachedFrom(record.path, inputs);
    return GDIPlusSaveImageFile(picture.View(), picture_path, inputs);
  });
}

int qvVEMediaSnapshotClose(TavrelMedia* media) {
  MediaHandles::Remove(media);
  return kOk;
}
