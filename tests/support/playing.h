#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tavrel::test {

// For tests that judge files by the hundred: these use FFmpeg's libraries, and start no command.

/// Whether the file has frames, and all of them decode without an error.
testing::AssertionResult Plays(const std::string& path);

/// Whether the file opens and has a packet, whatever is in it.
testing::AssertionResult HasPackets(const std::string& path);

}  // namespace tavrel::test
