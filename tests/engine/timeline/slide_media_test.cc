/*
 * Adds files as items and checks what is learned about them, from the file itself or from the
 * host's callback, and how cuts, turns, aliases and removal change them. Most tests need no
 * picture and read the item's fields straight after the call. Refusals are checked by their error
 * kind and by what is left in the lists.
 */
#include "../timeline_support.h"
#include "support/files.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

TEST(SlideMedia, AFileGetsItsTypeSizeAndDuration) {
  struct Case {
    std::string path;
    MediaType type;
    Size size;
    int64_t duration;
  };
  const auto slide = MakeSlide();
  // A turn of 90 in the file swaps the sides, 192x108 to 108x192. A video of a single frame counts
  // as a picture and has no duration. Five WebP pictures of 100 ms make half a second.
  for (const Case& file : {
           Case{NumberedVideo(), MediaType::VideoWithAudio, kFrameSize, 2 * kSecond},
           Case{NumberedVideo({.rotate = 90}), MediaType::VideoWithAudio, {108, 192}, 2 * kSecond},
           Case{NumberedVideo({.frames = 1}), MediaType::Picture, kFrameSize, 0},
           Case{ImageFixture(Quadrants(64, 48)), MediaType::Picture, {64, 48}, 0},
           Case{NumberedWebp(5, 100), MediaType::AnimatedWebp, kFrameSize, kSecond / 2},
           Case{kMainPictureName, MediaType::MainPicture, {}, 0},
           Case{kGroupVideoName, MediaType::GroupVideo, {}, 0},
       }) {
    SCOPED_TRACE(file.path);
    const Clip clip = AddClip(*slide, file.path, {0, kSecond});
    EXPECT_EQ(clip.media->media_type, file.type);
    EXPECT_EQ(clip.media->display_size, file.size);
    EXPECT_EQ(clip.media->duration, file.duration);
  }
  // Each case added a group that covers time 0, so each must give one layer, the two reserved
  // names included.
  EXPECT_EQ(FrameAt(*slide, 0).layers.size(), slide->group_list.size());
}

TEST(SlideMedia, AFileWithoutPicturesIsRefusedAndNamed) {
  const auto slide = MakeSlide();
  // The plain word is taken as a path, not as the reserved kMainPictureName. The sound file exists
  // but has no picture to show, and fails in the same way.
  for (const std::string& path :
       {std::string("main_picture"), FfmpegFixture(".wav", "-f lavfi -i sine=440:d=0.1")}) {
    EXPECT_TRUE(FailsWith(apiAddMediaSource(*slide, path).result, ErrorKind::MediaNotOpened));
    EXPECT_EQ(FailedMediaPath(*slide), path);
  }
  // The file itself is good; the host's negative answer alone makes the load fail.
  slide->pCBLoadImage = [](const std::string&, LoadImageMode, LoadImageRequest&) { return -1; };
  EXPECT_TRUE(FailsWith(apiAddMediaSource(*slide, ImageFixture(Quadrants(64, 48))).result,
                        ErrorKind::PictureNotLoaded));
  EXPECT_TRUE(slide->media_list.empty());
}

TEST(SlideMedia, TheHostsAnswerAboutAFileIsTakenOnlyWhenItIsComplete) {
  const auto slide = MakeSlide();
  std::optional<LoadVideoInfo> answer;
  // The callback holds a reference, so assigning to the variable changes what the next call is
  // told.
  slide->pCBLoadVieo = [&](const std::string&) { return answer; };

  answer = {.duration = 7 * kSecond, .size = {30, 40}, .rotate = 90, .has_audio = true};
  // The complete answer is enough; no such file is needed. The size is taken as already turned: it
  // stays 30x40 despite the angle of 90.
  const SlideMedia* told = Made(apiAddMediaSource(*slide, "never-read.mp4"));
  EXPECT_EQ(told->duration, 7 * kSecond);
  EXPECT_EQ(told->display_size, (Size{30, 40}));
  EXPECT_EQ(told->angleSelf, 90);
  EXPECT_TRUE(apiAddAudioMedia2(*slide, "never-read.mp4", {}));

  // No answer, a size without a duration, and a duration without a size: each time the file is
  // probed, and nothing of the partial answer may show in the item.
  for (const std::optional<LoadVideoInfo>& partial :
       {std::optional<LoadVideoInfo>(), {{.size = {30, 40}}}, {{.duration = 7 * kSecond}}}) {
    answer = partial;
    const SlideMedia* probed = Made(apiAddMediaSource(*slide, NumberedVideo()));
    EXPECT_EQ(probed->duration, 2 * kSecond);
    EXPECT_EQ(probed->display_size, kFrameSize);
    EXPECT_TRUE(apiAddAudioMedia2(*slide, FfmpegFixture(".wav", "-f lavfi -i sine=440:d=0.1"), {}));
    EXPECT_FALSE(apiAddAudioMedia2(*slide, NumberedVideo(), {}));
  }
}

TEST(SlideMedia, ACutIsKeptWithinTheFile) {
  const auto slide = MakeSlide();
  const std::string video = NumberedVideo();
  // A cut that ends before it starts is an error. One that ends too late is shortened, 9 s to the
  // file's 2 s, and one wholly past the end falls back to the whole file.
  EXPECT_TRUE(
      FailsWith(apiAddMediaSource(*slide, video, {kSecond, 0}).result, ErrorKind::BadArgument));
  SlideMedia* media = Made(apiAddMediaSource(*slide, video, {kSecond, 9 * kSecond}));
  EXPECT_EQ(media->cut, (TimeRange{kSecond, 2 * kSecond}));
  ASSERT_EQ(apiSetMediaCutTime(*slide, media, {3 * kSecond, 4 * kSecond}), kOk);
  EXPECT_EQ(media->cut, (TimeRange{0, 2 * kSecond}));
}

TEST(SlideMedia, TheDisplaySizeFollowsBothTurns) {
  const auto slide = MakeSlide();
  SlideMedia* media = Made(apiAddMediaSource(*slide, NumberedVideo({.rotate = 90})));
  // The file is turned by 90 already, so another quarter turn brings back 192x108. Going from 90
  // to 270 keeps that size, which would fail if each call just swapped the sides.
  for (const int angle : {90, 270, 180, 90, 0}) {
    ASSERT_EQ(apiSetMediaRotateAngle(*slide, media, angle), kOk);
    EXPECT_EQ(media->display_size, (IsQuarterTurn(angle) ? kFrameSize : Size{108, 192})) << angle;
  }
  EXPECT_TRUE(FailsWith(apiSetMediaRotateAngle(*slide, media, 45), ErrorKind::BadArgument));
}

TEST(SlideMedia, RemovalTakesTheAliasesAndTheElementsAlong) {
  const auto slide = MakeGpuSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), {0, kSecond});
  SlideMedia* alias = Made(apiDumpMediaSource(*slide, clip.media));
  SlideMedia* second_alias = Made(apiDumpMediaSource(*slide, alias));
  // An alias of an alias points at the original item, so no chain of aliases has to be followed.
  EXPECT_EQ(second_alias->alias_source.get(), clip.media);
  Made(apiAddSlideGroupElement(*slide, clip.group, second_alias, {}, {}));
  // This frame is kept across the removal and read at the very end: its pictures must stay valid
  // without the item they came from.
  const FrameList before = FrameAt(*slide, 2 * kFrame);

  ASSERT_EQ(apiClearMedia(*slide, clip.media), kOk);
  EXPECT_TRUE(slide->media_list.empty());
  EXPECT_TRUE(FrameAt(*slide, 3 * kFrame).layers.empty());
  // The pointers are stale by now and serve to show that a removed item is refused.
  EXPECT_TRUE(FailsWith(apiSetMediaFlip(*slide, alias, 1), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(apiClearMedia(*slide, clip.media), ErrorKind::BadArgument));
  EXPECT_EQ(NumbersOn(before), (std::vector{2, 2}));
}

}  // namespace
}  // namespace tavrel::test
