/*
 * Checks how groups and their elements are stacked, changed, refused and removed. Stills with a
 * number each, or a numbered video, make the result readable: NumbersOn lists a frame's layers
 * from the bottom up, so one comparison covers both order and presence. Edits go through the
 * public calls, and a frame is built after them to see their effect.
 */
#include "../timeline_support.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

constexpr TimeRange kFirstSecond{0, kSecond};

// A still shows the same number at whatever time it is asked for, so the number names the element
// and not a moment.
SlideMedia* AddStill(SlideCtx& slide, int number) {
  const Image image = NumberedImage(number, kFrameSize.width, kFrameSize.height);
  return Made(apiAddMediaSource(slide, ImageFixture(image)));
}

// Empty timing and parameters leave the defaults, with which the element shows at the times these
// tests ask for.
GroupElement* Show(SlideCtx& slide, SlideGroup* group, SlideMedia* media) {
  return Made(apiAddSlideGroupElement(slide, group, media, {}, {}));
}

TEST(SlideGroup, GroupsAndElementsAreDrawnInTheirOrder) {
  const auto slide = MakeGpuSlide();
  // The groups are made out of order on purpose. With null for the group to follow, a new group
  // goes on top; "two" then goes right above "one", and "zero" right below it.
  SlideGroup* one = Made(apiCreateSlideGroup(*slide, kFirstSecond));
  SlideGroup* three = Made(apiCreateSlideGroup2(*slide, nullptr, kFirstSecond));
  SlideGroup* two = Made(apiCreateSlideGroup2(*slide, one, kFirstSecond));
  SlideGroup* zero = Made(apiCreateSlideBeforeGroup(*slide, one, kFirstSecond));
  int number = 0;
  for (SlideGroup* group : {zero, one, two, three}) Show(*slide, group, AddStill(*slide, number++));
  GroupElement* four = Show(*slide, three, AddStill(*slide, 4));
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 0)), (std::vector{0, 1, 2, 3, 4}));

  // Raising or lowering is judged within the group: 3, 4 becomes 4, 3. The move then puts "zero"
  // right above "two", which gives 1, 2, 0 below them.
  ASSERT_EQ(apiUpdateElementLevel(*slide, three, four), kOk);
  ASSERT_EQ(apiMoveSlideGroup(*slide, zero, two), kOk);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 0)), (std::vector{1, 2, 0, 4, 3}));

  // For a move, null means the bottom of the stack, unlike for a new group, where it means the
  // top. Status true hides: "two" vanishes with its number 2.
  ASSERT_EQ(apiMoveSlideGroup(*slide, three, nullptr), kOk);
  ASSERT_EQ(apiSetSlideGroupStatus(*slide, two, true), kOk);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 0)), (std::vector{4, 3, 1, 0}));

  ASSERT_EQ(apiSetElementStatus(*slide, three, four, true), kOk);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 0)), (std::vector{3, 1, 0}));
}

TEST(SlideGroup, UpdatingAnElementChangesWhatItShowsAndWhere) {
  const auto slide = MakeGpuSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), kFirstSecond);
  // Element times count from the start of the group, which here is also 0. Frame 9 is before the
  // element, and at frame 15 it is (15 - 10) / (20 - 10), or 50 percent, through.
  const ElementTiming timing{{10 * kFrame, 20 * kFrame}};
  ASSERT_EQ(apiUpdateElementMedia(*slide, clip.group, clip.element, AddStill(*slide, 7), timing),
            kOk);
  const Rect place{10, 20, 30, 40};
  ASSERT_EQ(apiUpdateElementMoveParam(*slide, clip.group, clip.element, {.show_start = place}),
            kOk);

  EXPECT_TRUE(FrameAt(*slide, 9 * kFrame).layers.empty());
  const FrameList frame = FrameAt(*slide, 15 * kFrame);
  ASSERT_EQ(NumbersOn(frame), std::vector{7});
  EXPECT_EQ(frame.layers[0].show, place);
  EXPECT_EQ(frame.layers[0].progress, 50);
}

TEST(SlideGroup, RefusedEditsChangeNothing) {
  const auto slide = MakeGpuSlide();
  const auto other = MakeGpuSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), kFirstSecond);
  const Clip foreign = AddClip(*other, NumberedVideo(), kFirstSecond);
  // Each call mixes in a group, item or element of the other context. Such a pointer is valid in
  // itself, so only a look into this context's own lists can refuse it.
  std::vector<int> results{
      apiCreateSlideGroup2(*slide, foreign.group, kFirstSecond).result,
      apiMoveSlideGroup(*slide, clip.group, foreign.group),
      apiSetSlideGroupImageLink(*slide, clip.group, foreign.group, GroupImageMode::End),
      apiAddSlideGroupElement(*slide, clip.group, foreign.media, {}, {}).result,
      apiDeleteGroupElement(*slide, clip.group, foreign.element, true),
      apiClearSlideGroup(*slide, foreign.group)};
  // While playing, even edits of the context's own group and element are refused.
  slide->play_state = PlayState::Playing;
  results.push_back(apiDeleteGroupElement(*slide, clip.group, clip.element, true));
  results.push_back(apiUpdateElementLevel(*slide, clip.group, clip.element));
  results.push_back(apiClearSlideGroup(*slide, clip.group));
  slide->play_state = PlayState::Idle;

  for (const int result : results) EXPECT_TRUE(FailsWith(result, ErrorKind::BadArgument));
  EXPECT_EQ(slide->group_list.size(), 1u);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 0)), std::vector{0});
}

TEST(SlideGroup, AnItemGoesWithTheLastElementThatPlaysIt) {
  const auto slide = MakeGpuSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), kFirstSecond);
  // Four elements play one file: two in the clip's group, and two in the other, one of them
  // through an alias.
  Show(*slide, clip.group, clip.media);
  SlideGroup* other = Made(apiCreateSlideGroup(*slide, kFirstSecond));
  Show(*slide, other, clip.media);
  Show(*slide, other, Made(apiDumpMediaSource(*slide, clip.media)));
  // The other group now links to the clip's group, so clearing that one below also covers a group
  // that is still linked to.
  ASSERT_EQ(apiSetSlideGroupImageLink(*slide, other, clip.group, GroupImageMode::End), kOk);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, kFrame)), (std::vector{1, 1, 1, 1}));

  // One element goes by itself and the second with its group. The item must stay, as the other
  // group still plays it, directly and through the alias.
  ASSERT_EQ(apiDeleteGroupElement(*slide, clip.group, clip.element, true), kOk);
  ASSERT_EQ(apiClearSlideGroup(*slide, clip.group), kOk);
  EXPECT_EQ(NumbersOn(FrameAt(*slide, 2 * kFrame)), (std::vector{2, 2}));

  // With the last elements gone, the item, its alias and the open decoder go too.
  ASSERT_EQ(apiClearSlideGroup(*slide, other), kOk);
  EXPECT_TRUE(slide->media_list.empty());
  EXPECT_TRUE(slide->open_media.empty());
}

}  // namespace
}  // namespace tavrel::test
