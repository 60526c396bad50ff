#pragma once

#include <map>
#include <utility>
#include <vector>

#include "engine/slide_ctx.h"

namespace tavrel {

/// Composes the timeline's frames on the processor, for an export without a render callback. Blend
/// trees and the pictures of linked groups are the renderer's, and do not appear.
class CpuCompositor {
 public:
  /// While it lives, the context decodes its pictures as the processor needs them.
  explicit CpuCompositor(SlideCtx& slide) : slide_(slide) { slide_.export_state.on_cpu = true; }
  ~CpuCompositor() { slide_.export_state.on_cpu = false; }

  /// Fills `frame` with B,G,R,A. The caller holds frame_mutex.
  int Compose(int64_t time_us, PixelView frame);

 private:
  struct Shown {
    GroupElement* element;
    SourcePicture source;
  };

  /// The elements in a picture of their own, for a group that is placed as a whole.
  struct Canvas {
    std::shared_ptr<Picture> picture;
    /// The elements that it shows, with their pictures' keys; empty when any of them changes.
    std::vector<std::pair<const GroupElement*, uint64_t>> content;
  };

  int ComposeGroup(SlideGroup& group, int64_t time_us, int64_t group_time, PixelView frame);
  int FindShown(SlideGroup& group, int64_t group_time, std::vector<Shown>& shown);
  int UpdateCanvas(Canvas& canvas, const std::vector<Shown>& shown, int64_t group_time,
                   ConstPixelView frame);
  int PaintElements(const std::vector<Shown>& shown, int64_t group_time, ConstPixelView frame,
                    PixelView target);
  int Paint(FilterCtx& filter, int64_t time_us, const SourcePicture& source, PixelView target);

  SlideCtx& slide_;
  std::map<const SlideGroup*, Canvas> canvases_;
  PicturePool frame_pictures_;
};

}  // namespace tavrel
