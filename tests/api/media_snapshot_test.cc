/*
 * Takes stills from generated videos, animations and pictures and recognises them by the number or
 * the corner colours they show. Open wraps the handle so that it is closed at the end of its
 * scope, Take returns the raw result for tests that expect a failure, and Frame expects success
 * and returns the picture. An opened file has state: it can learn where its video ends, and it
 * seeks on from earlier requests. So several tests depend on the order of their calls or compare
 * with a fresh opening.
 */
#include <gtest/gtest.h>
#include <tavrel/tavrel.h>

#include <memory>
#include <random>
#include <utility>

#include "support/files.h"
#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using Media = std::unique_ptr<TavrelMedia, decltype(&MediaClose)>;

// A failed opening gives an empty pointer, for which unique_ptr does not call MediaClose.
Media Open(const std::string& path) { return {MediaOpen(path.c_str()), MediaClose}; }

// The image sets the size asked for and receives the pixels in place, so it must be made at its
// final size first.
int Take(const Media& media, int64_t time, Image& image, int accurate = 1) {
  return MediaSnapshot(media.get(), time, image.width, image.height, image.bgra.data(), accurate);
}

Image Frame(const Media& media, int64_t time, int accurate = 1) {
  // None of the fixtures has this odd size, so the picture is scaled on its way here and its
  // number must stay readable.
  Image image(161, 91);
  EXPECT_EQ(Take(media, time, image, accurate), 1) << time;
  return image;
}

TEST(MediaSnapshot, DescribesAVideoAndShowsItUpright) {
  // Corners are listed top left, top right, bottom left, bottom right. Turned by 90 degrees
  // clockwise, the bottom left B comes to the top left, which gives BRYG.
  const std::pair<int, std::string> turns[] = {
      {0, "RGBY"}, {90, "BRYG"}, {180, "YBGR"}, {270, "GYRB"}};
  for (const auto& [degrees, corners] : turns) {
    const Media media = Open(NumberedVideo({.sound = "sine=440", .rotate = degrees}));
    MediaVideoInfo video{};
    VEAudioInfo audio{};
    // Each of the two calls leaves out one block, so both may be null on their own.
    EXPECT_EQ(MediaGetInfo(media.get(), nullptr, &video), 1);
    EXPECT_EQ(qvVEMediaSnapshotGetInfo(media.get(), &audio, nullptr), 1);
    EXPECT_EQ(video.rotate, degrees);
    EXPECT_EQ(audio.sample_rate, 44'100);
    EXPECT_NEAR(qvVEMediaSnapshotGetDuration(media.get()), 2'000'000, 30'000);
    EXPECT_EQ(Corners(Frame(media, 500'000)), corners);
  }
}

TEST(MediaSnapshot, TakesAKeyFrameWhenItNeedNotBeAccurate) {
  const Media media = Open(NumberedVideo());
  // 1.2 s is frame 30. Key frames come every 12 frames, so the quick way stops at 24 and the
  // accurate one decodes on to 30.
  EXPECT_EQ(ReadNumber(Frame(media, 1'200'000, 0)), 24);
  EXPECT_EQ(ReadNumber(Frame(media, 1'200'000)), 30);
  EXPECT_EQ(ReadNumber(Frame(media, 100'000, 0)), 0);
}

TEST(MediaSnapshot, LearnsWhereTheVideoEnds) {
  Image image(192, 108);
  const Media media = Open(NumberedVideo());
  // The last of 50 frames is shown at 1.96 s. The first request beyond it gets that frame, and the
  // file now knows its end.
  EXPECT_EQ(ReadNumber(Frame(media, 9'000'000)), 49);
  // With the end known, even 1 µs past the last frame is an error, so this must come after the
  // request at 9 s.
  EXPECT_TRUE(FailsWith(Take(media, 1'960'001, image), TAVREL_ERROR_END_OF_FILE));
  EXPECT_EQ(ReadNumber(Frame(media, 1'960'000)), 49);

  // A fresh opening, which has not learnt its end. This call refuses a late time at once, where
  // MediaSnapshot gave the last frame.
  const Media strict = Open(NumberedVideo());
  const auto take = [&](int64_t time) {
    return qvVEMediaSnapshotBGRA(strict.get(), 1, time, 192, 108, image.bgra.data());
  };
  EXPECT_TRUE(FailsWith(take(1'970'000), TAVREL_ERROR_END_OF_FILE));
  // The failure does not spoil the handle: 0.4 s still gives frame 10.
  EXPECT_EQ(take(400'000), 1);
  EXPECT_EQ(ReadNumber(image), 10);

  // With frames shorter than 25 ms, a time past the end shows the frame nearest 25 ms before it,
  // which lies between 47 and 48.
  EXPECT_EQ(ReadNumber(Frame(Open(NumberedVideo({.fps = 100})), 9'000'000)), 47);
}

TEST(MediaSnapshot, SeeksBothWaysInAnAnimatedWebp) {
  const Media media = Open(NumberedWebp(8, 100));
  // The nearest frame, and the earlier one where two are as near.
  const std::pair<int64_t, int> requests[] = {
      {500'000, 5}, {150'000, 1},   {160'000, 2}, {0, 0},       {700'001, 7},
      {649'000, 6}, {9'000'000, 7}, {600'000, 6}, {551'000, 6}, {449'000, 4}};
  // One opening serves the requests in this order, so it goes back from 5 to 1 and from 2 to 0 as
  // well as forward.
  for (const auto& [time, number] : requests) EXPECT_EQ(ReadNumber(Frame(media, time)), number);
}

TEST(MediaSnapshot, ShowsAPictureAtEveryTime) {
  const Media media = Open(ImageFixture(Quadrants(2400, 300), ".jpg"));
  // A still has no length, yet a time of 5 s is not past its end.
  EXPECT_EQ(MediaGetDuration(media.get()), 0);
  EXPECT_EQ(Corners(Frame(media, 5'000'000)), "RGBY");
}

TEST(MediaSnapshot, ShowsWhatTheHostHasCachedSinceTheOpen) {
  const std::string path = NumberedVideo();
  const Media media = Open(path);
  Image poster = Quadrants(8, 8);
  ImageCacheEntry entry{.width = 8, .height = 8, .pixels = poster.bgra.data(), .size = 8 * 8 * 4};
  // copy() adds no terminator. The initialiser above has zeroed the rest of the entry, which ends
  // a path shorter than the field.
  path.copy(entry.path, TAVREL_MAX_SHORT_PATH);
  ASSERT_EQ(qvVEImageCachePush(&entry), 1);
  // The media was opened before the push, so the cache has to be asked at each snapshot. After the
  // clear, 0.28 s gives frame 7 again.
  EXPECT_EQ(Corners(Frame(media, 280'000)), "RGBY");
  qvVEImageCacheClear();
  EXPECT_EQ(ReadNumber(Frame(media, 280'000)), 7);
}

TEST(MediaSnapshot, PremultipliesAVideoWithAlphaWhateverItsCodec) {
  const std::string picture = ImageFixture(Image(64, 36, {255, 0, 0, 100}));
  // Their decoders give R,G,B,A, A,R,G,B, A,B,G,R and Y,U,V,A twice.
  const std::pair<const char*, const char*> videos[] = {
      {".mov", "png"},
      {".mov", "qtrle"},
      {".mov", "rawvideo -pix_fmt abgr"},
      {".mov", "prores_ks -profile:v 4444 -pix_fmt yuva444p10le"},
      {".webm", "libvpx-vp9 -lossless 1 -pix_fmt yuva420p"}};
  for (const auto& [extension, codec] : videos) {
    SCOPED_TRACE(codec);
    const Media media =
        Open(FfmpegFixture(extension, "-i " + Quote(picture) + " -c:v " + std::string(codec)));
    const Color color = Frame(media, 0).At(50, 50);
    // Premultiplied, a red of 255 at alpha 100 becomes 255 * 100 / 255 = 100. Unchanged it would
    // still be 255.
    EXPECT_TRUE(Near(color, {100, 0, 0}, 3));
    EXPECT_NEAR(color.a, 100, 1);
  }
}

TEST(MediaSnapshot, WritesAFileOrFails) {
  const TempDir folder;
  const Media media = Open(NumberedVideo());
  const auto save = [&](const std::string& name) {
    return qvVEMediaSnapshot(media.get(), 1, 280'000, 96, 54, (folder / name).c_str());
  };
  ASSERT_EQ(save("frame.png"), 1);
  EXPECT_EQ(ReadNumber(DecodeImage(folder / "frame.png")), 7);
  // An unknown extension and a missing folder are both reported as a failure to write, not as a
  // bad argument.
  EXPECT_TRUE(FailsWith(save("frame.xyz"), TAVREL_ERROR_WRITE));
  EXPECT_TRUE(FailsWith(save("missing/frame.png"), TAVREL_ERROR_WRITE));
}

TEST(MediaSnapshot, RefusesBadArguments) {
  const TempDir folder;
  EXPECT_FALSE(MediaOpen(nullptr));
  EXPECT_FALSE(Open(folder / "missing.mp4"));
  EXPECT_FALSE(Open(WriteFile(folder / "text.mp4", "no video")));

  Image image(16, 16);
  constexpr auto kBad = TAVREL_ERROR_BAD_ARGUMENT;
  EXPECT_TRUE(FailsWith(Take(Open(SoundFixture(Tones({440}, 1))), 0, image), kBad));

  // Held as a plain pointer, since the test closes it by hand and goes on to use it after that.
  TavrelMedia* media = qvVEMediaSnapshotOpen(NumberedVideo().c_str());
  // The buffer holds 16 by 16 pixels, so the side of 1 << 20 must be refused before anything is
  // written.
  for (const int side : {0, -16, 1 << 20}) {
    EXPECT_TRUE(FailsWith(MediaSnapshot(media, 0, side, side, image.bgra.data(), 1), kBad));
    EXPECT_TRUE(FailsWith(qvVEMediaSnapshot(media, 1, 0, side, side, "frame.png"), kBad));
  }
  EXPECT_TRUE(FailsWith(MediaSnapshot(media, 0, 16, 16, nullptr, 1), kBad));
  EXPECT_TRUE(FailsWith(MediaSnapshot(media, INT64_MIN, 16, 16, image.bgra.data(), 1), kBad));
  EXPECT_EQ(qvVEMediaSnapshotClose(media), 1);

  // A closed handle and a null one must be refused alike. The duration has no room for an error
  // and gives 0.
  for (TavrelMedia* gone : {media, static_cast<TavrelMedia*>(nullptr)}) {
    EXPECT_TRUE(FailsWith(MediaSnapshot(gone, 0, 16, 16, image.bgra.data(), 1), kBad));
    EXPECT_TRUE(FailsWith(MediaGetInfo(gone, nullptr, nullptr), kBad));
    EXPECT_TRUE(FailsWith(MediaClose(gone), kBad));
    EXPECT_EQ(MediaGetDuration(gone), 0);
  }
  EXPECT_EQ(qvVEMediaSnapshotBGRA(nullptr, 1, 0, 16, 16, image.bgra.data()), 0);
}

TEST(MediaSnapshot, WritesAFrameOrFailsOnDamagedFiles) {
  const TempDir folder;
  // The fixed seed makes the damage the same in every run.
  std::mt19937 random(3);
  for (const std::string extension : {".mp4", ".mkv", ".ts"}) {
    const std::string intact =
        ReadFile(NumberedVideo({.extension = extension, .sound = "sine=440"}));
    for (int round = 0; round < 8; ++round) {
      std::string bytes = intact;
      for (int i = 0; i < 60; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
      // Odd rounds are also cut to a random length, which may be 0.
      if (round % 2) bytes.resize(random() % bytes.size());
      // The opening may fail. Take then passes null, which must come back as an error.
      const Media media = Open(WriteFile(folder / ("damaged" + extension), bytes));
      for (const int64_t time : {1'500'000, 0, 700'000, 9'000'000}) {
        Image image(32, 18, {0, 0, 0, 0});
        const int result = Take(media, time, image);
        // The image starts out transparent, so an opaque last pixel means a frame was written to
        // the end. That must go with a result of 1, and a failure must leave the pixel alone.
        EXPECT_EQ(result == 1, image.At(31, 17).a == 255);
      }
    }
  }
}

TEST(MediaSnapshot, GivesTheSameFrameWhateverCameBefore) {
  // An AVI with B-frames cut off near its end, which has lost its index: it states 9 s, and holds
  // more frames.
  const std::string whole = NumberedVideo(
      {.frames = 300, .fps = 30, .extension = ".avi", .options = "-c:v mpeg4 -q:v 2 -bf 2 -g 12"});
  const std::string cut = Fixture(whole, ".avi", [&](const std::string& path) {
    const std::string bytes = ReadFile(whole);
    WriteFile(path, bytes.substr(0, bytes.size() * 9 / 10));
  });
  const Media media = Open(cut);
  // The first still decodes from the first packet, which tells when the first frame is shown.
  for (const int64_t time : {0, 9'000'000, 8'999'000, 9'000'000, 9'500'000, 4'000'000, 8'970'000}) {
    // No number is written down: the much used opening must agree with one made for this request
    // alone, whatever frame that shows.
    EXPECT_EQ(ReadNumber(Frame(media, time)), ReadNumber(Frame(Open(cut), time))) << time;
  }
}

}  // namespace
}  // namespace tavrel::test
