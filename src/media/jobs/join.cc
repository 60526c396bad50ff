/*
 * Joins clips into one file without decoding them: it plans the join, checks the output path, then
 * carries packets clip by clip from the demuxer to a ClipCopier, which writes them. JoinRun holds
 * what outlasts a clip, above all the output, whose track ends tell the next copier where to go
 * on. The output is created from the first planned clip, so the checks in RunJoin have to come
 * before any copying. A stop request takes effect once a packet is written; the clip then ends at
 * the frames already out and the file is still finished.
 */
#include "media/jobs/join.h"

#include <algorithm>
#include <string_view>

#include "media/input.h"
#include "media/jobs/clip_copier.h"
#include "media/jobs/video_splice.h"
#include "media/lists.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"
#include "tavrel/join.h"

namespace tavrel {
namespace {

// Files store sound up to this far ahead of its picture.
constexpr int64_t kSeekLeadUs = 2 * kSecond;

struct JoinRun {
  MediaJoinCtx& join;
  const std::string& output_path;
  const AVOutputFormat* container = nullptr;
  InputFiles inputs;  ///< The clips.
  JoinPlan plan;
  JoinOutput output;

  // With video, sound alone does not count, as the copier places a clip's sound by its frames.
  bool HasWritten() const {
    return (plan.has_video ? output.video : output.audio).last_dts != std::nullopt;
  }
  // A file without a packet would not play.
  bool IsStopped() const { return join.stop && HasWritten(); }
};

// Opens a clip with just the streams that the output has.
int OpenClip(const JoinPlan& plan, const std::string& path, MediaStreams& source) {
  std::optional<MediaStreams> opened = OpenStreams(path, {.log_name = "MediaJoinStart"});
  if (!opened) return TAVREL_JOIN_CLIP_LOST;
  if ((plan.has_video && !opened->video) || (plan.has_audio && !opened->audio)) {
    return TAVREL_JOIN_CLIP_CHANGED;
  }
  // Handed over only after the checks, so a failed call leaves `source` as it was.
  source = std::move(*opened);
  // ClipCopier takes a null stream as one that is already done.
  if (!plan.has_video) source.video = nullptr;
  if (!plan.has_audio) source.audio = nullptr;
  source.input->flags |= AVFMT_FLAG_GENPTS;
  KeepOnlyStreams(*source.input, {source.video, source.audio});
  return kOk;
}

// False where the time is best reached by reading from the start.
bool SeekBefore(MediaStreams& source, int64_t time_us) {
  // False as well when the seek fails.
  return time_us > InputStartTime(*source.input) && SeekBackTo(source, time_us);
}

// The last key frame at or before `time_us` among the packets from the reading position on.
std::optional<int64_t> ScanForKeyFrame(MediaStreams& source, int64_t time_us) {
  const AVRational time_base = source.video->time_base;
  std::optional<int64_t> found;
  while (const PacketPtr packet = NextPacket(source)) {
    if (packet->stream_index != source.video->index) continue;
    const std::optional<int64_t> decoded = PacketTime(*packet, time_base);
    // Decoding times rise through the file and a frame is not shown before it is decoded, so
    // nothing after this can qualify. Presentation times jump about where frames are reordered,
    // and would end the scan too early.
    if (packet->dts != AV_NOPTS_VALUE && decoded > time_us) break;
    const std::optional<int64_t> shown =
        packet->pts != AV_NOPTS_VALUE ? ToMicroseconds(packet->pts, time_base) : decoded;
    if ((packet->flags & AV_PKT_FLAG_KEY) && shown && *shown <= time_us) found = shown;
  }
  return found;
}

// Not every demuxer seeks to a key frame, so this looks further back until it meets one. Nothing
// when it has come to the start of the file.
std::optional<int64_t> FindKeyFrame(MediaStreams& source, int64_t time_us) {
  // Containers round their times to the millisecond.
  time_us += kMillisecond;
  // The lead grows 0, 2, 6, 14 seconds. For a time of 10 s in a file that starts at 0, the scans
  // begin near 10, 8 and 4 s; the next would fall before the start, which ends the loop.
  for (int64_t lead = 0; SeekBefore(source, time_us - lead); lead = 2 * lead + kSeekLeadUs) {
    if (const std::optional<int64_t> found = ScanForKeyFrame(source, time_us)) return found;
  }
  return std::nullopt;
}

// Leaves the reading position before all packets of the range.
int GoToClipStart(const JoinPlan& plan, const MediaJoinClip& clip, MediaStreams& source,
                  ClipCopier::Range& range) {
  if (const int result = OpenClip(plan, clip.path, source); result < 0) return result;
  const int64_t file_start = InputStartTime(*source.input);
  range.end = file_start + clip.time_end;
  // The range keeps no start, which the copier takes as a whole clip.
  if (clip.time_start == 0) return kOk;

  const int64_t start = file_start + clip.time_start;
  // Sound has no key frames to look for, so its cut stays where it was asked for.
  range.start = source.video ? FindKeyFrame(source, start) : start;
  if (!range.start) {
    // The failed search has moved the reading position, so the scan from the start needs a fresh
    // one. If it finds nothing either, the copy begins at the clip's first key frame.
    if (const int result = OpenClip(plan, clip.path, source); result < 0) return result;
    range.start = ScanForKeyFrame(source, start + kMillisecond);
  }
  // The scan has read past the key frame. Its sound may be stored earlier, so for a key frame at
  // 10 s reading resumes from about 8 s.
  if (range.start && SeekBefore(source, *range.start - kSeekLeadUs)) return kOk;
  return OpenClip(plan, clip.path, source);
}

void join_new_video_stream(JoinOutput& output, const AVStream& video) {
  LogDebug("join_new_video_stream rotate:%d", StreamRotation(video));
  output.video.index = output.file->AddCopiedStream(video);
}

void join_new_audio_stream(JoinOutput& output, const AVStream& audio,
                           const AVOutputFormat& container) {
  output.audio.index = output.file->AddCopiedStream(audio);
  if (std::string_view(container.name) == "flac") output.flac.emplace(*audio.codecpar);
}

int OpenOutput(JoinRun& run, const MediaStreams& first) {
  JoinOutput& output = run.output;
  output.file = OutputFile::Create(*run.container, run.output_path);
  if (!output.file) return TAVREL_JOIN_OUT_OF_MEMORY;
  if (first.video) join_new_video_stream(output, *first.video);
  if (first.audio) join_new_audio_stream(output, *first.audio, *run.container);
  // A kind that the output lacks keeps index 0, so a negative one always means a stream that could
  // not be added.
  if (output.video.index < 0 || output.audio.index < 0) return TAVREL_JOIN_OUT_OF_MEMORY;
  if (output.file->Open(run.inputs) < 0) return TAVREL_JOIN_OUTPUT_NOT_OPENED;
  const int result = output.file->WriteHeader(false);
  if (KindOf(result) == ErrorKind::Write) return TAVREL_JOIN_WRITE_FAILED;
  return result < 0 ? TAVREL_JOIN_HEADER_NOT_WRITTEN : kOk;
}

int CopyClip(JoinRun& run, const MediaJoinClip& clip) {
  MediaStreams source;
  ClipCopier::Range range;
  if (const int result = GoToClipStart(run.plan, clip, source, range); result < 0) return result;
  // The output's header describes only the first clip, and some containers have none.
  const bool repeat_header = source.video && (run.plan.video_headers_differ ||
                                              !(run.container->flags & AVFMT_GLOBALHEADER));
  const PacketFilterPtr filter = repeat_header ? NewHeaderRepeater(*source.video) : nullptr;
  // Later clips find the file open and append to it.
  if (const int result = run.output.file ? kOk : OpenOutput(run, source); result < 0) return result;

  ClipCopier copier(source, range, run.output);
  for (bool ending = false; !copier.IsDone();) {
    if (!ending && run.IsStopped()) {
      // Done once only: repeated, the `continue` would keep the loop from reading another packet.
      // It leads back to IsDone, since a clip with nothing placed yet is done at once.
      ending = true;
      copier.EndWithWrittenFrames();
      continue;
    }
    PacketPtr packet = NextPacket(source);
    if (!packet) break;
    LogDebug("MediaJoinStart pts:%ld dts:%ld\n", packet->pts, packet->dts);
    if (filter && packet->stream_index == source.video->index && !FilterPacket(*filter, *packet)) {
      continue;
    }
    if (copier.Add(std::move(packet)) < 0) return TAVREL_JOIN_WRITE_FAILED;
    // With 30 s of video written out of 120 s this gives 25. The total is above 0, as the plan
    // drops clips without length. For sound alone the video's end stays 0, and so does the
    // progress.
    run.join.progress = static_cast<int>(std::min(run.output.video.end_us, run.plan.total_time) *
                                         100 / run.plan.total_time);
  }
  // NextPacket gives nothing both at the end and on a failed read; the error kept by the I/O
  // context tells them apart.
  const AVIOContext* file = source.input->pb;
  return file && file->error < 0 ? TAVREL_JOIN_CLIP_LOST : kOk;
}

int CheckOutput(const JoinRun& run) {
  // Has to come first, as the next check dereferences the container.
  if (!run.container) return TAVREL_JOIN_UNKNOWN_CONTAINER;
  if (!WritesOneFile(*run.container)) return TAVREL_JOIN_NOT_ONE_FILE;
  return run.inputs.Holds(run.output_path) ? TAVREL_JOIN_OUTPUT_IS_INPUT : kOk;
}

}  // namespace

int RunJoin(MediaJoinCtx& join, const std::string& output_path) {
  join.progress = 0;
  JoinRun run{join, output_path, GuessContainer(output_path)};
  // Takes all clips given, even those that the plan will drop, so that none of them can be
  // overwritten by the output.
  for (const MediaJoinClip& clip : join.clips) AddFilesReachedFrom(clip.path, run.inputs);
  if (const int result = MediaJoinInit(join.clips, run.plan); result < 0) return result;
  if (const int result = CheckOutput(run); result < 0) return result;

  for (size_t index = 0; index < run.plan.clips.size() && !run.IsStopped(); ++index) {
    LogDebug("MediaJoinStart file index:%zu \n", index);
    if (const int result = CopyClip(run, run.plan.clips[index]); result < 0) return result;
  }
  if (!run.HasWritten()) return TAVREL_JOIN_NO_LENGTH;
  // A stopped join comes here too, so its shorter file is completed like a full one.
  if (run.output.file->Finish() < 0) return TAVREL_JOIN_WRITE_FAILED;
  if (run.plan.has_video && !join.stop) join.progress = 100;
  return kOk;
}

}  // namespace tavrel
