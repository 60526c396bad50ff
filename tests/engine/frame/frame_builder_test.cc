/*
 * Checks which layers a slide's frame holds at a given instant, and with which source picture,
 * crop, angle, transparency and key. The tests build a slide through the api calls, ask FrameAt or
 * FrameAfterSeek for a FrameList, and compare the numbers painted in the test videos with ones
 * worked out by hand. Layers are listed from the bottom up, and NumbersOn gives -1 for a layer
 * that stands for a group. Most expectations count in frames of 25 a second, so kSecond is 25 *
 * kFrame.
 */
#include <algorithm>
#include <functional>

#include "../timeline_support.h"
#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

/// The one layer of each of `count` frames must carry the number that `expected` gives for the
/// frame's index: when they are played in order, and after jumps both ways.
void ExpectNumbers(SlideCtx& slide, int count, const std::function<int(int)>& expected) {
  // An assertion that fails in here ends this helper and not the test that called it, so the
  // caller goes on with its next case.
  for (int index = 0; index < count; ++index) {
    ASSERT_EQ(NumbersOn(FrameAt(slide, FrameTime(index, slide.fps))), std::vector{expected(index)})
        << "at frame " << index;
  }
  // For a count of 30 the jumps go to 0, 29, 10, 9, 15 and 1: to both ends, one step back, and far
  // in both directions. With the cut between groups at frame 10, that pair lands on either side of
  // it.
  for (const int index : {0, count - 1, count / 3, count / 3 - 1, count / 2, 1}) {
    ASSERT_EQ(NumbersOn(FrameAfterSeek(slide, FrameTime(index, slide.fps))),
              std::vector{expected(index)})
        << "after a seek to frame " << index;
  }
}

// Cases leave out what they do not change: the path falls back to the 50-frame video, and an empty
// cut plays the whole file.
TEST(FrameBuilder, EachInstantShowsTheSourceFrameThatBelongsToIt) {
  struct Case {
    const char* name;
    std::string path = NumberedVideo();
    TimeRange cut;
    double speed = 1;
    bool repeat = false;
    double fps = kFps;
    std::function<int(int)> number;
  };
  const std::string webp = NumberedWebp(10, 200);
  // The end is exclusive: 20 frames, numbered 14 to 33. Without repeat, 33 then stays; at double
  // speed with repeat, output frame 10 is back at 14.
  const TimeRange cut{14 * kFrame, 34 * kFrame};
  // The added 24 allows a source frame that starts less than half of the shorter frame late. On
  // the 60 fps timeline, frame 2 is at 33.3 ms and shows (100 + 24) / 120 = 1, which starts at 40
  // ms. With the 60 fps source, frame 1 is at 40 ms and shows (120 + 24) / 50 = 2; frame 3 starts
  // at 50 ms, more than half a source frame later. The WebP holds a picture for 200 ms, five
  // output frames, so its cut from frame 10 to 30 covers pictures 2 to 5.
  const Case cases[] = {
      {.name = "outlasts its media", .number = [](int n) { return std::min(n, 49); }},
      {.name = "cut", .cut = cut, .number = [](int n) { return std::min(14 + n, 33); }},
      {.name = "slow", .speed = 0.5, .number = [](int n) { return n / 2; }},
      {.name = "fast", .speed = 2, .number = [](int n) { return std::min(2 * n, 49); }},
      {.name = "repeat", .repeat = true, .number = [](int n) { return n % 50; }},
      {.name = "fast, repeating cut",
       .cut = cut,
       .speed = 2,
       .repeat = true,
       .number = [](int n) { return 14 + 2 * n % 20; }},
      // The last frame that starts less than half an output frame after the instant.
      {.name = "faster timeline",
       .fps = 60,
       .number = [](int n) { return (n * 25 * 2 + 24) / 120; }},
      {.name = "faster source",
       .path = NumberedVideo({.frames = 150, .fps = 60}),
       .number = [](int n) { return (n * 60 * 2 + 24) / 50; }},
      {.name = "laps that end between microseconds",
       .path = NumberedVideo({.frames = 20, .fps = 30}),
       .repeat = true,
       .fps = 30,
       .number = [](int n) { return n % 20; }},
      // A picture a second changes on the output frame of its second, not half a second early.
      {.name = "GIF of a picture a second",
       .path = NumberedVideo({.frames = 3, .fps = 1, .extension = ".gif", .options = ""}),
       .number = [](int n) { return std::min(n / kFps, 2); }},
      // Its base rate of 90000 a second says nothing of its frames.
      {.name = "variable rate",
       .path = NumberedVideo(JitteredVideo(".mp4", 120)),
       .fps = 30,
       .number = [](int n) { return n; }},
      {.name = "WebP", .path = webp, .number = [](int n) { return std::min(n / 5, 9); }},
      {.name = "repeating WebP cut",
       .path = webp,
       .cut = {10 * kFrame, 30 * kFrame},
       .repeat = true,
       .number = [](int n) { return 2 + n / 5 % 4; }},
  };
  for (const Case& play : cases) {
    for (const auto& slide : {MakeGpuSlide(), MakeSlide()}) {
      SCOPED_TRACE(play.name);
      // ExpectNumbers reads the rate back from slide.fps to turn an index into a time, so it has
      // to be set before that call.
      apiSetPreviewFps(*slide, play.fps);
      const Clip clip = AddClip(*slide, play.path, {0, 3 * kSecond}, play.cut);
      apiSetMediaSpeed(*slide, clip.media, play.speed);
      if (play.repeat) apiSetMediaRepeat(*slide, clip.media);
      // At the lowest rate here, 25, 60 frames take 2.4 seconds, so they stay within the three
      // seconds of the clip while running past the end of the 50-frame video.
      ExpectNumbers(*slide, 60, play.number);
    }
  }
}

TEST(FrameBuilder, AFrameIndexComesBackFromItsTime) {
  for (const double fps : {24.0, 30.0, 30000.0 / 1001, 60.0}) {
    // The indexes run 1, 4, 13, 40 and so on into the millions, where a small error in the length
    // of a frame would have added up to a whole one.
    for (int64_t index = 1; index < 10'000'000; index = index * 3 + 1) {
      EXPECT_EQ(FrameIndexAt(FrameTime(index, fps), fps), index);
      // One unit before a frame starts still belongs to the frame before, so rounding to the
      // nearest index would fail here.
      EXPECT_EQ(FrameIndexAt(FrameTime(index, fps) - 1, fps), index - 1);
    }
  }
}

TEST(FrameBuilder, NoFrameIsLostOrDoubledAtACutBetweenGroups) {
  const auto slide = MakeGpuSlide();
  AddClip(*slide, NumberedVideo(), {0, 10 * kFrame});
  AddClip(*slide, NumberedVideo({.first_number = 100}), {10 * kFrame, 30 * kFrame},
          {7 * kFrame, 2 * kSecond});
  // The second clip starts 7 frames into a file numbered from 100, so output frame 10 shows 107
  // and frame 29 shows 126. Frame 30 is the exclusive end of the timeline and has no layer.
  ExpectNumbers(*slide, 30, [](int n) { return n < 10 ? n : 107 + n - 10; });
  EXPECT_TRUE(FrameAt(*slide, 30 * kFrame).layers.empty());
}

TEST(FrameBuilder, ElementsThatPlayOneItemInTurnGoOnSmoothlyAndRepeatWithTheirGroup) {
  const auto slide = MakeGpuSlide();
  SlideMedia* media = Made(apiAddMediaSource(*slide, NumberedVideo(), {5 * kFrame, 2 * kSecond}));
  SlideGroup* group = Made(apiCreateSlideGroup(*slide, {0, 3 * kSecond}));
  Made(apiAddSlideGroupElement(*slide, group, media, {{0, 8 * kFrame}}, {}));
  // The last value is where this element enters the item. It equals the length of the first
  // element, so frame 8 shows 5 + 8 = 13 and the play goes on without a jump.
  Made(apiAddSlideGroupElement(*slide, group, media, {{8 * kFrame, 20 * kFrame}, 8 * kFrame}, {}));
  apiSetSlideGroupRepeat(*slide, group, true);
  // The group lasts 75 frames but its elements end after 20, and that is the length of a lap:
  // frame 20 shows 5 again.
  ExpectNumbers(*slide, 60, [](int n) { return 5 + n % 20; });
}

TEST(FrameBuilder, ALateElementHasItsMediaAndItsEffectsOnOneClock) {
  const auto slide = MakeGpuSlide();
  SlideMedia* media = Made(apiAddMediaSource(*slide, NumberedVideo()));
  SlideGroup* group = Made(apiCreateSlideGroup(*slide, {kSecond, 9 * kSecond}));
  // An element's times count from the start of its group, so 2 to 4 seconds in a group that starts
  // at 1 means 3 to 5 on the slide.
  Made(apiAddSlideGroupElement(*slide, group, media, {{2 * kSecond, 4 * kSecond}},
                               {.fade_in = 20 * kFrame, .transparency_in = 100}));

  EXPECT_TRUE(FrameAt(*slide, 3 * kSecond - 1).layers.empty());
  const FrameList frame = FrameAt(*slide, 3 * kSecond + 5 * kFrame);
  // Five frames after the element appears, the media is at frame 5, a quarter of the 20-frame fade
  // has taken transparency from 100 to 75, and 5 of the element's 50 frames make a progress of 10
  // percent. Counting any of them from the group's start would give other values.
  ASSERT_EQ(NumbersOn(frame), std::vector{5});
  EXPECT_EQ(frame.layers[0].transparency, 75);
  EXPECT_EQ(frame.layers[0].progress, 10);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 5 * kSecond - 1)), std::vector{49});
  EXPECT_TRUE(FrameAt(*slide, 5 * kSecond).layers.empty());
}

TEST(FrameBuilder, AnAliasBelowItsSourceShowsTheSamePictureWithItsOwnFilters) {
  const auto slide = MakeGpuSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), {0, kSecond}, {5 * kFrame, 2 * kSecond});
  apiSetMediaSpeed(*slide, clip.media, 2);
  apiSetMediaRotateAngle(*slide, clip.media, 90);
  SlideMedia* alias = Made(apiDumpMediaSource(*slide, clip.media));
  apiSetMediaVideoFilter(*slide, alias, {{.id = VFT_ID_MASK}});
  // Moves the alias, which was added last and so lies on top, below its source. It therefore
  // becomes layer 0.
  apiUpdateElementLevel(*slide, clip.group,
                        Made(apiAddSlideGroupElement(*slide, clip.group, alias, {}, {})));

  const FrameList frame = FrameAt(*slide, 3 * kFrame);
  // The cut starts at frame 5 and the speed is 2, so frame 3 shows 5 + 2 * 3 = 11 on both layers.
  // They must also share one picture object, while the mask stays with the alias alone.
  ASSERT_EQ(NumbersOn(frame), (std::vector{11, 11}));
  EXPECT_EQ(frame.layers[0].picture, frame.layers[1].picture);
  EXPECT_EQ(frame.layers[0].angle, 90);
  EXPECT_EQ(frame.layers[0].filter.size(), 1u);
  EXPECT_TRUE(frame.layers[1].filter.empty());
}

TEST(FrameBuilder, ALinkedGroupLendsItsFirstOrLastPictureWithoutItsOwnTransition) {
  const auto slide = MakeGpuSlide();
  const auto add_group_video = [&](SlideGroup* group) {
    SlideMedia* media = Made(apiAddMediaSource(*slide, kGroupVideoName));
    Made(apiAddSlideGroupElement(*slide, group, media, {}, {}));
  };
  const Clip clip = AddClip(*slide, NumberedVideo(), {kSecond, 2 * kSecond});
  add_group_video(clip.group);
  SlideGroup* before = Made(apiCreateSlideGroup(*slide, {0, kSecond}));
  SlideGroup* after = Made(apiCreateSlideGroup(*slide, {2 * kSecond, 3 * kSecond}));
  add_group_video(before);
  add_group_video(after);
  // The group before the clip borrows its first picture and the group after it borrows its last.
  ASSERT_EQ(apiSetSlideGroupImageLink(*slide, before, clip.group, GroupImageMode::Start), kOk);
  ASSERT_EQ(apiSetSlideGroupImageLink(*slide, after, clip.group, GroupImageMode::End), kOk);

  FrameAt(*slide, 0);
  // A weak pointer does not keep the decoder alive. If the linked groups made the clip open its
  // file anew, the comparison after the loop would fail.
  const std::weak_ptr<DecodedMedia> decoder = clip.media->decoded;
  for (int index = 0; index < 3 * kFps; ++index) {
    const FrameList frame = FrameAt(*slide, index * kFrame);
    // Frames 0 to 24 hold picture 0, frames 25 to 49 play 0 to 24, and frames 50 to 74 hold 24.
    // The second layer is the group itself, which has no number. Both layers carry the id of the
    // clip's group even while a neighbour is showing.
    ASSERT_EQ(NumbersOn(frame), (std::vector{std::clamp(index - kFps, 0, kFps - 1), -1})) << index;
    EXPECT_EQ(frame.layers[1].fmt, KernelPixFmt::Group);
    EXPECT_EQ(frame.layers[0].groupId, clip.group->index);
    EXPECT_EQ(frame.layers[1].groupId, clip.group->index);
  }
  EXPECT_EQ(decoder.lock(), clip.media->decoded);
}

TEST(FrameBuilder, AGroupThatMovesIsPlacedByALayerOfItsOwn) {
  const auto slide = MakeGpuSlide();
  const EffectParams params{.motion = EffectMotionId::Move,
                            .show_start = {0, 0, 100, 100},
                            .show_end = {40, 0, 140, 100}};
  SlideGroup* group = Made(apiCreateSlideGroup(*slide, {0, kSecond}, params));
  Made(apiAddSlideGroupElement(*slide, group, Made(apiAddMediaSource2(*slide, {255, 0, 0, 255})),
                               {}, {}));
  // The motion has to follow the new times: 2 seconds is now the middle of the group, so the left
  // edge is halfway from 0 to 40 and the rectangle is {20, 0, 120, 100}. The content stays in
  // layer 0, and the move is on the group's layer above it.
  apiUpdateSlideGroupTimeline(*slide, group, {kSecond, 3 * kSecond});

  const FrameList frame = FrameAt(*slide, 2 * kSecond);
  ASSERT_EQ(frame.layers.size(), 2u);
  EXPECT_EQ(ImageOf(*frame.layers[0].picture).At(0, 0), kBlue);
  EXPECT_EQ(frame.layers[1].fmt, KernelPixFmt::Group);
  EXPECT_EQ(frame.layers[1].groupId, frame.layers[0].groupId);
  EXPECT_EQ(frame.layers[1].show, (Rect{20, 0, 120, 100}));
}

TEST(FrameBuilder, OnlyTheCpuPathTurnsAndFlipsThePixels) {
  struct Case {
    std::string path;
    int angle;
    const char* corners;
  };
  // The angle is the file's own rotation plus the 90 set here, so the first video has 180. Pixels
  // are turned clockwise first and mirrored afterwards: RG over BY turned by 90 is BR over YG, and
  // mirrored it is RB over GY. The other order would give "YGBR".
  for (const Case& file : {Case{NumberedVideo({.rotate = 90}), 180, "BYRG"},
                           Case{ImageFixture(Quadrants(64, 48)), 90, "RBGY"},
                           Case{NumberedWebp(10, 200), 90, "RBGY"}}) {
    SCOPED_TRACE(file.path);
    const auto slide = MakeGpuSlide();
    const Clip clip = AddClip(*slide, file.path, {0, kSecond});
    apiSetMediaRotateAngle(*slide, clip.media, 90);
    apiSetMediaFlip(*slide, clip.media, kFlipHorizontal);
    const FrameLayer stored = FrameAt(*slide, 0).layers.at(0);
    EXPECT_EQ(Corners(ImageOf(*stored.picture)), "RGBY");
    EXPECT_EQ(stored.angle, file.angle);
    EXPECT_EQ(stored.flip, kFlipHorizontal);

    // Without a drawing callback the slide takes the CPU path. The same instant is asked for
    // again, so the unturned picture of the first call must not be handed out once more.
    slide->cb_video_encode_frame = nullptr;
    const FrameLayer oriented = FrameAt(*slide, 0).layers.at(0);
    EXPECT_EQ(Corners(ImageOf(*oriented.picture)), file.corners);
    EXPECT_EQ(oriented.angle, 0);
  }
}

TEST(FrameBuilder, TheCpuPathDecodesALargeVideoAtTheFramesArea) {
  const auto slide = MakeSlide();
  AddClip(*slide, NumberedVideo(), {0, kSecond});
  EXPECT_EQ(FrameAt(*slide, 0).layers.at(0).picture->size, kFrameSize);
  // The size changes after a frame was already decoded at full size, and the next one must follow
  // it. The result has even sides and 62 * 34 = 2108 pixels, no more than the 2304 of the frame.
  apiSetFrameSize(*slide, {64, 36});
  EXPECT_EQ(FrameAt(*slide, 0).layers.at(0).picture->size, (Size{62, 34}));
}

TEST(FrameBuilder, OnlyPixelsThatStayGetALastingKey) {
  const auto slide = MakeGpuSlide();
  const std::string still = ImageFixture(Quadrants(64, 48));
  // It draws nothing, but having it is enough to make the pixels count as changing.
  const UserDraw draw{[](int64_t, int, int, int, uint8_t*, void*) {}};
  AddClip(*slide, still, {0, kSecond});
  apiSetMediaUserDraw(*slide, AddClip(*slide, still, {0, kSecond}).media, draw);
  AddClip(*slide, NumberedWebp(10, 200), {0, kSecond});
  const Clip video = AddClip(*slide, NumberedVideo(), {0, kSecond});

  const FrameList first = FrameAt(*slide, 0);
  EXPECT_NE(first.layers.at(0).resourceId, 0u);
  EXPECT_EQ(first.layers[1].picture, first.layers[0].picture);
  // Layer 1 shares its picture with layer 0 and still gets no key, because the user's drawing may
  // differ on every frame. The WebP and the video change by themselves.
  for (const int moving : {1, 2, 3}) EXPECT_EQ(first.layers.at(moving).resourceId, 0u);
  EXPECT_EQ(first.layers[3].fmt, KernelPixFmt::Nv12);

  apiSetMediaUserDraw(*slide, video.media, draw);
  const FrameList second = FrameAt(*slide, kFrame);
  EXPECT_EQ(second.layers.at(0).resourceId, first.layers[0].resourceId);
  // With a user draw the video arrives as Bgra instead of Nv12.
  EXPECT_EQ(second.layers.at(3).fmt, KernelPixFmt::Bgra);

  // All the clips have ended at this time. When the still comes back it gets a new key and does
  // not take up its old one.
  FrameAt(*slide, kSecond);
  EXPECT_NE(FrameAt(*slide, 0).layers.at(0).resourceId, first.layers[0].resourceId);
}

TEST(FrameBuilder, ATransparentVideoKeepsItsAlpha) {
  const auto slide = MakeGpuSlide();
  AddClip(*slide,
          FfmpegFixture(".mov", "-f lavfi -i color=red@0.5:s=32x32:d=0.2,format=argb -c:v qtrle"),
          {0, kSecond});
  const PictureRef picture = FrameAt(*slide, 0).layers.at(0).picture;
  const Color color = ImageOf(*picture).At(8, 8);
  EXPECT_NEAR(color.a, 128, 2);
  // Half-transparent red is stored as 255 with straight alpha and as about 128 when the colour is
  // already multiplied by it. Either is accepted as long as the picture says which it is.
  EXPECT_NEAR(color.r, picture->premultiplied ? 128 : 255, 4);
}

TEST(FrameBuilder, TheHostsLoadersSupplyStillPictures) {
  const auto slide = MakeGpuSlide();
  const auto blank = [](Size size) {
    return std::make_shared<const Picture>(AllocPicture(KernelPixFmt::BgraPicture, size));
  };
  // Two calls share one request: the first reports the size of the source and the size to load,
  // the second fills a picture of that size.
  slide->pCBLoadImage = [&](const std::string&, LoadImageMode mode, LoadImageRequest& request) {
    if (mode == LoadImageMode::Sizes) request = {.source_size = {400, 300}, .size = {40, 30}};
    if (mode == LoadImageMode::Pixels) request.picture = blank(request.size);
    return kOk;
  };
  slide->cb_preview_image = [big = blank({80, 60})](const std::string&, LoadImageMode,
                                                    LoadImageRequest& request) {
    request.picture = big;
    return kOk;
  };
  const Clip clip = AddClip(*slide, ImageFixture(Quadrants(64, 48)), {0, kSecond});
  Place(*slide, clip, {.rt_clip_start = {100, 0, 400, 150}});
  apiSetMediaPreviewLoad(*slide, clip.media, true);
  slide->play_state = PlayState::Paused;  // A snapshot beside a live preview is still output.
  // The crop was given in pixels of the 400 by 300 source and is scaled to the 40 by 30 picture, a
  // tenth: {100, 0, 400, 150} becomes {10, 0, 40, 15}.
  EXPECT_EQ(FrameAt(*slide, 0).layers.at(0).clip, (Rect{10, 0, 40, 15}));

  const FrameLayer preview = FrameAt(*slide, 0, FrameUse::Preview).layers.at(0);
  // The preview loader's picture is 80 by 60, a fifth of the source, so the same crop becomes {20,
  // 0, 80, 30}. The scale follows the picture that was handed over and not the size reported by
  // the other loader.
  EXPECT_EQ(preview.clip, (Rect{20, 0, 80, 30}));
  EXPECT_EQ(FrameAt(*slide, kFrame, FrameUse::Preview).layers.at(0).resourceId, preview.resourceId);
}

TEST(FrameBuilder, KeyFramedCropsStayWithTheFilesFramesThroughCutSpeedAndRepeat) {
  const auto slide = MakeGpuSlide();
  const Clip clip =
      AddClip(*slide, NumberedVideo(), {kSecond, 3 * kSecond}, {10 * kFrame, 40 * kFrame});
  ASSERT_EQ(apiSetMediaSpeed(*slide, clip.media, 2), kOk);
  ASSERT_EQ(apiSetMediaRepeat(*slide, clip.media), kOk);
  // The left edge is the number of the file's frame.
  ASSERT_EQ(apiSetMediaKeyRects(*slide, clip.media,
                                {{{0, 0, 100, 100}, 0}, {{50, 0, 150, 100}, 50 * kFrame}}),
            kOk);
  // The cut holds 30 frames and passes at double speed, so a lap takes 15 output frames: index 14
  // shows 38, index 15 is back at 10, and index 40 shows 10 + 80 % 30 = 30. The crop's left edge
  // must match these numbers and so cannot run on the slide's time.
  for (const int index : {0, 1, 14, 15, 40}) {
    const FrameLayer layer = FrameAt(*slide, kSecond + index * kFrame).layers.at(0);
    EXPECT_EQ(NumberOn(layer), 10 + 2 * index % 30);
    EXPECT_NEAR(layer.clip.left, NumberOn(layer), 0.01) << index;
  }
}

TEST(FrameBuilder, TheEndPictureOfALinkedGroupIsTheLastThatItShows) {
  struct Case {
    double speed;
    int file_fps;
    int last_number;
  };
  for (const auto [speed, file_fps, last_number] :
       {Case{1, 25, 14}, Case{0.5, 25, 9}, Case{0.1, 25, 5}, Case{2, 25, 23}, Case{1, 30, 17}}) {
    const auto slide = MakeGpuSlide();
    const Clip clip = AddClip(*slide, NumberedVideo({.fps = file_fps}), {0, 10 * kFrame},
                              {5 * kFrame, kSecond + 5 * kFrame});
    ASSERT_EQ(apiSetMediaSpeed(*slide, clip.media, speed), kOk);
    const Clip after = AddClip(*slide, kGroupVideoName, {10 * kFrame, kSecond});
    ASSERT_EQ(apiSetSlideGroupImageLink(*slide, after.group, clip.group, GroupImageMode::End), kOk);
    EXPECT_EQ(NumbersOn(FrameAt(*slide, 9 * kFrame)), std::vector{last_number}) << speed;
    // Three frames into the next group, its linked picture must be the very one that the clip
    // ended on, with the group's own layer above it.
    EXPECT_EQ(NumbersOn(FrameAt(*slide, 12 * kFrame)), (std::vector{last_number, -1})) << speed;
  }
}

}  // namespace
}  // namespace tavrel::test
