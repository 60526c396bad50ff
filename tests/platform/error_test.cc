/*
 * Checks how failures are packed into negative codes and how exceptions are turned into such
 * codes.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/results.h"

namespace tavrel::test {
namespace {

TEST(Failure, TheCodeHoldsTheKindAndTellsChecksApart) {
  std::set<int> codes;
  // Six failures from two places give two codes: the code depends on where Fail is called, not on
  // how often. The place sits above the low 16 bits of the negated code.
  for (int round = 0; round < 3; ++round) {
    codes.insert(Fail(ErrorKind::Write));
    codes.insert(Fail(ErrorKind::Write));
  }
  EXPECT_EQ(codes.size(), 2);
  for (const int code : codes) {
    EXPECT_EQ(KindOf(code), ErrorKind::Write);
    EXPECT_GT(-code >> 16, 0);
  }
  EXPECT_EQ(KindOf(kOk), ErrorKind::None);
}

TEST(Failure, ExceptionsBecomeCodes) {
  EXPECT_TRUE(
      FailsWith(CatchFailures([]() -> int { throw std::bad_alloc(); }), ErrorKind::OutOfMemory));
  EXPECT_TRUE(
      FailsWith(CatchFailures([] { return std::vector<int>().at(1); }), ErrorKind::General));
  EXPECT_EQ(CatchFailures([] { return 0; }), 0);
}

}  // namespace
}  // namespace tavrel::test
