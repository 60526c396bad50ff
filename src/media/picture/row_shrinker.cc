/*
 * Averages blocks of pixels into an FFmpeg frame without holding the source. Add puts pixels into
 * the sums of their blocks and counts them by row of blocks; the call that completes a count runs
 * WriteBlocks, which divides the sums into the frame's pixels and clears them. Finish gives the
 * frame out once all rows of blocks are written. Completion goes by counts alone, so a pixel sent
 * twice would stand in for one that never came.
 */
#include "media/picture/row_shrinker.h"

#include <algorithm>
#include <new>

namespace tavrel {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr uint32_t kOpaque = 255;

// 256 x 256 pixels of 255 x 255 each stay below 2^32.
static_assert(uint64_t{RowShrinker::kMostFactor} * RowShrinker::kMostFactor * kOpaque * kOpaque <=
              UINT32_MAX);

}  // namespace

RowShrinker::RowShrinker(Size source, int factor, AlphaOf alpha, RowOrder order)
    : source_(source), factor_(std::clamp(factor, 1, kMostFactor)), alpha_(alpha) {
  frame_ = NewFrame();
  frame_->format = alpha == AlphaOf::None ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA;
  frame_->width = Cells(source.width);
  frame_->height = Cells(source.height);
  if (av_frame_get_buffer(frame_.get(), 0) < 0) throw std::bad_alloc();
  kept_rows_ = order == RowOrder::Sequential ? 1 : frame_->height;
  sums_.resize(static_cast<size_t>(kept_rows_) * frame_->width * kBytesPerPixel);
  arrived_.resize(static_cast<size_t>(frame_->height));
}

void RowShrinker::Add(int y, const uint8_t* pixels, int first, int step) {
  if (y < 0 || y >= source_.height || step < 1) return;
  const int block_row = y / factor_;
  uint32_t* const sums = SumsOf(block_row);
  int64_t count = 0;
  // `pixels` is packed and moves on by one pixel while x moves by `step`. With factor 4 and step
  // 8, x goes from 0 to 8, and cell 1 is passed over.
  for (int x = std::max(first, 0); x < source_.width;) {
    const int cell = x / factor_;
    uint32_t* const sum = sums + static_cast<ptrdiff_t>(cell) * kBytesPerPixel;
    for (const int end = std::min((cell + 1) * factor_, source_.width); x < end;
         x += step, pixels += kBytesPerPixel, ++count) {
      const uint32_t alpha = alpha_ == AlphaOf::None ? kOpaque : pixels[3];
      const uint32_t weight = alpha_ == AlphaOf::Straight ? alpha : 1;
      sum[0] += weight * pixels[0];
      sum[1] += weight * pixels[1];
      sum[2] += weight * pixels[2];
      sum[3] += alpha;
    }
  }
  int64_t& arrived = arrived_[static_cast<size_t>(block_row)];
  arrived += count;
  if (arrived == int64_t{RowsOf(block_row)} * source_.width) WriteBlocks(block_row);
}

FramePtr RowShrinker::Finish() { return written_ == frame_->height ? std::move(frame_) : nullptr; }

int RowShrinker::RowsOf(int block_row) const {
  return std::min(factor_, source_.height - block_row * factor_);
}

uint32_t* RowShrinker::SumsOf(int block_row) {
  // Sequential order keeps one row of sums, so the slot is 0 for each row of blocks; this works
  // because WriteBlocks clears the sums before the next one begins.
  const auto slot = static_cast<size_t>(block_row % kept_rows_);
  return &sums_[slot * static_cast<size_t>(frame_->width) * kBytesPerPixel];
}

void RowShrinker::WriteBlocks(int block_row) {
  const int rows = RowsOf(block_row);
  uint8_t* out = frame_->data[0] + static_cast<ptrdiff_t>(block_row) * frame_->linesize[0];
  uint32_t* sum = SumsOf(block_row);
  for (int cell = 0; cell < frame_->width; ++cell, out += kBytesPerPixel, sum += kBytesPerPixel) {
    const uint64_t count = static_cast<uint64_t>(rows) *
                           (std::min(source_.width, (cell + 1) * factor_) - cell * factor_);
    const uint64_t alpha = sum[3];
    for (int channel = 0; channel < 3; ++channel) {
      const uint64_t total = sum[channel];
      uint64_t mean = 0;
      if (alpha_ == AlphaOf::None) mean = (total + count / 2) / count;
      // Of two pixels, one 200 at alpha 255 and one fully transparent, total is 51000 and the mean
      // 200, undarkened; the alpha written below is (255 + 1) / 2 = 128. Where alpha sums to 0 the
      // colour stays 0, which avoids dividing by zero.
      if (alpha_ == AlphaOf::Straight && alpha > 0) mean = (total + alpha / 2) / alpha;
      if (alpha_ == AlphaOf::Premultiplied && alpha > 0) {
        mean = std::min<uint64_t>((total * kOpaque + alpha / 2) / alpha, kOpaque);
      }
      out[channel] = static_cast<uint8_t>(mean);
    }
    out[3] = static_cast<uint8_t>((alpha + count / 2) / count);
    std::fill_n(sum, kBytesPerPixel, 0);
  }
  ++written_;
}

}  // namespace tavrel
