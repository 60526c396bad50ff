#pragma once

#include <string>

#include "api/faults/seeded_run.h"

namespace tavrel::test {

/// Flips, overwrites, drops, repeats or cuts off bytes, most often near the ends, where headers and
/// indexes lie.
std::string MutateBytes(std::string bytes, Random& random);

/// Replaces, drops or repeats words, numbers and lines, so that the text often still parses.
std::string MutateText(std::string text, Random& random);

}  // namespace tavrel::test
