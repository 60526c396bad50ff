#include "media/picture/row_shrinker.h"

#include <algorithm>
#include <new>

namespace tavrel {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr uint32_t kOpaque = 255;

}  // namespace

RowShrinker::RowShrinker(Size source, int factor, AlphaOf alpha)
    : source_(source), factor_(factor), alpha_(alpha) {
  frame_ = NewFrame();
  frame_->format = alpha == AlphaOf::None ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA;
  frame_->width = Cells(source.width);
  frame_->height = Cells(source.height);
  if (av_frame_get_buffer(frame_.get(), 0) < 0) throw std::bad_alloc();
  sums_.resize(static_cast<size_t>(frame_->width) * kBytesPerPixel);
}

void RowShrinker::Add(const uint8_t* row) {
  uint64_t* sum = sums_.data();
  for (int x = 0; x < source_.width; sum += kBytesPerPixel) {
    for (const int end = std::min(x + factor_, source_.width); x < end; ++x) {
      const uint8_t* pixel = row + static_cast<ptrdiff_t>(x) * kBytesPerPixel;
      const uint64_t alpha = alpha_ == AlphaOf::None ? kOpaque : pixel[3];
      const uint64_t weight = alpha_ == AlphaOf::Straight ? alpha : 1;
      sum[0] += weight * pixel[0];
      sum[1] += weight * pixel[1];
      sum[2] += weight * pixel[2];
      sum[3] += alpha;
    }
  }
  ++rows_;
  if (rows_ % factor_ == 0 || rows_ == source_.height) WriteBlocks();
}

FramePtr RowShrinker::Finish() { return rows_ == source_.height ? std::move(frame_) : nullptr; }

void RowShrinker::WriteBlocks() {
  const int rows = (rows_ - 1) % factor_ + 1;
  uint8_t* out =
      frame_->data[0] + static_cast<ptrdiff_t>((rows_ - 1) / factor_) * frame_->linesize[0];
  for (int cell = 0; cell < frame_->width; ++cell, out += kBytesPerPixel) {
    uint64_t* sum = &sums_[static_cast<size_t>(cell) * kBytesPerPixel];
    const uint64_t count = static_cast<uint64_t>(rows) *
                           (std::min(source_.width, (cell + 1) * factor_) - cell * factor_);
    const uint64_t alpha = sum[3];
    for (int channel = 0; channel < 3; ++channel) {
      uint64_t mean = 0;
      if (alpha_ == AlphaOf::None) mean = (sum[channel] + count / 2) / count;
      if (alpha_ == AlphaOf::Straight && alpha > 0) mean = (sum[channel] + alpha / 2) / alpha;
      if (alpha_ == AlphaOf::Premultiplied && alpha > 0) {
        mean = std::min<uint64_t>((sum[channel] * kOpaque + alpha / 2) / alpha, kOpaque);
      }
      out[channel] = static_cast<uint8_t>(mean);
    }
    out[3] = static_cast<uint8_t>((alpha + count / 2) / count);
    std::fill_n(sum, kBytesPerPixel, 0);
  }
}

}  // namespace tavrel
