#include <gmock/gmock.h>

#include "media/decode/media_decoder.h"
#include "media/decode/media_snapshot.h"
#include "platform/error.h"
#include "support/results.h"
#include "video_kinds.h"

namespace tavrel::test {
namespace {

// The same frame, decoded by the same library at its own size, differs by rounding at most.
constexpr double kSameFrame = 1;

std::unique_ptr<MediaDecoderCtx> OpenDecoder(const std::string& path) {
  auto decoder = MediaDecoderLoad(path);
  EXPECT_EQ(MediaDecoderOpen(*decoder), kOk);
  EXPECT_EQ(MediaDecoderOpenCoder(*decoder), kOk);
  MediaDecoderSetFrameSize(*decoder, MediaDecoderGetVideoSize(*decoder));
  EXPECT_EQ(MediaDecoderInit(*decoder), kOk);
  return decoder;
}

Image FrameAt(MediaDecoderCtx& decoder, int64_t time) {
  const Size size = decoder.output_size;
  Image image(size.width, size.height);
  EXPECT_GT(MediaDecoderDecodeUpTo(decoder, time), 0);
  EXPECT_EQ(MediaDecoderGetVideoRGBAFrame(decoder, {image.bgra.data(), size}), kOk);
  return image;
}

Image DecoderFrame(const std::string& path, int64_t time) {
  return FrameAt(*OpenDecoder(path), time);
}

Image SnapshotFrame(const std::string& path, int64_t time, Size size) {
  const auto media = OpenMediaSnapshot(path);
  Image image(size.width, size.height);
  EXPECT_TRUE(media &&
              TakeMediaSnapshot(*media, time, PixelView{image.bgra.data(), size}, true) == kOk);
  return image;
}

// Each frame from a decoder that has just been opened, as a seek straight from opening gets it.
TEST(ColdSeek, EveryFrameEqualsDecodingFromTheStart) {
  const std::string path = ParameterSetsInBand();
  const std::vector<Image> reference = DecodeFrames(path);
  const std::vector<int64_t> starts = FrameStarts(path);
  ASSERT_EQ(reference.size(), 100);
  ASSERT_EQ(starts.size(), reference.size());
  const Size size{reference[0].width, reference[0].height};
  std::vector<int> decoded_apart;
  std::vector<int> stills_apart;
  for (int number = 0; number < std::ssize(reference); ++number) {
    const Image& expected = reference[number];
    if (MeanDifference(DecoderFrame(path, starts[number]), expected) > kSameFrame) {
      decoded_apart.push_back(number);
    }
    if (MeanDifference(SnapshotFrame(path, starts[number], size), expected) > kSameFrame) {
      stills_apart.push_back(number);
    }
    ASSERT_EQ(ReadNumber(expected), number);
  }
  EXPECT_THAT(decoded_apart, testing::IsEmpty());
  EXPECT_THAT(stills_apart, testing::IsEmpty());
}

// The decoder learns which build encoded the stream from its first access unit, which a cold seek
// never reads. These frames were not written as that build writes them, so a decode from the start
// shows them garbled: a frame decoded otherwise differs from that by a hundred, and the same
// garbled frame by a few, as concealment draws on the frame decoded before it.
TEST(ColdSeek, FramesDecodeAsTheBuildThatTheStreamStartsWithSays) {
  constexpr double kSameGarbledFrame = 8;
  for (const char* extension : {".mp4", ".mkv", ".ts", ".mov", ".avi", ".flv"}) {
    SCOPED_TRACE(extension);
    const std::string path = OldX264Video(extension);
    const std::vector<int64_t> starts = FrameStarts(path);
    ASSERT_EQ(starts.size(), 100);
    const auto from_start = OpenDecoder(path);
    std::vector<Image> reference;
    for (const int64_t start : starts) reference.push_back(FrameAt(*from_start, start));
    const Size size{reference[0].width, reference[0].height};
    for (const int number : {38, 50, 75, 99}) {
      EXPECT_LE(MeanDifference(DecoderFrame(path, starts[number]), reference[number]),
                kSameGarbledFrame)
          << number;
      EXPECT_LE(MeanDifference(SnapshotFrame(path, starts[number], size), reference[number]),
                kSameGarbledFrame)
          << number;
    }
  }
}

}  // namespace
}  // namespace tavrel::test
