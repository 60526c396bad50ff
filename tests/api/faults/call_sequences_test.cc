// Calls in random order, with random arguments. Failing is fine; see checked_calls.h.

#include <dlfcn.h>

#include <set>

#include "api/faults/call_table.h"
#include "api/faults/checked_calls.h"
#include "api/project_support.h"

namespace tavrel::test {
namespace {

TEST(CallSequences, EveryExportedCallTakesPart) {
  std::set<std::string> left_out;
  Dl_info library{};
  // The address of one exported call leads to the file of the loaded library, whose symbols nm
  // then lists.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(qvVEEditMedia), &library), 0);
  std::istringstream names(RunCommand("nm -D --defined-only -j " + Quote(library.dli_fname)));
  for (std::string name; names >> name;) left_out.insert(name);
  // An exported name can be erased once, so a table entry that is misspelt or repeated fails here.
  for (const RandomCall& call : RandomCalls())
    EXPECT_EQ(left_out.erase(call.name), 1U) << call.name;

  // These need a window, and are tested with one.
  EXPECT_THAT(left_out, testing::Each(testing::ContainsRegex(
                            "^qvVE(Set)?Preview|^qvVE(SetVolume|GetValidShowRect)$")));
}

TEST(CallSequences, NothingCrashesHangsLeaksOrSucceedsWithoutItsResult) {
  constexpr int kRounds = 3;
  constexpr int kCallsInRound = 250;
  std::vector<const RandomCall*> lots;
  // Each call is entered weight times, so an even pick favours weight 12 twelve to one over weight
  // 1.
  for (const RandomCall& call : RandomCalls()) lots.insert(lots.end(), call.weight, &call);

  ForEachSeed(1, [&](Random& random) {
    if (random.OneIn(2)) WriteFile("./set.ini", "[Install]\nKernelLog=1\n");
    RandomHost host(random);
    for (int round = 0; round < kRounds; ++round) {
      host.BeginRound();
      for (int i = 0; i < kCallsInRound; ++i) random.Pick(lots)->make(host);
      host.EndRound();
    }

    // A new project must still render correctly after the rounds, in case they spoilt state that
    // projects share.
    Project afterwards;
    afterwards.AddScene(QuadrantsPicture());
    EXPECT_EQ(Corners(afterwards.Snapshot()), "RGBY");
  });
}

}  // namespace
}  // namespace tavrel::test
