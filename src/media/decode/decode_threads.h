#pragma once

#include <atomic>

#include "media/geometry.h"

namespace tavrel {

/// The threads of all open video decoders. It keeps many clips from crowding the processors.
extern std::atomic<int> g_nDecodeThreads;

/// A negative count gives threads back.
void AddDecodeThreads(int count);

/// The threads for a timeline's decoder of pictures of `size`, with `in_use` threads running.
int ChooseDecodeThreads(Size size, int in_use);

/// The same for a decoder of still frames. One that goes through a whole file takes more.
int ChooseSnapshotThreads(Size size, int in_use, bool whole_file);

}  // namespace tavrel
