#pragma once

#include <memory>
#include <string>

#include "media/clock_restarts.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// Lengthens the played streams of `input`, a transport or program stream opened from `path`, and
/// the file, to where their last frames end. These formats stamp only the first frame that begins
/// in each of their packets, and FFmpeg ends a stream one frame after its last stamp, which leaves
/// out the frames after it: a program stream of small pictures can lose a third of its length. The
/// packets of the file's last megabyte are read without decoding, and a frame without a stamp
/// follows the one before it by its interval. `restarts` is where the file's clock starts again,
/// if it does. What this finds is kept while the file stays as it is.
void StateStreamEnds(const std::string& path, AVFormatContext& input,
                     const std::shared_ptr<const ClockRestarts>& restarts);

}  // namespace tavrel
