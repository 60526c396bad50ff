#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/encode/frame_queue.h"
#include "media/picture/picture.h"
#include "platform/error.h"
#include "platform/owner.h"
#include "platform/pending_file.h"

namespace tavrel {

struct GifFrame {
  int turn = 0;    ///< Its place in the file.
  int number = 0;  ///< Its place among the frames added, which sets its time.
  PictureRef picture;
};

/// Writes one animated GIF file, each frame with a palette of its own. Workers quantise and
/// compress frames side by side, and write them in the order they were added.
struct GifEncoderCtx {
  /// Finishes the file, if GifEncoderClose has not.
  ~GifEncoderCtx();

  Size size;
  int delay = 0;  ///< How long each frame shows, in hundredths of a second, without a rate.
  /// Above 0, frame n shows from n / frame_rate seconds, to the nearest hundredth, in place of
  /// `delay`: a delay counts whole hundredths, and 3 at 30 fps would play 10 % fast. Players take
  /// a delay below 2 for 10, so above 50 frames a second the file shows 50: each the first frame
  /// that falls on it.
  double frame_rate = 0;
  int repeat = -1;       ///< The loop count; negative writes no loop block.
  int worker_count = 1;  ///< Below 2, frames are encoded by the thread that adds them.

  PicturePool pictures;
  int frames_offered = 0;  ///< Frames that were added, shown or not.
  int frames_added = 0;    ///< Frames that are written.
  FrameQueue<GifFrame> queue{1};
  std::vector<std::thread> workers;
  FirstFailure error;

  std::mutex turn_mutex;  ///< Guards the members below while workers run.
  std::condition_variable turn_changed;
  int frames_written = 0;
  Owner<std::FILE, std::fclose> file;
  PendingFile output;  ///< Where `file` writes.
};

/// Starts the file under a temporary name; see PendingFile::Begin for what is refused.
int GifEncoderOpen(GifEncoderCtx& gif, const std::string& path, const InputFiles& inputs);

/// Takes a copy of a B,G,R,A frame of the writer's size. Alpha is ignored.
int GifEncoderAddFrame(GifEncoderCtx& gif, ConstPixelView frame);

/// Ends the run with the failure of its producer, as a worker's own failure would end it.
void GifEncoderFail(GifEncoderCtx& gif, int failure);

/// Writes every frame that was added and the trailer, and puts the file at its path. Returns the
/// first failure of the whole run; after one, the file is discarded and what was at its path stays.
int GifEncoderClose(GifEncoderCtx& gif);

}  // namespace tavrel
