/*
 * Holds the table from which the random test picks its calls. An entry draws its arguments from
 * the RandomHost, makes the call through Traced or TRACED and acts on the result: a returned
 * handle goes to the host with Keep, and a deleted one is taken out with Forget. Snapshots,
 * exports and similar calls go through a checker, so that success is compared with what was
 * produced. The host is the state that entries share: an output path accepted in one entry is the
 * file a later export is checked against.
 */
#include "api/faults/call_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "api/faults/checked_calls.h"
#include "api/faults/samples.h"

namespace tavrel::test {
namespace {

// Weights are relative shares. A kOften entry is drawn twelve times as often as a kRare one, and
// factors raise it further: 12 * kOften gives qvVEGetSnapShot a share of 144 against 1 for closing
// a project.
constexpr int kRare = 1;
constexpr int kUsual = 6;
constexpr int kOften = 12;

// Wraps a plain value so that std::tuple_cat can join it to the rest. For a tuple, the overload
// below is more specialised and wins.
template <typename Value>
std::tuple<Value> AsTuple(Value value) {
  return {value};
}

// Leaves a group as it is, so its members become separate arguments. An empty tuple adds nothing,
// which is how std::tuple{} in the table comes to mean a call without arguments.
template <typename... Values>
std::tuple<Values...> AsTuple(std::tuple<Values...> values) {
  return values;
}

/// A rectangle, a size or a range stands for several arguments.
template <typename... Groups>
auto Flatten(const std::tuple<Groups...>& groups) {
  // With a project p and a size of 64 by 48, (p, (64, 48)) turns into (p, 64, 48). Only one level
  // is opened. A lone group gives the same list whether std::tuple{} wrapped it or copied it,
  // because its plain members are just wrapped and joined again.
  return std::apply([](auto... group) { return std::tuple_cat(AsTuple(group)...); }, groups);
}

template <typename Result, typename... Parameters, typename Arguments>
void Call(RandomHost& h, const char* name, Result (*function)(Parameters...), Arguments arguments) {
  // The untaken branch is dropped at compile time, so int results need no Keep that would accept
  // them. ImageCacheEntry pointers are left out too: no entry here draws one as an argument. Other
  // pointers go to Keep unfiltered, null included.
  if constexpr (std::is_pointer_v<Result> && !std::is_same_v<Result, ImageCacheEntry*>) {
    h.Keep(Traced(name, function, arguments));
  } else {
    Traced(name, function, arguments);
  }
}

/// For the calls that delete their last argument.
template <typename Function, typename... Handles>
void Delete(RandomHost& h, const char* name, Function function, std::tuple<Handles...> handles) {
  // A result of 1 means that the handle is gone, and keeping it would let a later call use freed
  // memory. Any other result leaves it with the host. For qvVEDeleteCaption(project, clip) the
  // index is 2 - 1 = 1, so the clip is forgotten and the project stays.
  if (Traced(name, function, handles) == 1) h.Forget(std::get<sizeof...(Handles) - 1>(handles));
}

void ReadPath(int code, const char* path) {
  // Putting the code and the path into the trace uses both while the callback is still running,
  // the time when the library must have them valid.
  Step(" notifies " + Describe(code) + " " + Describe(path));
}

// Serves as the drawing callback in about three of four calls to qvVESetMediaUserDraw; the rest
// pass nullptr.
void PaintAll(int64_t, int width, int height, int, uint8_t* pixels, void*) {
  // Touches every byte of a frame with four bytes to a pixel and no padding between rows. Starting
  // from size_t keeps the product out of int, where 32768 x 16384 x 4 = 2^31 would overflow.
  std::memset(pixels, UINT8_MAX, size_t{4} * width * height);
}

void GetOpenGLVersion(RandomHost& h) {
  // Exactly the promised size, on the heap, so that a write past it can be caught by a memory
  // checker.
  std::vector<char> version(TAVREL_OPENGL_VERSION_SIZE);
  // Success is required in both cases, with a buffer and with null.
  EXPECT_EQ(TRACED(qvVEGetOpenGLVersion, h.random().OneIn(2) ? version.data() : nullptr), 1);
}

// Each pointer is null or set independently of the other, which gives four combinations; when both
// are set they share one variable. The result is not examined.
void GetLastError(RandomHost& h) {
  int32_t half = 0;
  TRACED(qvVEGetLastErrorCode, h.random().OneIn(2) ? &half : nullptr,
         h.random().OneIn(2) ? &half : nullptr);
}

// The list mixes containers for picture and sound with a picture-only one and several that hold
// sound alone, so a project's streams may not suit the file. Refusing is then a valid outcome.
const char* MediaOutput(RandomHost& h) {
  return h.Output({"out.mp4", "out.mov", "out.mkv", "out.webm", "out.avi", "out.wmv", "out.ts",
                   "out.mpg", "out.gif", "out.mp3", "out.m4a", "out.wav", "out.flac"});
}

const char* PictureOutput(RandomHost& h) { return h.Output({"out.png", "out.jpg", "out.bmp"}); }

void SetOutPath(RandomHost& h) {
  // The project and the path are drawn in separate statements, which fixes the order of the random
  // draws; as function arguments their order would be up to the compiler, and a seed would not
  // replay alike everywhere.
  TavrelProject* project = h.Project();
  const char* path = MediaOutput(h);
  // Noted only once the library has accepted it. After a refused path the host still holds the
  // previous one, the one Export will look for.
  if (TRACED(qvVESetOutPath, project, path) == 1) h.OutputOf(project) = path;
}

void Export(RandomHost& h) {
  TavrelProject* project = h.Project();
  CheckedExport(project, h.OutputOf(project));
}

// Works as SetOutPath does, but for a reverse job, whose path is kept under the job's own handle.
void SetReverseOutput(RandomHost& h) {
  auto* job = h.Any<TavrelReverse>();
  const char* path = MediaOutput(h);
  if (TRACED(qvVEMediaReverseSetOutputPath, job, path) == 1) h.OutputOf(job) = path;
}

void Reverse(RandomHost& h) {
  // Draws the job once and uses that handle for both the run and the lookup; two draws could pair
  // one job with another job's file.
  auto* job = h.Any<TavrelReverse>();
  CheckedReverse(job, h.OutputOf(job));
}

void SnapshotToFile(TavrelProject* project, int64_t time, int width, int height, const char* path) {
  CheckFile(path, [&] { return TRACED(qvVEGetSnapShot2, project, time, width, height, path); });
}

// The pixels come from CheckPixels and are null for sizes with no buffer, which the call then has
// to refuse.
void ClipSnapshot(TavrelClip* clip, int width, int height) {
  CheckPixels(width, height, [&](uint8_t* pixels) {
    return TRACED(qvVEGetMediaSnapshot, clip, width, height, pixels);
  });
}

// The parameters follow the order of qvVEMediaSnapshotBGRA, with accurate before time;
// CheckedMediaSnapshot has it last. std::apply pairs them with the table by position, and a
// swapped int and int64_t would convert without an error.
void StillToBuffer(TavrelMedia* media, int accurate, int64_t time, int width, int height) {
  CheckPixels(width, height, [&](uint8_t* pixels) {
    return TRACED(qvVEMediaSnapshotBGRA, media, accurate, time, width, height, pixels);
  });
}

void StillToFile(TavrelMedia* media, int accurate, int64_t time, int width, int height,
                 const char* path) {
  CheckFile(path,
            [&] { return TRACED(qvVEMediaSnapshot, media, accurate, time, width, height, path); });
}

// Asks for the sound and the picture in turn, with the other pointer null. CheckInfo covers the
// case of both at once for the calls that take a path.
void GetInfo(TavrelMedia* media) {
  MediaAudioInfo audio;
  MediaVideoInfo video;
  TRACED(MediaGetInfo, media, &audio, nullptr);
  TRACED(MediaGetInfo, media, nullptr, &video);
}

// The same two questions through the other set of calls. Both sets take TavrelMedia handles, so a
// handle opened by one can be drawn for the other.
void GetVEInfo(TavrelMedia* media) {
  VEAudioInfo audio;
  VEVideoInfo video;
  TRACED(qvVEMediaSnapshotGetInfo, media, &audio, nullptr);
  TRACED(qvVEMediaSnapshotGetInfo, media, nullptr, &video);
}

/// Grey pixels; none when there could not be that many.
std::vector<uint8_t> SourcePixels(int64_t columns, int64_t rows) {
  // Signs are tested before the product, so two negative sizes do not pass as a positive area. The
  // limit itself still fits: 4096 x 2048 = 8388608 = kMostValues, while one more row is too many.
  const bool possible = columns > 0 && rows > 0 && columns * rows <= kMostValues;
  // Four bytes to a pixel, so 33554432 bytes at most. For an impossible size the vector is empty,
  // and its data() may be null.
  return std::vector<uint8_t>(possible ? columns * rows * 4 : 0, 128);
}

void Stretch(int in_width, int in_height, int in_stride, int width, int height) {
  // The source has to cover the longer of the two row lengths. A stride counts bytes: for a width
  // of 2 and a stride of 10, 10 / 4 + 1 = 3 columns give 12 bytes, the + 1 making up for the
  // division rounding down.
  const std::vector<uint8_t> source =
      SourcePixels(std::max(in_width, in_stride / 4 + 1), in_height);
  CheckPixels(width, height, [&](uint8_t* pixels) {
    return TRACED(qvVEStretchRGB32, in_width, in_height, source.data(), in_stride, width, height,
                  pixels, 0);
  });
}

void PushPicture(const char* path, int file_width, int file_height, int width, int height) {
  std::vector<uint8_t> pixels = SourcePixels(width, height);
  // The entry points into the vector, and both end with this function. For an impossible size it
  // carries a length of 0.
  ImageCacheEntry entry{{},
                        file_width,
                        file_height,
                        width,
                        height,
                        pixels.data(),
                        static_cast<int32_t>(pixels.size())};
  // The array starts out zeroed by the empty braces, so a shorter path ends in a zero byte.
  // strnlen caps the copy at the array's size; a path at least that long fills it and leaves no
  // closing zero.
  if (path) std::memcpy(entry.path, path, strnlen(path, sizeof entry.path));
  Step("\nAn entry for " + Describe(path) + " of " + Describe(width) + " x " + Describe(height));
  if (TRACED(qvVEImageCachePush, path ? &entry : nullptr) == 1) {
    // An accepted entry must be found again under the full path. The lookup is made directly and
    // so adds no step to the trace.
    EXPECT_NE(qvVEImageCacheSearch(path), nullptr);
  }
}

// Braces have the arguments made up from left to right with every compiler.
#define ARGUMENTS(...) Flatten(std::tuple{__VA_ARGS__})
// The lambda captures nothing and so converts to the plain function pointer in RandomCall. The
// arguments are expanded inside it, which means they are drawn anew on each run and not when the
// table is built; they must name the host h. The text comes from the function itself, so the two
// cannot drift apart.
#define CALL(weight, function, ...)                                                  \
  RandomCall {                                                                       \
#function, weight,                                                               \
        [](RandomHost & h) { Call(h, #function, function, ARGUMENTS(__VA_ARGS__)); } \
  }
// Has no weight parameter: deletions are kRare, so that handles last long enough to be used. The
// handles stay an unflattened tuple, and the one being deleted must come last, because Delete
// forgets that one.
#define DELETING(function, ...)                                                         \
  RandomCall {                                                                          \
#function, kRare,                                                                   \
        [](RandomHost & h) { Delete(h, #function, function, std::tuple{__VA_ARGS__}); } \
  }
// The arguments go to the checker, which makes the call itself. Here function serves as text only,
// so the compiler does not notice if it differs from what the checker calls; the arguments must
// follow the checker's parameters, not the library's.
#define THROUGH(checker, weight, function, ...)                                            \
  RandomCall {                                                                             \
#function, weight, [](RandomHost & h) { std::apply(checker, ARGUMENTS(__VA_ARGS__)); } \
  }

// Takes four forms: CALL for a plain call, DELETING for one that ends a handle, THROUGH for one
// with a checker, and a bare initialiser where drawing or noting needs code of its own. Names have
// to be exported symbols, each listed once, and a new exported call needs an entry unless the test
// exempts it as a preview call. Entry order matters for replaying: the draw runs over the entries
// in sequence, so moving, adding or reweighting one changes which calls a seed leads to.
const RandomCall kCalls[] = {
    // Projects
    CALL(kRare, qvVEVirtualVideoCreate, std::tuple{}),
    DELETING(qvVEVirtualVideoDestory, h.Project()),
    DELETING(qvVECloseMediaEditor, h.Project()),
    CALL(kRare, qvVESetErrorNotifyCB, h.Project(), h.random().OneIn(2) ? ReadPath : nullptr),
    CALL(kRare, qvVESetDisplayRatio, h.Project(), h.Fraction()),
    CALL(kRare, qvVEEditInit, nullptr, nullptr),
    CALL(kRare, qvVESetParticleImage, h.Project(), h.Media()),
    CALL(kRare, qvVESetParticleSize, h.Project(), h.Int(0, 9)),
    CALL(kRare, qvVESetParticleLifeTime, h.Project(), h.Int(0, 9)),
    CALL(kRare, qvVESetParticleAngle, h.Project(), h.Int(0, 9)),
    CALL(kRare, qvVEParticleAnimationStart, h.Project()),
    CALL(kRare, qvVEParticleAnimationEnd, h.Project()),
    CALL(kRare, qvVEParticleAnimationRemove, h.Project()),
    CALL(kRare, qvVEParticleAnimationSave, h.Project()),
    CALL(kRare, qvVEParticleAnimationMove, h.Project(), h.Fraction(), h.Fraction()),
    CALL(kRare, qvVECheckOpenGLEnv, std::tuple{}),
    {"qvVEGetOpenGLVersion", kRare, GetOpenGLVersion},
    {"qvVEGetLastErrorCode", kRare, GetLastError},
    CALL(kRare, qvVEGetTotalPlaybackTime, h.Project()),
    CALL(kRare, qvVEGetCurrentPlaybackTime, h.Project()),

    // Output
    {"qvVESetOutPath", kOften, SetOutPath},
    CALL(kUsual, qvVESetFrameSize, h.Project(), h.Size()),
    CALL(kUsual, qvVESetFrameAppendBlackSize, h.Project(), h.Int(0, 4), h.Int(0, 4), h.Int(0, 4),
         h.Int(0, 4)),
    CALL(kUsual, qvVESetFPS, h.Project(), h.Real(1, 21)),
    CALL(kUsual, qvVESetVideoBitrate, h.Project(), h.Int(1, 2000)),
    CALL(kUsual, qvVESetVideoCodec, h.Project(),
         h.Text({"h264", "hevc", "photo - jpeg", "wmv2x", "xvid", "png", "aac"})),
    CALL(kUsual, qvVESetVideoKeyFrame, h.Project(), h.Real(0, 2)),
    CALL(kUsual, qvVESetVideoProfile, h.Project(), h.Text({"baseline", "high", "none"})),
    CALL(kRare, qvVEEnableHWEncoder, h.Project(), h.Int(0, 1)),
    CALL(kUsual, qvVESetAudioBitrate, h.Project(), h.Int(1, 664)),
    CALL(kUsual, qvVESetAudioSamples, h.Project(),
         h.random().OneIn(2) ? h.Int(1, 48000) : 8000 * h.random().Between(1, 6)),
    CALL(kUsual, qvVESetAudioChannels, h.Project(), h.Int(1, 6)),
    CALL(kUsual, qvVESetAudioCodec, h.Project(),
         h.Text({"aac", "mp3", "vorbis", "amr_nb", "wma8x", "ac3", "flac", "png"})),

    // Exports and snapshots
    {"qvVEEditMedia", 3 * kOften, Export},
    CALL(kRare, qvVEEditStop, h.Project()),
    CALL(kRare, qvVEEditProgress, h.Project()),
    CALL(kRare, qvVEEditProgressEx, h.Project()),
    THROUGH(CheckedSnapshot, 12 * kOften, qvVEGetSnapShot, h.Project(), h.Moment(), h.Size()),
    THROUGH(CheckedSnapshotLite, 2 * kOften, qvVEGetSnapShotLite, h.Project(), h.Moment(),
            h.Size()),
    THROUGH(SnapshotToFile, kRare, qvVEGetSnapShot2, h.Project(), h.Time(), h.Size(),
            PictureOutput(h)),
    CALL(kRare, qvVEStopSnapShot, h.Project()),

    // Scenes
    CALL(kUsual, qvVECreateScene, h.Range()),
    CALL(kUsual, qvVECreatePIPScene, h.Range()),
    CALL(kOften, qvVEAddScene, h.Project(), h.Scene()),
    DELETING(qvVEDeleteScene, h.Scene()),
    DELETING(qvVERemoveScene, h.Scene()),
    CALL(kRare, qvVEClearScenes, h.Project()),
    CALL(kRare, qvVERemoveAllScene, h.Project()),
    CALL(kOften, qvVEUpdateSceneTimeline, h.Scene(), h.Range()),
    CALL(kUsual, qvVESetSceneRepeat, h.Scene(), h.Int(0, 1)),
    CALL(kUsual, qvVESetSceneStatus, h.Scene(), h.Int(0, 2)),
    CALL(kUsual, qvVESetPIPSceneLevel, h.Project(), h.Scene(), h.Int(0, 3)),
    CALL(kUsual, qvVESceneCreateMedia, h.Media()),
    CALL(kUsual, qvVESceneAddMediaHandle, h.Scene(), h.Clip()),
    CALL(kOften, qvVESceneAddMedia, h.Scene(), h.Media()),
    DELETING(qvVESceneDeleteMedia, h.Clip()),
    DELETING(qvVESceneRemoveMedia, h.Clip()),
    CALL(kRare, qvVESceneClearMedia, h.Scene()),
    CALL(kRare, qvVESceneRemoveAllMedia, h.Scene()),

    // Transitions
    CALL(kOften, qvVESetSceneTransitionMode, h.Project(), h.Scene(), h.Int(0, 4)),
    CALL(kOften, qvVESetSceneTransitionWithGrayImage, h.Project(), h.Scene(),
         h.Input({kGreyPicture}), h.Time()),
    CALL(kOften, qvVESetSceneTransitionWithShader, h.Project(), h.Scene(),
         h.Input({kDefinition, kShader}), h.Time()),
    CALL(kUsual, qvVEDeleteSceneTransition, h.Project(), h.Scene()),
    CALL(kRare, qvVESetSceneTransition, h.Project(), h.Scene(), h.Int(0, 9), h.Media(), h.Time()),

    // Clips
    CALL(kOften, qvVESetMediaTimeLine, h.Clip(), h.Range()),
    CALL(kOften, qvVESetMediaCutTime, h.Clip(), h.Range()),
    CALL(kOften, qvVESetMediaPlaySpeed, h.Clip(), h.Real(0.1, 4)),
    CALL(kUsual, qvVESetMediaRepeat, h.Clip(), h.Int(0, 1)),
    CALL(kUsual, qvVESetMediaDisplayMode, h.Clip(), h.Int(0, 3)),
    CALL(kUsual, qvVESetMediaShowRect, h.Clip(), h.Rect()),
    CALL(kUsual, qvVESetMediaClip, h.Clip(), h.Rect()),
    CALL(kUsual, qvVESetMediaDynamicClip, h.Clip(), h.Range(), h.Rect()),
    CALL(kUsual, qvVESetMediaRotateAngle, h.Clip(),
         h.random().OneIn(4) ? h.Int(0, 360) : 90 * h.random().Between(0, 4)),
    CALL(kUsual, qvVESetMediaFlip, h.Clip(), h.Int(0, 3)),
    CALL(kUsual, qvVESetMediaAnimationAngle, h.Clip(), h.Int(0, 360)),
    CALL(kUsual, qvVESetMediaBkColor, h.Clip(), static_cast<uint32_t>(h.Int(0, 1 << 30))),
    CALL(kUsual, qvSetMediaScenceBottomMost, nullptr, h.Clip()),
    CALL(kUsual, qvVESetMediaTransparency, h.Clip(), h.Real(0, 1)),
    CALL(kUsual, qvVESetMediaViewFadeTime, h.Clip(), h.Time(), h.Time()),
    CALL(kUsual, qvVESetMediaCaptionAnimation, h.Clip(), h.Int(0, 18)),
    CALL(kUsual, qvVESetMediaCaptionAnimationTime, h.Clip(), h.Time()),
    CALL(kUsual, qvVESetMediaStatus, h.Clip(), h.Int(0, 2)),
    CALL(kUsual, qvVESetMediaPrePreview, h.Clip()),
    THROUGH(ClipSnapshot, kUsual, qvVEGetMediaSnapshot, h.Clip(), h.Size()),
    CALL(kUsual, qvVESetMediaFactor, h.Clip(), h.Fraction()),
    CALL(kRare, qvVESetMediaMute, h.Clip()),
    CALL(kUsual, qvVESetMediaFadeTime, h.Clip(), h.Time(), h.Time()),
    CALL(kUsual, qvVESetMediaAudioEffect, h.Clip(), h.Int(0, 15)),
    CALL(kUsual, qvVESetMediaAudioNsLevel, h.Clip(), h.Int(0, 4)),

    // Their look
    CALL(kUsual, qvVESetMediaBright, h.Clip(), h.Int(-255, 255)),
    CALL(kUsual, qvVESetMediaContrast, h.Clip(), h.Int(-100, 100)),
    CALL(kUsual, qvVESetMediaSaturation, h.Clip(), h.Int(-100, 100)),
    CALL(kUsual, qvVESetMediaVignette, h.Clip(), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaSharp, h.Clip(), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaWhiteBalance, h.Clip(), h.Int(-100, 100)),
    CALL(kUsual, qvVESetMediaLookupFilter, h.Clip(), h.Input({kLookupPicture})),
    CALL(kUsual, qvVESetMediaBeautyBlurIntensity, h.Clip(), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaBeautyBrightIntensity, h.Clip(), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaBeautyToneIntensity, h.Clip(), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaThinFaceIntensity, h.Clip(), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaBigEyeIntensity, h.Clip(), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaBlendMode, h.Clip(), h.Int(0, 10)),
    CALL(kUsual, qvVESetMediaChromaKey, h.Clip(), h.Int(0, 2), h.Int(0, 255), h.Int(0, 255),
         h.Int(0, 255), h.Int(0, 100), h.Int(0, 100), h.Int(0, 100)),
    CALL(kUsual, qvVESetMediaMaskImg, h.Clip(), h.Input({kPlainPicture, kGreyPicture})),
    CALL(kUsual, qvVESetMediaMaskVideo, h.Clip(), h.Input({kPlainVideo})),
    CALL(kUsual, qvVESetMediaAnimation, h.Clip(), h.Input({kDefinition}), h.Int(0, 1), h.Time(),
         h.Time()),
    CALL(kUsual, qvVESetMediaUserDraw, h.Clip(), h.random().OneIn(4) ? nullptr : PaintAll, nullptr),
    CALL(kUsual, qvVEMediaAddMosaic, h.Clip(), h.Rect()),
    CALL(kUsual, qvVEMediaUpdateMosaic, h.Clip(), h.Any<TavrelRegion>(), h.Rect()),
    DELETING(qvVEMediaDeleteMosaic, h.Clip(), h.Any<TavrelRegion>()),
    CALL(kRare, qvVEMediaClearMosaic, h.Clip()),
    CALL(kUsual, qvVEMediaAddDeLogo, h.Clip(), h.Rect()),
    CALL(kUsual, qvVEMediaUpdateDeLogo, h.Clip(), h.Any<TavrelRegion>(), h.Rect()),
    DELETING(qvVEMediaDeleteDeLogo, h.Clip(), h.Any<TavrelRegion>()),
    CALL(kRare, qvVEMediaClearDeLogo, h.Clip()),
    CALL(kUsual, qvVEMediaAddZoom, h.Clip(), h.Time(), h.Time(), h.Rect()),
    CALL(kUsual, qvVEMediaUpdateZoom, h.Clip(), h.Any<TavrelZoom>(), h.Rect(), h.Time(), h.Time()),
    DELETING(qvVEMediaDeleteZoom, h.Clip(), h.Any<TavrelZoom>()),
    CALL(kRare, qvVEMediaClearZoom, h.Clip()),
    CALL(kRare, qvVESetMediaBCS, h.Clip(), h.Size(), h.Size(), h.Size(), h.Size()),
    CALL(kRare, qvVESetMediaGrayPng, h.Clip(), h.Media()),
    CALL(kRare, qvVESetMediaGrayValue, h.Clip(), h.Size()),
    CALL(kRare, qvVERemoveMeidaFilter, h.Project(), h.Clip(), h.Int(0, 9)),
    CALL(kRare, qvVESetMediaFilter, h.Project(), h.Clip(), h.Int(0, 9)),

    // Captions
    CALL(kUsual, qvVECreateCaption, h.Project(), h.Input({kPlainPicture}), h.Range(), h.Rect()),
    CALL(kOften, qvVEAddCaption, h.Project(), h.random().OneIn(2) ? h.Scene() : nullptr, h.Clip()),
    CALL(kUsual, qvVESetCaptionTimeLine, h.Project(), h.Clip(), h.Range()),
    CALL(kUsual, qvVESetCaptionShowRect, h.Project(), h.Clip(), h.Rect()),
    CALL(kUsual, qvVESetCaptionFadeTime, h.Project(), h.Clip(), h.Time(), h.Time()),
    CALL(kUsual, qvVESetCaptionAnimation, h.Project(), h.Clip(), h.Int(0, 18)),
    CALL(kUsual, qvVESetCaptionAnimationTime, h.Project(), h.Clip(), h.Time()),
    CALL(kUsual, qvVESetCaptionStatus, h.Project(), h.Clip(), h.Int(0, 1)),
    CALL(kUsual, qvVESetCaptionBigSizePath, h.Project(), h.Clip(), h.Input({kPlainPicture})),
    DELETING(qvVEDeleteCaption, h.Project(), h.Clip()),
    CALL(kRare, qvVEClearCaptions, h.Project()),
    CALL(kRare, qvSetCaptionShowTopMost, h.Int(0, 1), nullptr),
    CALL(kUsual, qvVECreateGroupCaption, h.Project(), h.Range()),
    CALL(kUsual, qvVEAddGroupCaption, h.Project(), h.Scene()),
    CALL(kOften, qvVESetGroupCaptionMaskVideo1, h.Project(), h.Scene(), h.Media(), h.Int(0, 1)),
    CALL(kOften, qvVESetGroupCaptionMaskVideo2, h.Project(), h.Scene(), h.Media(), h.Media()),
    CALL(kOften, qvVESetGroupCaptionMaskVideoShowRect, h.Project(), h.Scene(), h.Rect()),
    CALL(kUsual, qvVEUpdateGroupCaptionTimeline, h.Project(), h.Clip(), h.Range()),
    DELETING(qvVEDeleteGroupCaption, h.Project(), h.Clip()),

    // Overlays and filters
    CALL(kUsual, qvVEAddOverlay, h.Project(), h.Media(), h.Range()),
    CALL(kUsual, qvVEAddSticker, h.Project(), h.Media(), h.Range(), h.Rect()),
    CALL(kRare, qvVEAddStickerScene, h.Project(), h.Media(), h.Range(), h.Rect()),
    CALL(kUsual, qvVEUpdateStickerShowRect, h.Scene(), h.Rect()),
    CALL(kRare, qvVEClearOverlay, h.Project()),
    CALL(kRare, qvVEClearSticker, h.Project()),
    CALL(kUsual, qvVESetFilter, h.Project(), h.Int(0, 20), h.Range()),
    CALL(kUsual, qvVEAddFilter, h.Project(), h.Input({kDefinition, kShader}), h.Range()),
    CALL(kUsual, qvVEAddMosaic, h.Project(), h.Rect(), h.Range()),
    CALL(kRare, qvVClearFilters, h.Project()),
    CALL(kRare, qvVEUpdateMosaicRect, h.Project(), h.Scene(), h.Rect()),

    // Audio tracks
    CALL(kUsual, qvVEAddAudioMedia, h.Project(), h.Media(), h.Real(0, 2), h.Range(), h.Range()),
    CALL(kUsual, qvVESetAudioMediaTimeline, h.Any<TavrelAudioTrack>(), h.Range()),
    CALL(kUsual, qvVESetAudioMediaCutTime, h.Any<TavrelAudioTrack>(), h.Range()),
    CALL(kUsual, qvVESetAudioMediaVolFactor, h.Any<TavrelAudioTrack>(), h.Real(0, 2)),
    CALL(kUsual, qvVESetAudioMediaFadeTime, h.Any<TavrelAudioTrack>(), h.Time(), h.Time()),
    CALL(kUsual, qvVESetAudioMediaPlaySpeed, h.Any<TavrelAudioTrack>(), h.Real(0.1, 4)),
    CALL(kUsual, qvVESetAudioMediaEffect, h.Any<TavrelAudioTrack>(), h.Int(0, 15)),
    CALL(kUsual, qvVESetAudioMediaNsLevel, h.Any<TavrelAudioTrack>(), h.Int(0, 4)),
    DELETING(qvVEDeleteAudioMedia, h.Any<TavrelAudioTrack>()),
    DELETING(qvVERemoveAudioMedia, h.Any<TavrelAudioTrack>()),
    CALL(kRare, qvVEClearAudioMedias, h.Project()),
    CALL(kRare, qvVERemoveAllAudioMedias, h.Project()),

    // Files and pictures
    THROUGH(CheckedMediaInfo, kRare, qvVEGetMediaInfo, h.Media()),
    THROUGH(CheckedMediaInfoLite, kRare, qvVEGetMediaInfoLite, h.Media()),
    THROUGH(Stretch, kUsual, qvVEStretchRGB32, h.Size(), h.Int(0, 0), h.Size()),
    THROUGH(PushPicture, kRare, qvVEImageCachePush, h.Media(), h.Size(), h.Size()),
    CALL(kRare, qvVEImageCacheSearch, h.Media()),
    CALL(kRare, qvVEImageCacheClear, std::tuple{}),
    CALL(kUsual, MediaOpen, h.Media()),
    CALL(kRare, qvVEMediaSnapshotOpen, h.Media()),
    THROUGH(GetInfo, kRare, MediaGetInfo, h.Any<TavrelMedia>()),
    THROUGH(GetVEInfo, kRare, qvVEMediaSnapshotGetInfo, h.Any<TavrelMedia>()),
    CALL(kRare, MediaGetDuration, h.Any<TavrelMedia>()),
    CALL(kRare, qvVEMediaSnapshotGetDuration, h.Any<TavrelMedia>()),
    THROUGH(CheckedMediaSnapshot, kUsual, MediaSnapshot, h.Any<TavrelMedia>(), h.Time(), h.Size(),
            h.Int(0, 1)),
    THROUGH(StillToBuffer, kUsual, qvVEMediaSnapshotBGRA, h.Any<TavrelMedia>(), h.Int(0, 1),
            h.Time(), h.Size()),
    THROUGH(StillToFile, kRare, qvVEMediaSnapshot, h.Any<TavrelMedia>(), h.Int(0, 1), h.Time(),
            h.Size(), PictureOutput(h)),
    DELETING(MediaClose, h.Any<TavrelMedia>()),
    DELETING(qvVEMediaSnapshotClose, h.Any<TavrelMedia>()),

    // Waveforms and beats
    THROUGH(CheckedWavePoints, kUsual, qvVECreateAudioWavePoint, h.Media(), h.Range(),
            h.Int(1, 50)),
    THROUGH(CheckedDbPoints, kUsual, qvVECreateAudioDBPoint, h.Media(), h.Range(), h.Int(1, 50)),
    CALL(kRare, apiCreateCaDence, std::tuple{}),
    CALL(kUsual, apiCaDenceSetFilePath, h.Any<TavrelBeats>(), h.Media(), h.Range()),
    CALL(kUsual, apiCaDenceAnlay, h.Any<TavrelBeats>()),
    THROUGH(CheckedBeatTimes, kUsual, apiCaDenceGetTime, h.Any<TavrelBeats>(), h.Real(0, 1)),
    DELETING(apiCloseCaDence, h.Any<TavrelBeats>()),

    // Joining and reversing
    CALL(kRare, MediaJoinCreate, std::tuple{}),
    CALL(kUsual, MediaJoinAddMediaClip, h.Any<TavrelJoin>(), h.Input({kPlainVideo}), h.Range()),
    THROUGH(CheckedJoin, kUsual, MediaJoinStart, h.Any<TavrelJoin>(),
            h.Output({"join.mp4", "join.mkv", "join.ts", "join.wav"})),
    CALL(kRare, MediaJoinStop, h.Any<TavrelJoin>()),
    CALL(kRare, MediaJoinGetProgress, h.Any<TavrelJoin>()),
    DELETING(MediaJoinClose, h.Any<TavrelJoin>()),
    CALL(kRare, qvVEMediaReverseCreate, std::tuple{}),
    CALL(kUsual, qvVEMediaReverseSetInputFile, h.Any<TavrelReverse>(), h.Media()),
    CALL(kUsual, qvVEMediaReverseSetCutTime, h.Any<TavrelReverse>(), h.Range()),
    CALL(kUsual, qvVEMediaReverseSetMaxCacheSize, h.Any<TavrelReverse>(), h.Int(0, 2)),
    CALL(kUsual, qvVEMediaReverseSetOutputSize, h.Any<TavrelReverse>(), h.Size()),
    {"qvVEMediaReverseSetOutputPath", kUsual, SetReverseOutput},
    CALL(kUsual, qvVEMediaReverseSetFps, h.Any<TavrelReverse>(), h.Real(1, 40)),
    CALL(kUsual, qvVEMediaReverseSetVideoBitrate, h.Any<TavrelReverse>(), h.Int(0, 2000)),
    CALL(kUsual, qvVEMediaReverseSetEnocdeThreads, h.Any<TavrelReverse>(), h.Int(0, 4)),
    {"qvVEMediaReverseEncode", kUsual, Reverse},
    CALL(kRare, qvVEMediaReverseGetProgress, h.Any<TavrelReverse>()),
    CALL(kRare, qvVEMediaReverseStop, h.Any<TavrelReverse>()),
    DELETING(qvVEMediaReverseClose, h.Any<TavrelReverse>()),
};

}  // namespace

// The array has static storage, so the test may hold pointers to its entries for the whole run, as
// it does when it weighs them.
std::span<const RandomCall> RandomCalls() { return kCalls; }

}  // namespace tavrel::test
