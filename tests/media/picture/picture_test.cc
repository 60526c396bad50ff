/*
 * Checks the size arithmetic behind picture allocation, and the pool that takes a buffer back when
 * its last holder lets go, on another thread too, while a picture still held outlives the pool.
 */
#include "media/picture/picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace tavrel::test {
namespace {

TEST(Picture, OddSizesAreRoundedUpAndOverflowingOnesRefused) {
  EXPECT_EQ(PictureBytes(KernelPixFmt::Nv12, {3, 3}), 4 * (3 + 2));
  // The third size needs 32768 * 16384 * 4 = 2^31 bytes, one more than an int can hold.
  for (const Size size : {Size{0, 1}, {-1, -1}, {32768, 16384}, {INT_MAX, INT_MAX}}) {
    EXPECT_FALSE(AllocPicture(KernelPixFmt::Bgra, size));
  }
}

TEST(PicturePool, APictureComesBackWhenItsLastHolderLetsGo) {
  std::shared_ptr<Picture> survivor;
  {
    PicturePool pool;
    auto first = pool.Take(KernelPixFmt::Bgra, {8, 8});
    first->pixels[0] = 7;
    survivor = pool.Take(KernelPixFmt::Bgra, {8, 8});
    EXPECT_NE(survivor->pixels, first->pixels);

    std::thread([held = std::move(first)]() mutable { held.reset(); }).join();
    EXPECT_EQ(pool.Take(KernelPixFmt::Bgra, {8, 8})->pixels[0], 7);
    EXPECT_EQ(pool.Take(KernelPixFmt::Nv12, {8, 8})->pitch, 8);
    EXPECT_FALSE(pool.Take(KernelPixFmt::Bgra, {0, 8}));
  }
  EXPECT_EQ(survivor->pixels[0], 0);
}

}  // namespace
}  // namespace tavrel::test
