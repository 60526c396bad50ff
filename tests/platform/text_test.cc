/*
 * Covers matches at both ends, no match and an empty search string.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace tavrel::test {
namespace {

TEST(Text, EveryOccurrenceIsReplacedOnce) {
  EXPECT_EQ(StrReplaceAll(".a.b.", ".", "::"), "::a::b::");
  // Inserted text is not searched again, so "aa" may remain.
  EXPECT_EQ(StrReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(StrReplaceAll("ab", "a", "aa"), "aab");
  EXPECT_EQ(StrReplaceAll("ab", "c", "d"), "ab");
  EXPECT_EQ(StrReplaceAll("ab", "", "d"), "ab");
}

}  // namespace
}  // namespace tavrel::test
