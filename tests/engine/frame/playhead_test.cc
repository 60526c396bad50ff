/*
 * Exercises how the timeline opens, shares and lets go of decoders as the playhead moves. FrameAt
 * and FrameAfterSeek ask for the frame at a time; the number drawn on each picture then tells
 * which source frame was used, and an item's decoded pointer and open_media tell what is held.
 * Weak pointers watch a decoder without keeping it open. Checks that depend on work done by other
 * threads poll through Eventually. A frame lasts 40 ms, so one second into the video is number 25.
 */
#include <filesystem>
#include <set>
#include <thread>

#include "../timeline_support.h"
#include "engine/timeline/decoded_media.h"
#include "support/files.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// Polls for at least 30 seconds before it gives up, so a slow machine does not fail a test. The
// condition is evaluated once more for the result, so it must stay true once it has come true and
// must bear being called repeatedly.
template <typename Condition>
bool Eventually(Condition&& condition) {
  for (int attempt = 0; attempt < 30'000 && !condition(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

std::vector<Clip> AddClipsOfASecond(SlideCtx& slide, const std::string& path, int count) {
  std::vector<Clip> clips;
  for (int index = 0; index < count; ++index) {
    // The clips lie back to back: index 2 covers 2 s to 3 s, so one clip is on screen at a time.
    clips.push_back(AddClip(slide, path, {index * kSecond, (index + 1) * kSecond}));
  }
  return clips;
}

TEST(Playhead, TheNextClipIsReadyBeforeItsTimeAndTheLastIsReleased) {
  const auto slide = MakeGpuSlide();
  const std::vector<Clip> clips = AddClipsOfASecond(*slide, NumberedVideo(), 8);
  // The cut starts at picture 17, so reading 17 below proves that the next clip was decoded from
  // its cut and not from the start of the file.
  for (const Clip& clip : clips) apiSetMediaCutTime(*slide, clip.media, {17 * kFrame, 2 * kSecond});

  // Empty in the first round, where it counts as expired. From then on it watches the clip before
  // the current one, which must be gone although open_media still holds two items.
  std::weak_ptr<DecodedMedia> last;
  for (size_t index = 0; index + 1 < clips.size(); ++index) {
    FrameAt(*slide, static_cast<int64_t>(index) * kSecond + kFrame);
    EXPECT_EQ(slide->open_media.size(), 2u);
    const SlideMedia& next = *clips[index + 1].media;
    ASSERT_TRUE(Eventually([&] { return CurrentPicture(next).picture && last.expired(); }));
    EXPECT_EQ(ReadNumber(ImageOf(*CurrentPicture(next).picture)), 17);
    last = clips[index].media->decoded;
  }

  // Going back before the start must bring back the first clip and leave the last without a
  // picture.
  FrameAfterSeek(*slide, -kSecond);
  EXPECT_NE(CurrentPicture(*clips[0].media).picture, nullptr);
  EXPECT_EQ(CurrentPicture(*clips.back().media).picture, nullptr);

  // Freeing the memory must drop the decoder at once, without polling, and the next frame must
  // open the item anew.
  last = clips[0].media->decoded;
  SlideFreeAllGroupListMemory(*slide);
  EXPECT_TRUE(last.expired());
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 0)), std::vector{17});
}

// Three limits meet here: three stills at a time, a window of five seconds ahead, and the memory
// budget.
TEST(Playhead, FewStillPicturesAreHeldAndOnlyWithinTheWindowAndTheBudget) {
  const auto slide = MakeGpuSlide();
  const std::vector<Clip> clips = AddClipsOfASecond(*slide, ImageFixture(Quadrants(64, 48)), 12);
  const auto open_clips = [&] {
    std::string marks;
    for (const Clip& clip : clips) marks += clip.media->decoded ? '#' : '.';
    return marks;
  };
  FrameAt(*slide, 0);
  EXPECT_EQ(open_clips(), "###.........");
  // Clip 2 is still on screen for its last microsecond, with 3 and 4 held ahead.
  FrameAt(*slide, 3 * kSecond - 1);
  EXPECT_EQ(open_clips(), "..###.......");
  // Clips 5 to 10 are taken out, so the next one to show is 11, which starts at 11 s. One
  // microsecond before 6 s it is just over five seconds away and stays closed; at 6 s it is
  // exactly five away and opens.
  for (int index = 5; index < 11; ++index) apiSetSlideGroupStatus(*slide, clips[index].group, true);
  FrameAt(*slide, 6 * kSecond - 1);
  EXPECT_EQ(open_clips(), "............");
  FrameAt(*slide, 6 * kSecond);
  EXPECT_EQ(open_clips(), "...........#");
  // With almost no budget, the still on screen is opened all the same, but nothing ahead of it.
  slide->nMemMallocedMax = 1;
  FrameAfterSeek(*slide, kSecond);
  EXPECT_EQ(open_clips(), ".#..........");
}

TEST(Playhead, AnItemStaysOpenForALaterElementAndAcrossARebuild) {
  const auto slide = MakeGpuSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), {0, kSecond});
  apiUpdateSlideGroupTimeline(*slide, clip.group, {0, 20 * kSecond});
  // The element shows the item from one second in, hence number 25 at 10 s. The item must stay
  // open through the gap before it.
  const ElementTiming later{{10 * kSecond, 11 * kSecond}, kSecond};
  GroupElement* element = Made(apiAddSlideGroupElement(*slide, clip.group, clip.media, later, {}));
  FrameAt(*slide, 0);
  const std::weak_ptr<DecodedMedia> decoder = clip.media->decoded;

  FrameAt(*slide, 2 * kSecond);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 10 * kSecond)), std::vector{25});
  apiDeleteGroupElement(*slide, clip.group, element, false);
  apiSetMediaCutTime(*slide, clip.media, {});
  apiSetMediaRotateAngle(*slide, clip.media, 90);
  element = Made(apiAddSlideGroupElement(*slide, clip.group, clip.media, later, {}));
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 10 * kSecond + kFrame)), std::vector{26});
  // Deleting and adding the element, clearing the cut and turning the item must all keep the
  // decoder from the first frame.
  EXPECT_EQ(decoder.lock(), clip.media->decoded);

  apiSetMediaCutTime(*slide, clip.media, {3 * kFrame, 2 * kSecond});
  // The cut moves the item's start by 3 pictures, so 26 becomes 29.
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 10 * kSecond + kFrame)), std::vector{29});
  apiDeleteGroupElement(*slide, clip.group, element, false);
  FrameAt(*slide, 10 * kSecond + 2 * kFrame);
  EXPECT_TRUE(slide->open_media.empty());
}

TEST(Playhead, AFileThatVanishedFailsOnlyTheFramesThatNeedIt) {
  const TempDir folder;
  for (const auto& [original, kind] :
       {std::pair{NumberedVideo(), ErrorKind::MediaNotOpened},
        std::pair{ImageFixture(Quadrants(64, 48)), ErrorKind::PictureNotLoaded},
        std::pair{NumberedWebp(10, 200), ErrorKind::PictureNotLoaded}}) {
    const std::string path = folder / std::filesystem::path(original).filename().string();
    WriteFile(path, ReadFile(original));
    const auto slide = MakeGpuSlide();
    AddClip(*slide, NumberedVideo(), {0, kSecond});
    const Clip gone = AddClip(*slide, path, {kSecond, 2 * kSecond});
    std::filesystem::remove(path);

    FrameAt(*slide, 0);
    // Waits until the missing file has been asked for ahead of its time; otherwise the next check
    // could pass before the failure had occurred.
    ASSERT_TRUE(Eventually([&] { return gone.media->decoded->WasAskedFor(0); }));
    EXPECT_EQ(NumbersOn(FrameAt(*slide, kFrame)), std::vector{1});
    EXPECT_EQ(FailedMediaPath(*slide), "");

    FrameList frame;
    EXPECT_TRUE(FailsWith(PreviewProcessGroupList(*slide, kSecond, FrameUse::Output, frame), kind))
        << path;
    EXPECT_EQ(FailedMediaPath(*slide), path);
    WriteFile(path, ReadFile(original));
    // The failure must not stick: once the file is back, the same time gives its layer.
    EXPECT_EQ(FrameAt(*slide, kSecond).layers.size(), 1u);
  }
}

// Two insets of one clip, a clip over its own blurred copy: the picture is decoded once. Each layer
// shows what a decoder of its own would show, and a layer that is moved to another time of the
// file takes a decoder of its own again, or that of the layers it now keeps pace with.
TEST(Playhead, VideosShowingOnePictureOfAFileShareItsDecoderUntilTheirTimesPart) {
  const TempDir folder;
  const std::string video = NumberedVideo();
  // The same bytes under another path get a decoder of their own, which gives the reference
  // picture for the shared ones.
  const std::string copy = WriteFile(folder / "copy.mp4", ReadFile(video));
  const auto slide = MakeGpuSlide();
  const Clip first = AddClip(*slide, video, {0, 2 * kSecond});
  const Clip second = AddClip(*slide, video, {0, 2 * kSecond});
  const Clip alone = AddClip(*slide, copy, {0, 2 * kSecond});
  const Clip later = AddClip(*slide, video, {3 * kFrame, 2 * kSecond});
  const Clip trimmed = AddClip(*slide, video, {0, 2 * kSecond}, {3 * kFrame, 2 * kSecond});
  const auto decoders = [&] {
    std::vector<const DecodedMedia*> decoded;
    for (const Clip& clip : {first, second, alone, later, trimmed}) {
      decoded.push_back(clip.media->decoded.get());
    }
    return decoded;
  };

  for (int index = 20; index < 30; ++index) {
    const FrameList frame =
        index == 20 ? FrameAfterSeek(*slide, index * kFrame) : FrameAt(*slide, index * kFrame);
    // At index 20 the layers show 20, 20, 20, 17 and 23: the fourth starts 3 frames later, the
    // fifth is cut 3 pictures in.
    ASSERT_EQ(NumbersOn(frame), (std::vector{index, index, index, index - 3, index + 3}));
    const Image own = ImageOf(*frame.layers[2].picture);
    for (const int shared : {0, 1}) {
      EXPECT_TRUE(ImageOf(*frame.layers[shared].picture).bgra == own.bgra) << index;
    }
  }
  std::vector<const DecodedMedia*> decoded = decoders();
  EXPECT_EQ(decoded[0], decoded[1]);
  EXPECT_EQ(std::set(decoded.begin(), decoded.end()).size(), 4u);
  EXPECT_EQ(slide->videos_on_screen, 4);

  // Now second starts with later, so it must leave first and join later; the count of decoders
  // stays at 4.
  ASSERT_EQ(apiUpdateSlideGroupTimeline(*slide, second.group, {3 * kFrame, 2 * kSecond}), kOk);
  for (int index = 30; index < 40; ++index) {
    const FrameList frame = FrameAt(*slide, index * kFrame);
    ASSERT_EQ(NumbersOn(frame), (std::vector{index, index - 3, index, index - 3, index + 3}));
  }
  decoded = decoders();
  EXPECT_EQ(decoded[1], decoded[3]);
  EXPECT_NE(decoded[0], decoded[1]);
  EXPECT_EQ(std::set(decoded.begin(), decoded.end()).size(), 4u);

  // The last of the layers that shared a decoder lets it go.
  std::weak_ptr<DecodedMedia> parted = later.media->decoded;
  for (const Clip& clip : {second, later}) ASSERT_EQ(apiClearSlideGroup(*slide, clip.group), kOk);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 40 * kFrame)), (std::vector{40, 40, 43}));
  ASSERT_TRUE(Eventually([&] { return parted.expired(); }));
}

TEST(Playhead, EditsAndRemovalsDoNotDisturbFramesOrDecodingAhead) {
  const auto slide = MakeGpuSlide();
  const std::string video = NumberedVideo();
  AddClip(*slide, video, {0, 2 * kSecond});
  std::jthread player([&](const std::stop_token& stop) {
    for (int step = 0; !stop.stop_requested(); ++step) {
      // The index wraps at 50, the frames in two seconds. Step 50 goes back to 0 through FrameAt,
      // as 50 is no multiple of 7.
      const int index = step % 50;
      const FrameList frame =
          step % 7 == 0 ? FrameAfterSeek(*slide, index * kFrame) : FrameAt(*slide, index * kFrame);
      // The first clip is never edited, so its layer must show the right number whatever the other
      // thread is doing.
      EXPECT_EQ(NumberOn(frame.layers.at(0)), index);
    }
  });
  for (int round = 0; round < 30; ++round) {
    const Clip clip = AddClip(*slide, video, {round % 10 * 5 * kFrame, 2 * kSecond});
    apiSetMediaCutTime(*slide, clip.media, {round * kFrame, 2 * kSecond});
    BlendNode* leaf = Made(apiAddLeftNode(*slide, video, BlendType::Add, {{kSecond, 2 * kSecond}}));
    apiAddBlendTree(*slide, leaf);
    if (round % 2 == 0) apiClearMedia(*slide, clip.media);
    EXPECT_EQ(apiClearSlideGroup(*slide, clip.group), kOk);
    EXPECT_EQ(apiDeleteNode(*slide, leaf), kOk);
  }
}

}  // namespace
}  // namespace tavrel::test
