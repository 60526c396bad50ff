#include <cJSON.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tavrel/tavrel.h>

#include "support/files.h"

namespace tavrel::test {
namespace {

TEST(Json, AHostThatLinksTheLibraryHasTheCjsonApi) {
  cJSON* parsed = cJSON_Parse("[1, 2, 3]");
  EXPECT_EQ(cJSON_GetArraySize(parsed), 3);
  cJSON_Delete(parsed);

  // A host that loads the library at run time finds the calls through its handle.
  Dl_info library{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&qvVEImageCacheClear), &library), 0);
  EXPECT_NE(RunCommand("readelf -d " + Quote(library.dli_fname)).find("[libcjson.so"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel::test
