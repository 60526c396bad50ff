#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tavrel::test {

struct Color {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 255;

  bool operator==(const Color&) const = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kGreen{0, 255, 0};
inline constexpr Color kBlue{0, 0, 255};
inline constexpr Color kYellow{255, 255, 0};

std::ostream& operator<<(std::ostream& out, const Color& color);

/// Whether red, green and blue each differ by at most `tolerance`.
testing::AssertionResult Near(Color actual, Color expected, int tolerance = 16);

/// A part of an image, in fractions.
struct Region {
  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
};

/// Packed B,G,R,A pixels.
struct Image {
  Image() = default;
  Image(int image_width, int image_height, Color fill = kBlack);
  Image(int image_width, int image_height, const uint8_t* pixels);

  Color At(int x, int y) const;
  Color AtFraction(double x, double y) const;
  void Set(int x, int y, Color color);
  void Fill(Region region, Color color);

  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};

/// Red and green above, blue and yellow below: no turn or flip leaves it the same.
Image Quadrants(int width, int height);

/// The quadrants with `number` (below 1024) as black and white blocks across the middle.
Image NumberedImage(int number, int width, int height);

/// The number of an upright numbered image that fills `region`; -1 when there is none.
int ReadNumber(const Image& image, Region region = {});

/// The colours of the four corners of `region` as letters, in reading order: "RGBY" for upright
/// quadrants, K for black, W for white and ? for anything else.
std::string Corners(const Image& image, Region region = {});

/// The smallest region that holds every pixel which is not near `background`; all 0 for none.
Region BoundsOf(const Image& image, Color background = kBlack);

std::ostream& operator<<(std::ostream& out, const Region& region);

/// Whether each edge differs by at most `tolerance`.
testing::AssertionResult Near(Region actual, Region expected, double tolerance = 0.02);

/// Black where two images of one size agree.
Image Difference(Image a, const Image& b);

/// The mean absolute difference of the colour bytes of two images of one size.
double MeanDifference(const Image& a, const Image& b);

/// Through the ffmpeg command, in the format that the extension names. Returns the path.
std::string SaveImage(const Image& image, const std::string& path);

/// The image as a shared fixture file.
std::string ImageFixture(const Image& image, const std::string& extension = ".png");

/// The image as a fixture stored as a camera does, turned or mirrored, with the orientation from 1
/// to 8 that shows it as the image again: in the EXIF of a ".jpg", ".png" or ".webp", or in the
/// directory of a ".tiff". An EXIF is written in the "II" byte order for odd values, "MM" for even
/// ones.
std::string OrientedPicture(const Image& image, int orientation,
                            const std::string& extension = ".jpg");

/// An animated WebP of two frames stored so, whose first frame shows as the image.
std::string OrientedAnimation(const Image& image, int orientation);

}  // namespace tavrel::test
