#include "api/project_support.h"

#include <stdexcept>

namespace tavrel::test {
namespace {

void Require(int result, const std::string& step) {
  if (result == 1) return;
  const int kind = result < 0 ? TAVREL_ERROR_KIND(result) : LastErrorKind();
  throw std::runtime_error(step + " fails with kind " + std::to_string(kind));
}

std::string TextFixture(const std::string& text, const std::string& extension) {
  return Fixture(text, extension, [&](const std::string& path) { WriteFile(path, text); });
}

}  // namespace

void Ok(int result, std::source_location where) {
  if (result == 1) return;
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "the result is " << result << ", of kind " << TAVREL_ERROR_KIND(result);
}

int LastErrorKind() {
  int32_t low = 0;
  qvVEGetLastErrorCode(&low, nullptr);
  return low == 0 ? 0 : 65536 - low;
}

Project::Project(int width, int height) : handle_(qvVEVirtualVideoCreate()) {
  Resize(width, height);
  Require(qvVESetFPS(handle_, kFps), "setting the frame rate");
}

Project::~Project() { qvVEVirtualVideoDestory(handle_); }

void Project::Resize(int width, int height) {
  Require(qvVESetFrameSize(handle_, width, height), "setting the frame size");
  width_ = width;
  height_ = height;
}

Shot Project::Add(TavrelScene* scene, const std::string& path) {
  TavrelClip* clip = qvVESceneAddMedia(scene, path.c_str());
  Require(clip != nullptr, "adding " + path);
  Require(qvVEAddScene(handle_, scene), "adding a scene");
  return {scene, clip};
}

Shot Project::AddScene(const std::string& path, int64_t start, int64_t end) {
  return Add(qvVECreateScene(start, end), path);
}

Shot Project::AddPip(const std::string& path, Region place, int64_t start, int64_t end) {
  const Shot shot = Add(qvVECreatePIPScene(start, end), path);
  Require(qvVESetMediaDisplayMode(shot.clip, TAVREL_DISPLAY_STRETCH), "stretching a clip");
  Require(SetShowRect(shot.clip, place), "placing a clip");
  return shot;
}

TavrelClip* Project::AddCaption(const std::string& path, Region place, int64_t start, int64_t end) {
  TavrelClip* caption = qvVECreateCaption(handle_, path.c_str(), start, end, 0, 0, 1, 1);
  Require(caption != nullptr, "making a caption of " + path);
  Require(SetShowRect(caption, place), "placing a caption");
  Require(qvVEAddCaption(handle_, nullptr, caption), "adding a caption");
  return caption;
}

Image Project::Snapshot(int64_t time) {
  Image image(width_, height_);
  Require(qvVEGetSnapShot(handle_, time, width_, height_, image.bgra.data()), "a snapshot");
  return image;
}

std::vector<int> Project::NumbersAt(std::initializer_list<int> frames, Region region) {
  std::vector<int> numbers;
  for (const int frame : frames) numbers.push_back(ReadNumber(Snapshot(frame * kFrame), region));
  return numbers;
}

std::string Project::SetOutput(const std::string& extension) {
  std::string path = folder_ / ("output" + std::to_string(++outputs_) + extension);
  Require(qvVESetOutPath(handle_, path.c_str()), "setting the output");
  return path;
}

std::string Project::Export(const std::string& extension) {
  std::string path = SetOutput(extension);
  Require(qvVEEditMedia(handle_), "the export");
  return path;
}

int SetShowRect(TavrelClip* clip, Region place) {
  return qvVESetMediaShowRect(clip, static_cast<float>(place.left), static_cast<float>(place.top),
                              static_cast<float>(place.right), static_cast<float>(place.bottom));
}

std::string PlainPicture(Color color) { return ImageFixture(Image(kWidth, kHeight, color)); }

std::string QuadrantsPicture(int width, int height) {
  return ImageFixture(Quadrants(width, height));
}

std::string StillVideo(const Image& image) {
  return FfmpegFixture(".mp4", "-loop 1 -t 2 -i " + Quote(ImageFixture(image)) +
                                   " -c:v libx264 -preset veryfast -crf 10 -pix_fmt yuv420p");
}

Image Ramp() {
  Image image(kWidth, kHeight);
  for (int x = 0; x < kWidth; ++x) {
    const int level = x * 255 / (kWidth - 1);
    image.Fill({1.0 * x / kWidth, 0, (x + 1.0) / kWidth, 1}, {level, level, level});
  }
  return image;
}

Image Chequers() {
  Image image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) image.Set(x, y, (x / 2 + y / 2) % 2 ? kWhite : kBlack);
  }
  return image;
}

std::string ShaderDefinition(const std::string& body) {
  const std::string shader = TextFixture(
      "varying vec2 textureCoordinate;\n"
      "uniform sampler2D inputImageTexture, from, to;\n"
      "uniform float progress;\n"
      "void main() {\n  vec2 uv = textureCoordinate;\n" +
          body + "\n}\n",
      ".frag");
  return TextFixture(R"({"fragShader": ")" + shader.substr(shader.rfind('/') + 1) + "\"}", ".json");
}

}  // namespace tavrel::test
