/*
 * Reads a deliberately untidy INI file, with byte order mark, mixed line ends, comment and stray
 * bracket, and checks which entries survive.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace tavrel::test {
namespace {

TEST(Ini, ReadsWhatEditorsWrite) {
  const TempDir folder;
  const std::string path = WriteFile(folder / "set.ini",
                                     "\xEF\xBB\xBF[Data]\r\n"
                                     "; 1=commented\r\n"
                                     " 2 = a=b \r\n"
                                     "no value\n"
                                     "1=\n"
                                     "2=again\n"
                                     "[\n"
                                     "[install]\n"
                                     "kernellog=1");
  // The two entries for 2 and the empty 1 count; the comment and the line without \"=\" do not.
  EXPECT_EQ(ReadIniSection(path, "Data").size(), 3);
  // The first of two equal keys wins, and only the first \"=\" splits the line.
  EXPECT_EQ(ReadIniValue(path, "Data", "2"), "a=b");
  EXPECT_EQ(ReadIniValue(path, "Data", "1"), "");
  EXPECT_EQ(ReadIniValue(path, "Install", "KernelLog"), "1");
  // A missing key gives no value, unlike the empty one above.
  EXPECT_FALSE(ReadIniValue(path, "Data", "KernelLog"));
  EXPECT_FALSE(ReadIniValue(folder / "missing.ini", "Data", "1"));
}

}  // namespace
}  // namespace tavrel::test
