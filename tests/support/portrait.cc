/*
 * Has ffmpeg scale the portrait and convert it to raw pixels, which become an Image.
 */
#include "support/portrait.h"

#include "support/files.h"

namespace tavrel::test {

std::string PortraitPath() { return TAVREL_PORTRAIT; }

Image Portrait(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Raw bgra has no header or row padding, as Image expects.
  const std::string pixels = ReadFile(FfmpegFixture(
      ".raw", "-i " + Quote(PortraitPath()) + " -s " + size + " -pix_fmt bgra -f rawvideo"));
  return {width, height, reinterpret_cast<const uint8_t*>(pixels.data())};
}

}  // namespace tavrel::test
