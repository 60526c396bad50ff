// Usage: bench_convert_colour [ROUNDS]
// Times the conversion of drawn 1080p frames to 4:2:0, planar and NV12, on one thread, by our
// converter for each matrix and byte order and by libyuv's BT.601 one, interleaved round by round
// so that each sees the same machine. Prints the median milliseconds a frame of each and their
// ratio to libyuv's into the same layout.
#include <libyuv/convert.h>
#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "media/encode/rgb_to_yuv.h"

namespace {

using namespace tavrel;

constexpr Size kSize{1920, 1080};
constexpr int kFramesPerRound = 20;

struct Job {
  std::string name;
  std::function<void()> run;
  std::vector<double> ms;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
  const int stride = kSize.width * kBytesPerPixel;
  // Smooth areas with grain, as drawn frames are; the figures do not depend on the content.
  // Aligned as the pictures drawn for an export are.
  std::vector<uint8_t> storage(static_cast<size_t>(stride) * kSize.height + 63);
  const std::span pixels(storage.data() + (-reinterpret_cast<uintptr_t>(storage.data()) & 63),
                         storage.size() - 63);
  std::mt19937 random(1);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>((i / 97 + random() % 16) & 0xFF);
  }
  const auto frame_of = [](AVPixelFormat format) {
    FramePtr frame = NewFrame();
    frame->format = format;
    frame->width = kSize.width;
    frame->height = kSize.height;
    if (av_frame_get_buffer(frame.get(), 64) < 0) throw std::bad_alloc();
    return frame;
  };
  const FramePtr planar = frame_of(AV_PIX_FMT_YUV420P);
  const FramePtr nv12 = frame_of(AV_PIX_FMT_NV12);
  const ConstPixelView view{pixels.data(), kSize, stride};
  const auto ours = [&](KernelPixFmt fmt, YuvMatrix matrix, AVFrame& frame) {
    return [&, fmt, matrix] { RgbToYuv(view, fmt, matrix, frame); };
  };
  std::vector<Job> jobs;
  jobs.push_back({"libyuv BT.601 B,G,R,A", [&] {
                    libyuv::ARGBToI420(pixels.data(), stride, planar->data[0], planar->linesize[0],
                                       planar->data[1], planar->linesize[1], planar->data[2],
                                       planar->linesize[2], kSize.width, kSize.height);
                  }});
  jobs.push_back({"ours BT.601 B,G,R,A", ours(KernelPixFmt::Bgra, YuvMatrix::Bt601, *planar)});
  jobs.push_back({"ours BT.709 B,G,R,A", ours(KernelPixFmt::Bgra, YuvMatrix::Bt709, *planar)});
  jobs.push_back({"ours BT.709 R,G,B,A", ours(KernelPixFmt::Rgba, YuvMatrix::Bt709, *planar)});
  const size_t first_nv12 = jobs.size();
  jobs.push_back({"libyuv NV12 BT.601", [&] {
                    libyuv::ARGBToNV12(pixels.data(), stride, nv12->data[0], nv12->linesize[0],
                                       nv12->data[1], nv12->linesize[1], kSize.width, kSize.height);
                  }});
  jobs.push_back({"ours NV12 BT.601", ours(KernelPixFmt::Bgra, YuvMatrix::Bt601, *nv12)});
  jobs.push_back({"ours NV12 BT.709", ours(KernelPixFmt::Bgra, YuvMatrix::Bt709, *nv12)});
  for (int round = 0; round < rounds; ++round) {
    for (Job& job : jobs) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kFramesPerRound; ++i) job.run();
      const std::chrono::duration<double, std::milli> spent =
          std::chrono::steady_clock::now() - start;
      job.ms.push_back(spent.count() / kFramesPerRound);
    }
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const double reference = Median(jobs[i < first_nv12 ? 0 : first_nv12].ms);
    const double ms = Median(job.ms);
    std::printf("%-24s %6.3f ms a frame  %5.2f x\n", job.name.c_str(), ms, ms / reference);
  }
  return 0;
}
