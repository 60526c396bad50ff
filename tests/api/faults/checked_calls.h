#pragma once

// The calls that produce something, each as a step. Any of them may fail; one that succeeds without
// its result, or writes outside the buffer it was given, fails the test. They return the result.

#include <tavrel/tavrel.h>

#include <functional>
#include <string>

namespace tavrel::test {

/// The most pixels or points that a test makes room for. A call that asks for more gets NULL.
inline constexpr int64_t kMostValues = 1 << 23;

/// Gives `call` a buffer for a picture of that size.
int CheckPixels(int width, int height, const std::function<int(uint8_t* pixels)>& call);

/// `call` is to write a file that decodes without an error to `path`, which it may also refuse.
int CheckFile(const char* path, const std::function<int()>& call);

int CheckedSnapshot(TavrelProject* project, int64_t time, int width, int height);
int CheckedSnapshotLite(TavrelProject* project, int64_t time, int width, int height);
int CheckedMediaSnapshot(TavrelMedia* media, int64_t time, int width, int height, int accurate);
int CheckedMediaInfo(const char* path);
int CheckedMediaInfoLite(const char* path);
int CheckedWavePoints(const char* path, int64_t start, int64_t end, int count);
int CheckedDbPoints(const char* path, int64_t start, int64_t end, int count);
int CheckedBeatTimes(TavrelBeats* beats, double ratio);

// A timeline, or a damaged time stamp, can ask for years of output. These jobs are therefore
// stopped after a while, which must leave a file that plays too.

int CheckedExport(TavrelProject* project, const std::string& output);
int CheckedReverse(TavrelReverse* job, const std::string& output);

/// A join copies damage along with the packets, so its file only has to hold some.
int CheckedJoin(TavrelJoin* join, const char* output);

}  // namespace tavrel::test
