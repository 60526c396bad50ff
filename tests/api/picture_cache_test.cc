/*
 * Checks a picture cache that takes no handle, so what one test pushes would still be there for
 * the next. The tests build entries with EntryFor, push them and search by path, and the fixture's
 * destructor empties the cache afterwards.
 */
#include <gtest/gtest.h>
#include <tavrel/tavrel.h>

#include <cstring>

#include "support/files.h"
#include "support/image.h"

namespace tavrel::test {
namespace {

class PictureCache : public testing::Test {
 protected:
  ~PictureCache() override { qvVEImageCacheClear(); }

  ImageCacheEntry EntryFor(const std::string& path) {
    ImageCacheEntry entry{.src_width = 200,
                          .src_height = 100,
                          .width = image_.width,
                          .height = image_.height,
                          .pixels = image_.bgra.data(),
                          .size = static_cast<int32_t>(image_.bgra.size())};
    // string::copy writes no terminator; the path ends at the zeros that the initializer above
    // leaves in the rest of the array.
    path.copy(entry.path, sizeof entry.path);
    return entry;
  }

  Image image_ = Quadrants(20, 10);
};

TEST_F(PictureCache, KeepsACopyAndFindsTheOldest) {
  const TempDir folder;
  const ImageCacheEntry entry = EntryFor(WriteFile(folder / "a.png", "one"));
  ASSERT_EQ(qvVEImageCachePush(&entry), 1);
  image_.Fill({}, kWhite);
  // The entry borrows image_'s pixels, white by now, so the RGBY corners found below must come
  // from a copy made by the first push.
  ASSERT_EQ(qvVEImageCachePush(&entry), 1);

  const ImageCacheEntry* found = qvVEImageCacheSearch((folder / "A.png").c_str());
  ASSERT_TRUE(found && found->next);
  EXPECT_STREQ(found->path, entry.path);
  EXPECT_EQ(found->src_width, 200);
  EXPECT_EQ(found->size, entry.size);
  EXPECT_EQ(Corners(Image(found->width, found->height, found->pixels)), "RGBY");
  EXPECT_FALSE(found->next->next);

  // Seven bytes replace three, and entries made for the old content no longer match.
  EXPECT_FALSE(qvVEImageCacheSearch(WriteFile(folder / "A.png", "another").c_str()));
  qvVEImageCacheClear();
  EXPECT_FALSE(qvVEImageCacheSearch(entry.path));
}

TEST_F(PictureCache, RefusesAnUnusableEntry) {
  std::vector<ImageCacheEntry> entries(4, EntryFor("a.png"));
  entries[0].size -= 1;
  entries[1].pixels = nullptr;
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and could slip past a size check.
  entries[2].width = entries[2].height = 65536;
  std::memset(entries[3].path, 'a', sizeof entries[3].path);
  for (const ImageCacheEntry& entry : entries) EXPECT_EQ(qvVEImageCachePush(&entry), 0);
  EXPECT_EQ(qvVEImageCachePush(nullptr), 0);
  EXPECT_FALSE(qvVEImageCacheSearch("a.png"));
  EXPECT_FALSE(qvVEImageCacheSearch(nullptr));
}

}  // namespace
}  // namespace tavrel::test
