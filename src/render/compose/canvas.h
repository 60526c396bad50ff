#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "render/compose/painter.h"

namespace tavrel {

/// What a draw is known to do, so that clearing and blending can be saved.
struct Coverage {
  bool whole = false;   ///< It writes every pixel.
  bool opaque = false;  ///< Every pixel that it writes has full alpha.
  /// The program has laid each pixel over the black ground.
  bool over_black_ground = false;
  /// The only pixels that it may change, counted from the top; it does not write every pixel then.
  std::optional<PixelArea> within;
};

/// A frame buffer that pictures are laid over one another in.
class Canvas {
 public:
  enum class Ground { Transparent, Black };

  /// `below` is the canvas that this one is going to be laid over. Blend modes see through to it.
  Canvas(Painter& painter, Size size, Ground ground = Ground::Transparent, Canvas* below = nullptr);

  /// A fresh canvas that can take this one's place.
  Canvas Successor() const { return {*painter_, size(), ground_, below_}; }

  /// Whether a draw of `coverage` would be blended over the black ground alone, which its program
  /// can do itself and save the clear. Over a kept canvas, a copy of it and a blend cost less on a
  /// software renderer than a program that samples it.
  bool OverBlackGroundAlone(Coverage coverage) const;

  /// Lays the quad, drawn with the current program, over what is there.
  void Draw(Coverage coverage);

  /// Replaces all that is drawn so far by an opaque colour, B,G,R,A.
  void Fill(std::array<uint8_t, 4> colour);

  /// Replaces `region`, in fractions, by what the current program makes of texture().
  void Redraw(const Rect& region);

  /// Shows the pixels of a kept canvas of this one's size in place of all that is drawn so far,
  /// without drawing. Only what is drawn over them afterwards costs a copy of them.
  void Show(std::shared_ptr<const KeptCanvas> kept);

  /// All that has been drawn so far.
  const FboTarget& target();
  const Texture& texture() { return target().texture; }

  Size size() const { return target_->texture.size(); }
  Ground ground() const { return ground_; }
  bool opaque() const { return opaque_; }
  bool blank() const { return blank_; }
  Canvas* below() const { return below_; }
  /// The kept canvas that is shown, while nothing has been drawn over it; else null.
  const KeptCanvas* kept() const { return kept_.get(); }

 private:
  void Bind() const;
  void Clear() const;
  /// Turns a kept canvas that is shown into pixels of its own, to be drawn over.
  void TakeOverKept();

  Painter* painter_;
  PooledFbo target_;
  std::shared_ptr<const KeptCanvas> kept_;
  Ground ground_;
  Canvas* below_;
  bool opaque_;
  bool blank_ = true;  ///< Nothing has been drawn, not even the ground.
};

}  // namespace tavrel
