/*
 * Checks the order in which folders are searched for a data file, and that backslashes and a
 * leading separator in the requested name are accepted.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include "support/host_folder.h"

namespace tavrel::test {
namespace {

TEST(DataFiles, TheHostsFolderComesBeforeTheLibrarys) {
  const HostFolder host;
  WriteFile(host / "data/both.ini", "");
  WriteFile(host / "tavrel/data/both.ini", "");
  WriteFile(host / "tavrel/data/ours.ini", "");
  host.Run([&] {
    EXPECT_EQ(FindDataFile("\\data\\both.ini"), host / "data/both.ini");
    EXPECT_EQ(FindDataFile("data/ours.ini"), host / "tavrel/data/ours.ini");
  });
}

}  // namespace
}  // namespace tavrel::test
