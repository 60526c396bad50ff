// The jobs of scripts/bench, done through the public interface.
#include "host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tavrel::bench {
namespace {

// scripts/bench gives ffmpeg the same.
constexpr int kVideoKbitRate = 8000;
constexpr int kReverseThreads = 4;

// Takes over the project: once the export succeeds it is destroyed here, so a caller must not
// touch the handle afterwards. A failed step ends the process inside Check, so no error comes
// back.
void Export(TavrelProject* project, const char* output) {
  Check(qvVESetOutPath(project, output));
  Check(qvVESetVideoBitrate(project, kVideoKbitRate));
  Check(qvVEEditMedia(project));
  Check(qvVEVirtualVideoDestory(project));
}

// Lays the clips end to end. Each start is the sum of the DurationOf values before it, the same
// value AddVideo uses as scene length, so there is neither gap nor overlap: clips of 10.02 s and 5
// s fill 0 to 10 s and 10 to 15 s. The first clip sets the frame size, so the list must not be
// empty.
void Sequence(const char* output, Paths clips) {
  TavrelProject* project = NewProject(clips.front());
  int64_t start = 0;
  for (const char* path : clips) {
    AddVideo(project, path, start);
    start += DurationOf(path);
  }
  Export(project, output);
}

void Overlay(const char* output, const char* video, const char* inset, const char* caption) {
  TavrelProject* project = NewProject(video);
  const int64_t end = DurationOf(video);
  AddVideo(project, video, 0);

  TavrelScene* scene = Check(qvVECreatePIPScene(0, end));
  Check(qvVEAddScene(project, scene));
  TavrelClip* clip = Check(qvVESceneAddMedia(scene, inset));
  // Left, top, right and bottom as fractions of the frame: the right third of its width and the
  // top third of its height.
  Check(qvVESetMediaShowRect(clip, 2.0f / 3, 0, 1, 1.0f / 3));
  Check(qvVESetMediaMute(clip));

  AddCaption(project, caption, 0, end);
  Export(project, output);
}

// The demo's slideshow without its filter, caption and inset: 720p pictures of 4 s, each wiped into
// the next by a grey picture over 1 s, with music.
void Wipes(const char* output, const char* wipe, const char* music, Paths pictures) {
  constexpr int64_t kSlide = 4 * kSecond, kWipe = kSecond;
  // Made directly and not by NewProject, since the frame size is fixed below and not taken from
  // the first picture.
  TavrelProject* project = Check(qvVEVirtualVideoCreate());
  TavrelScene* last = nullptr;
  int64_t start = 0;
  for (const char* path : pictures) {
    VEVideoInfo video{};
    Check(qvVEGetMediaInfoLite(path, nullptr, nullptr, &video));
    TavrelScene* scene = Check(qvVECreateScene(start, start + kSlide));
    Check(qvVEAddScene(project, scene));
    TavrelClip* clip = Check(qvVESceneAddMedia(scene, path));
    Check(qvVESetMediaTimeLine(clip, 0, kSlide));
    Check(qvVESetMediaDisplayMode(
        clip, video.width > video.height ? TAVREL_DISPLAY_FILL : TAVREL_DISPLAY_FIT_OVER_BLUR));
    // The transition belongs to the earlier scene, so it can be set only once the next one has
    // been added; the first picture has none before it.
    if (last) Check(qvVESetSceneTransitionWithGrayImage(project, last, wipe, kWipe));
    last = scene;
    // Steps by less than a slide, so that neighbours overlap for the wipe: three pictures start at
    // 0, 3 and 6 s.
    start += kSlide - kWipe;
  }
  // The loop has already stepped back by a wipe after the last picture, which is added again here:
  // with three pictures start is 9 s and the end 10 s.
  const int64_t end = start + kWipe;
  // Stops at the end of the pictures or of the music, whichever comes first, so long music does
  // not lengthen the video.
  Check(qvVEAddAudioMedia(project, music, 0.8, 0, 0, 0, std::min(end, DurationOf(music))));
  Check(qvVESetFrameSize(project, 1280, 720));
  Check(qvVESetFPS(project, kFps));
  Export(project, output);
}

void Join(const char* output, Paths clips) {
  TavrelJoin* join = Check(MediaJoinCreate());
  for (const char* path : clips) Check(MediaJoinAddMediaClip(join, path, 0, 0));
  Check(MediaJoinStart(join, output));
  Check(MediaJoinClose(join));
}

void Reverse(const char* output, const char* video) {
  TavrelReverse* job = Check(qvVEMediaReverseCreate());
  Check(qvVEMediaReverseSetInputFile(job, video));
  Check(qvVEMediaReverseSetOutputPath(job, output));
  Check(qvVEMediaReverseSetFps(job, kFps));
  Check(qvVEMediaReverseSetVideoBitrate(job, kVideoKbitRate));
  Check(qvVEMediaReverseSetEnocdeThreads(job, kReverseThreads));
  Check(qvVEMediaReverseEncode(job));
  Check(qvVEMediaReverseClose(job));
}

void Waveform(const char* sound) {
  constexpr int kPoints = 4000;
  constexpr size_t kValuesPerPoint = 4;
  // Room for 4000 points of four values, 16000 in all; the call gets only the number of points, so
  // the two constants must stay in step with it.
  std::vector<int32_t> values(kPoints * kValuesPerPoint);
  Check(qvVECreateAudioWavePoint(sound, 0, 600 * kSecond, kPoints, values.data()));
  // The sound never pauses.
  for (const int32_t value : values) Require(value != 0);
}

// Returns false for an unknown job or a wrong number of paths, which makes main print the usage.
// The size checks also guarantee that the clip and picture lists passed on are not empty.
bool Run(std::string_view job, Paths paths) {
  if (job == "sequence" && paths.size() >= 2) {
    Sequence(paths[0], paths.subspan(1));
  } else if (job == "overlay" && paths.size() == 4) {
    Overlay(paths[0], paths[1], paths[2], paths[3]);
  } else if (job == "wipes" && paths.size() >= 4) {
    Wipes(paths[0], paths[1], paths[2], paths.subspan(3));
  } else if (job == "join" && paths.size() >= 2) {
    Join(paths[0], paths.subspan(1));
  } else if (job == "reverse" && paths.size() == 2) {
    Reverse(paths[0], paths[1]);
  } else if (job == "waveform" && paths.size() == 1) {
    Waveform(paths[0]);
  } else if (job == "preview" && paths.size() == 4) {
    Preview(paths[0], paths[1], paths[2], paths[3]);
  } else if (job == "preview-layers" && (paths.size() == 3 || paths.size() == 4)) {
    // Whole seconds on the command line become microseconds: "2" gives 2000000.
    const int64_t step = paths.size() == 4 ? std::atoll(paths[3]) * kSecond : 0;
    PreviewLayers(paths[0], paths[1], std::atoi(paths[2]), step);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void Require(bool ok, std::source_location where) {
  if (ok) return;
  std::fprintf(stderr, "Failed at %s:%u\n", where.file_name(), where.line());
  // Leaves without running destructors or atexit handlers, so projects and jobs still open are not
  // closed.
  std::quick_exit(EXIT_FAILURE);
}

int64_t DurationOf(const char* path) {
  int64_t duration = 0;
  Check(qvVEGetMediaInfoLite(path, &duration, nullptr, nullptr));
  // Integer division drops the fraction: 10026000 becomes 10000000, and anything under a second
  // becomes 0.
  return duration / kSecond * kSecond;
}

// The caller owns the project and has to destroy it, which Export does for the jobs here.
TavrelProject* NewProject(const char* path) {
  TavrelProject* project = Check(qvVEVirtualVideoCreate());
  VEVideoInfo video{};
  Check(qvVEGetMediaInfoLite(path, nullptr, nullptr, &video));
  Check(qvVESetFrameSize(project, video.width, video.height));
  Check(qvVESetFPS(project, kFps));
  return project;
}

TavrelScene* AddVideo(TavrelProject* project, const char* path, int64_t start) {
  TavrelScene* scene = Check(qvVECreateScene(start, start + DurationOf(path)));
  Check(qvVEAddScene(project, scene));
  Check(qvVESceneAddMedia(scene, path));
  return scene;
}

void AddCaption(TavrelProject* project, const char* path, int64_t start, int64_t end) {
  TavrelClip* caption =
      Check(qvVECreateCaption(project, path, start, end, 0.2f, 0.65f, 0.8f, 0.95f));
  Check(qvVEAddCaption(project, nullptr, caption));
}

}  // namespace tavrel::bench

int main(int argc, char** argv) {
  // The count is tested first, because without a job name the range would begin past its end. With
  // a name alone the paths are empty and Run refuses them.
  if (argc >= 2 && tavrel::bench::Run(argv[1], {argv + 2, argv + argc})) return EXIT_SUCCESS;
  std::fputs(
      "Usage: bench_host sequence OUTPUT VIDEO...\n"
      "                  overlay OUTPUT VIDEO INSET CAPTION\n"
      "                  wipes OUTPUT WIPE MUSIC PICTURE...\n"
      "                  join OUTPUT VIDEO...\n"
      "                  reverse OUTPUT VIDEO\n"
      "                  waveform SOUND\n"
      "                  preview FIRST SECOND WIPE CAPTION\n"
      "                  preview-layers VIDEO INSET COUNT [SECONDS_APART]\n",
      stderr);
  return EXIT_FAILURE;
}
