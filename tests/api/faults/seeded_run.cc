/*
 * Runs a test body once per seed through HostFolder::Run and turns a failed run into a test
 * failure that shows the end of its step log. Step writes that log in the run's working folder,
 * and RunSeed reads it back from the host folder afterwards.
 */
#include "api/faults/seeded_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/host_folder.h"

namespace tavrel::test {
namespace {

constexpr const char* kSeedsVariable = "TAVREL_FAULT_SEEDS";
constexpr const char* kStepsFile = "steps.log";
constexpr unsigned kPatienceSeconds = 120;

struct Seeds {
  uint64_t first = 1;
  uint64_t count = 1;
};

// std::stoull stops at the colon: "500:100" gives 500 and 100, "517" gives 517 and 1. Text that
// does not start with a number throws.
Seeds ParseSeeds(const std::string& text) {
  const size_t colon = text.find(':');
  return {std::stoull(text), colon == std::string::npos ? 1 : std::stoull(text.substr(colon + 1))};
}

void RunSeed(uint64_t seed, const std::function<void(Random&)>& body) {
  const HostFolder host;
  const bool passed = host.Run(
      [&] {
        // Has to precede the first Step, which opens the log by a relative name.
        std::filesystem::current_path(host.path());
        Step("Seed " + std::to_string(seed));
        Random random(seed);
        body(random);
        Step("\nThe process exits.");
      },
      std::string(kSeedsVariable) + "=" + std::to_string(seed));
  if (passed) return;
  ADD_FAILURE() << kSeedsVariable << "=" << seed << " fails. Its last steps:\n"
                << RunCommand("tail -n 30 " + Quote(host / kStepsFile));
}

}  // namespace

void ForEachSeed(int default_count, const std::function<void(Random&)>& body) {
  const char* chosen = std::getenv(kSeedsVariable);
  const Seeds seeds = chosen ? ParseSeeds(chosen) : Seeds{1, static_cast<uint64_t>(default_count)};
  for (uint64_t i = 0; i < seeds.count; ++i) RunSeed(seeds.first + i, body);
}

void Step(const std::string& text) {
  // After a failure, the last steps are to stay those that led to it.
  if (testing::Test::HasFailure()) std::exit(EXIT_FAILURE);
  static std::ofstream steps(kStepsFile);
  // Flushed at once, so that a crash does not lose the step that led to it.
  steps << text << std::flush;
  // Each call replaces the alarm before it, so the 120 seconds count from the latest step.
  alarm(kPatienceSeconds);
}

std::string Describe(const char* text) {
  constexpr size_t kMostShown = 60;
  if (!text) return "NULL";
  const std::string whole = text;
  if (whole.size() <= kMostShown) return '"' + whole + '"';
  return "a text of " + std::to_string(whole.size()) + " bytes";
}

}  // namespace tavrel::test
