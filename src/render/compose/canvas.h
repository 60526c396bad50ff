#pragma once

#include "render/compose/painter.h"

namespace tavrel {

/// What a draw is known to do, so that clearing and blending can be saved.
struct Coverage {
  bool whole = false;   ///< It writes every pixel.
  bool opaque = false;  ///< Every pixel that it writes has full alpha.
};

/// A frame buffer that pictures are laid over one another in.
class Canvas {
 public:
  enum class Ground { Transparent, Black };

  /// `below` is the canvas that this one is going to be laid over. Blend modes see through to it.
  Canvas(Painter& painter, Size size, Ground ground = Ground::Transparent, Canvas* below = nullptr);

  /// A fresh canvas that can take this one's place.
  Canvas Successor() const { return {*painter_, size(), ground_, below_}; }

  /// Lays the quad, drawn with the current program, over what is there.
  void Draw(Coverage coverage);

  /// Replaces `region`, in fractions, by what the current program makes of texture().
  void Redraw(const Rect& region);

  /// All that has been drawn so far.
  const FboTarget& target();
  const Texture& texture() { return target().texture; }

  Size size() const { return target_->texture.size(); }
  bool opaque() const { return opaque_; }
  Canvas* below() const { return below_; }

 private:
  void Bind() const;
  void Clear() const;

  Painter* painter_;
  PooledFbo target_;
  Ground ground_;
  Canvas* below_;
  bool opaque_;
  bool blank_ = true;  ///< Nothing has been drawn, not even the ground.
};

}  // namespace tavrel
