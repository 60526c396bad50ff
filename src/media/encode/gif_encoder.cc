/*
 * Turns added frames into the bytes of an animated GIF and writes them in order. Each shown frame
 * is copied, given the next turn, and encoded either by the adding thread or by a worker that
 * takes it from the queue. Encoding builds the frame's bytes in memory without a lock; only the
 * write waits until `frames_written` reaches the frame's turn. The first failure is kept in
 * `error`, which stops further writes and keeps the file from its path. Closing joins the workers
 * before it ends the file.
 */
#include "media/encode/gif_encoder.h"

#include <libyuv/convert_from_argb.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "media/encode/gif/lzw.h"
#include "media/encode/gif/neuquant.h"
#include "media/picture/pixel_ops.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<uint8_t>;

constexpr int kMaxWorkers = 16;
constexpr int kSampleFactor = 25;
constexpr int kMaxWord = 0xFFFF;
constexpr double kTicksPerSecond = 100;
constexpr double kMostShownRate = 50;

// The sv suffix counts the zero bytes in these literals, where a plain C string would end.
constexpr auto kSignature = "GIF89a"sv;
// A global table of 256 colours, 8 bits each; background 0; square pixels.
constexpr auto kScreenFlags = "\xF7\0\0"sv;
constexpr auto kLoopExtension = "\x21\xFF\x0BNETSCAPE2.0\x03\x01"sv;
// No disposal method and no transparency.
constexpr auto kControlExtension = "\x21\xF9\x04\0"sv;
constexpr auto kImageAtOrigin = "\x2C\0\0\0\0"sv;
constexpr uint8_t kGlobalColors = 0x00;
constexpr uint8_t kLocalColors = 0x87;
constexpr uint8_t kBlockEnd = 0;
constexpr uint8_t kTrailer = 0x3B;

void Append(Bytes& out, const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void AppendWord(Bytes& out, int value) {
  // The low byte goes first, so 640 becomes 0x80, 0x02. A delay of 70000 is held at 65535 instead
  // of wrapping round to 4464.
  const int word = std::clamp(value, 0, kMaxWord);
  out.push_back(static_cast<uint8_t>(word));
  out.push_back(static_cast<uint8_t>(word >> 8));
}

void AppendSize(Bytes& out, Size size) {
  AppendWord(out, size.width);
  AppendWord(out, size.height);
}

void AppendFileHeader(Bytes& out, const GifEncoderCtx& gif, const Palette& palette) {
  Append(out, kSignature);
  AppendSize(out, gif.size);
  Append(out, kScreenFlags);
  Append(out, palette);
  // A count of 0 still writes the block, and players take it as looping without end.
  if (gif.repeat < 0) return;
  Append(out, kLoopExtension);
  AppendWord(out, gif.repeat);
  out.push_back(kBlockEnd);
}

// Players show a delay of less than two hundredths as a tenth of a second.
double ShownRate(const GifEncoderCtx& gif) { return std::min(gif.frame_rate, kMostShownRate); }

// The shown frame that a frame of the given rate falls on: at up to the shown rate, its own number.
int64_t ShownNumber(const GifEncoderCtx& gif, int number) {
  // At 60 frames a second, frames 2 to 5 fall on 2, 3, 3 and 4, so IsShown drops frame 4. Callers
  // check that the rate is above 0 before they divide by it here.
  return std::llround(number * ShownRate(gif) / gif.frame_rate);
}

int64_t ShowsFrom(const GifEncoderCtx& gif, int64_t shown_number) {
  return std::llround(static_cast<double>(shown_number) * kTicksPerSecond / ShownRate(gif));
}

// Beyond the shown rate, the first of the frames that fall on one shown frame is shown.
bool IsShown(const GifEncoderCtx& gif, int number) {
  return gif.frame_rate <= 0 || number == 0 ||
         ShownNumber(gif, number) != ShownNumber(gif, number - 1);
}

int DelayOf(const GifEncoderCtx& gif, int number) {
  if (gif.frame_rate <= 0) return gif.delay;
  const int64_t shown = ShownNumber(gif, number);
  // Each delay is the gap between two rounded start times, so rounding errors do not add up: at 30
  // frames a second the starts 0, 3, 7 and 10 give delays of 3, 4 and 3. Shown numbers have no
  // gaps, so the next start is also that of the next frame in the file.
  return static_cast<int>(ShowsFrom(gif, shown + 1) - ShowsFrom(gif, shown));
}

// The first frame's palette is the file's global one.
void AppendFrameHeader(Bytes& out, const GifEncoderCtx& gif, const Palette& palette,
                       const GifFrame& frame) {
  const bool first = frame.turn == 0;
  if (first) AppendFileHeader(out, gif, palette);
  Append(out, kControlExtension);
  AppendWord(out, DelayOf(gif, frame.number));
  out.push_back(0);  // The transparent index, which is not in use.
  out.push_back(kBlockEnd);
  Append(out, kImageAtOrigin);
  AppendSize(out, gif.size);
  out.push_back(first ? kGlobalColors : kLocalColors);
  if (!first) Append(out, palette);
}

Bytes MapPixels(const NeuQuant& network, const Bytes& rgb) {
  Bytes indices(rgb.size() / kBytesPerRgb);
  for (size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* pixel = &rgb[i * kBytesPerRgb];
    // Even areas skip the palette search. The test for i comes first, as there is nothing before
    // the first pixel to compare with.
    const bool repeats = i > 0 && std::memcmp(pixel, pixel - kBytesPerRgb, kBytesPerRgb) == 0;
    indices[i] = repeats ? indices[i - 1] : network.Map(pixel[0], pixel[1], pixel[2]);
  }
  return indices;
}

Bytes EncodeFrame(const GifEncoderCtx& gif, const GifFrame& frame) {
  const auto [width, height] = gif.size;
  const ConstPixelView pixels = frame.picture->View();
  Bytes rgb(static_cast<size_t>(width) * height * kBytesPerRgb);
  // libyuv's ARGB lies in memory as B, G, R, A and its RAW as R, G, B, the order that both the
  // network and the GIF palette use.
  libyuv::ARGBToRAW(pixels.data, pixels.stride, rgb.data(), width * kBytesPerRgb, width, height);

  const NeuQuant network(rgb, kSampleFactor);
  Bytes out;
  AppendFrameHeader(out, gif, network.BuildPalette(), frame);
  AppendLzwData(MapPixels(network, rgb), out);
  return out;
}

// A frame that fails still takes its turn, or those behind it would wait for ever.
void EncodeAndWrite(GifEncoderCtx& gif, const GifFrame& frame) {
  Bytes bytes;
  gif.error.Note(CatchFailures([&] {
    bytes = EncodeFrame(gif, frame);
    return kOk;
  }));

  std::unique_lock lock(gif.turn_mutex);
  gif.turn_changed.wait(lock, [&] { return gif.frames_written == frame.turn; });
  // One item of the whole size makes a short write count as a failure. Once any frame has failed,
  // later ones write nothing but still move the turn on.
  if (!gif.error && std::fwrite(bytes.data(), bytes.size(), 1, gif.file.get()) != 1) {
    gif.error.Note(Fail(ErrorKind::Write));
  }
  LogDebug("ThreadEncodeGif nFrameIndex:%d End", frame.turn);
  ++gif.frames_written;
  // Each waiting worker waits for a different turn, so waking just one could leave the right one
  // asleep.
  gif.turn_changed.notify_all();
}

void ThreadEncodeGif(GifEncoderCtx& gif) {
  NameThisThread("EncodeGif");
  for (;;) {
    const std::optional<GifFrame> frame = gif.queue.Get();
    // An empty result is how a worker learns to stop; GifEncoderClose closes the queue and then
    // joins on the strength of it.
    if (!frame) return;
    EncodeAndWrite(gif, *frame);
  }
}

int StartWorkers(GifEncoderCtx& gif) {
  if (gif.worker_count < 2) return kOk;
  try {
    while (std::ssize(gif.workers) < std::min(gif.worker_count, kMaxWorkers)) {
      gif.workers.emplace_back(ThreadEncodeGif, std::ref(gif));
    }
  } catch (const std::system_error&) {
    // Workers that did start stay in the list, and closing joins them.
    return Fail(ErrorKind::OutOfMemory);
  }
  return kOk;
}

// A file without a picture is no GIF.
int AddBlackFrame(GifEncoderCtx& gif) {
  const Picture black = AllocPicture(KernelPixFmt::Bgra, gif.size);
  return black ? GifEncoderAddFrame(gif, black.View()) : Fail(ErrorKind::OutOfMemory);
}

}  // namespace

GifEncoderCtx::~GifEncoderCtx() { GifEncoderClose(*this); }

int GifEncoderOpen(GifEncoderCtx& gif, const std::string& path, const InputFiles& inputs) {
  const bool used = gif.file || gif.frames_added > 0;
  // The file holds each side in 16 bits. A larger one would be clamped by AppendWord and no longer
  // match the image data.
  if (used || !PictureBytes(KernelPixFmt::Bgra, gif.size) ||
      std::max(gif.size.width, gif.size.height) > kMaxWord) {
    return Fail(ErrorKind::BadArgument);
  }
  if (const int result = gif.output.Begin(path, inputs); result < 0) return result;
  // The stream gets a descriptor of its own, so fclose leaves the one that `output` holds open for
  // Commit.
  gif.file.reset(fdopen(dup(gif.output.Descriptor()), "wb"));
  if (!gif.file) return Fail(ErrorKind::OutputSetup);
  // A writer that could not start puts nothing at the path when it is closed.
  const int result = StartWorkers(gif);
  gif.error.Note(result);
  return result;
}

int GifEncoderAddFrame(GifEncoderCtx& gif, ConstPixelView frame) {
  if (gif.error) return gif.error.Result();
  if (!gif.file || !frame.data || frame.size != gif.size) return Fail(ErrorKind::BadArgument);
  // Dropped frames are counted too, since the number sets the time of every later frame.
  const int number = gif.frames_offered++;
  if (!IsShown(gif, number)) return kOk;
  // The caller may reuse its frame as soon as this returns, while a worker may not have read it
  // yet.
  const std::shared_ptr<Picture> copy = gif.pictures.Take(KernelPixFmt::Bgra, gif.size);
  if (!copy) return Fail(ErrorKind::OutOfMemory);
  if (const int result = StretchRGB32(frame, copy->View()); result < 0) return result;

  const GifFrame added{gif.frames_added, number, copy};
  if (gif.workers.empty()) {
    EncodeAndWrite(gif, added);
  } else {
    gif.queue.Put(added);
  }
  // A turn is used up only once its frame has been handed over. If a failed copy took one, every
  // later frame would wait for a write that never comes.
  ++gif.frames_added;
  return gif.error.Result();
}

int GifEncoderClose(GifEncoderCtx& gif) {
  if (!gif.file) return gif.error.Result();
  // This has to precede closing the queue, because the black frame may go through it to a worker.
  if (gif.frames_added == 0) gif.error.Note(CatchFailures([&] { return AddBlackFrame(gif); }));
  gif.queue.Close();
  for (std::thread& worker : gif.workers) worker.join();
  gif.workers.clear();

  const bool ended = std::fputc(kTrailer, gif.file.get()) != EOF;
  // Buffered bytes may fail to reach the disk only now, so the result of fclose counts. It stands
  // first in the condition so that the file is closed even when the trailer failed, and release()
  // keeps the owner from closing it again.
  if (std::fclose(gif.file.release()) != 0 || !ended) gif.error.Note(Fail(ErrorKind::Write));
  if (!gif.error) gif.error.Note(gif.output.Commit());
  gif.output.Discard();
  return gif.error.Result();
}

// From here on, adding a frame returns this failure, unless an earlier one is already noted, and
// closing does not commit the file.
void GifEncoderFail(GifEncoderCtx& gif, int failure) { gif.error.Note(failure); }

}  // namespace tavrel
