#pragma once

#include <memory>
#include <type_traits>

namespace tavrel {

template <auto Release>
struct ReleaseWith {
  template <typename Object>
  void operator()(Object* object) const {
    // Many of FFmpeg's free functions take the address of the pointer.
    if constexpr (std::is_invocable_v<decltype(Release), Object*>) {
      Release(object);
    } else {
      Release(&object);
    }
  }
};

/// Owns an object of a C library: Owner<AVFrame, av_frame_free>.
template <typename Object, auto Release>
using Owner = std::unique_ptr<Object, ReleaseWith<Release>>;

}  // namespace tavrel
