/*
 * Tests how the picture cache fills, evicts and empties, using pictures of exactly 1 MiB so that
 * limits and totals come out as whole numbers. The cache is reached through free functions and
 * outlives a single test, so the fixture clears it before and after each one.
 */
#include "media/picture/image_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ffmpeg.h"

namespace tavrel::test {
namespace {

constexpr size_t kMebibyte = size_t{1} << 20;

CachedPicture OneMebibyte() {
  return {{512, 512}, std::make_shared<Picture>(AllocPicture(KernelPixFmt::Bgra, {512, 512}))};
}

class ImageCache : public testing::Test {
 protected:
  ImageCache() { ImageCacheClear(); }
  ~ImageCache() override { ImageCacheClear(); }
};

TEST_F(ImageCache, FillsUpAndGivesUpItsOldestFirst) {
  const CachedPicture cached = OneMebibyte();
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(ImageCachePush(std::to_string(i), cached));
  EXPECT_FALSE(ImageCachePush("more", cached));

  // Even a request for 0 bytes drops one entry, "0". The next, one byte over 1 MiB, costs two, "1"
  // and "2", which leaves 497.
  ImageCacheEvict(0);
  EXPECT_FALSE(ImageCacheSearch("0"));
  ImageCacheEvict(kMebibyte + 1);
  EXPECT_FALSE(ImageCacheSearch("2"));
  EXPECT_TRUE(ImageCacheSearch("3"));
  EXPECT_EQ(ImageCacheBytes(), 497 * kMebibyte);
  EXPECT_TRUE(ImageCachePush("more", cached));
}

TEST_F(ImageCache, IsGivenUpOnlyForAnAllocationThatFails) {
  ImageCachePush("a", OneMebibyte());
  ImageCachePush("b", OneMebibyte());
  EXPECT_TRUE(ImageCacheMalloc(kMebibyte));
  EXPECT_FALSE(ImageCacheMalloc(SIZE_MAX));
  EXPECT_EQ(ImageCacheBytes(), 2 * kMebibyte);

  // With FFmpeg's cap at 512 KiB no eviction can help, so the cache ends up empty and the call
  // still fails. The cap holds for the whole process and must be raised again for later tests.
  av_max_alloc(kMebibyte / 2);
  EXPECT_FALSE(ImageCacheMalloc(kMebibyte));
  av_max_alloc(INT_MAX);
  EXPECT_EQ(ImageCacheBytes(), 0);
}

TEST_F(ImageCache, AReaderKeepsItsPictureWhileOthersClear) {
  std::vector<std::jthread> threads(4);
  for (std::jthread& thread : threads) {
    thread = std::jthread([] {
      for (int i = 0; i < 30; ++i) {
        ImageCachePush("a", OneMebibyte());
        const auto found = ImageCacheSearch("a");
        ImageCacheClear();
        EXPECT_TRUE(!found || found->picture->pixels[kMebibyte - 1] == 0);
      }
    });
  }
}

}  // namespace
}  // namespace tavrel::test
