/*
 * Turns a time on an item's clock into a picture. PictureAt first looks for one decoded ahead and
 * otherwise runs Update, which takes the video, WebP or still path; each leaves its result in
 * current_, from where it goes to the caller and to handed_ for Current. DecodeAhead runs the same
 * Update for a later time and queues the picture in ahead_. mutex_ is held for as long as decoding
 * takes, ahead_mutex_ just for the short exchange of finished pictures.
 */
#include "engine/timeline/decoded_media.h"

#include <algorithm>

#include "media/decode/frame_rule.h"
#include "media/picture/picture_io.h"
#include "media/picture/pixel_ops.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

PictureRef ReadStill(const DecodeRecipe& recipe) {
  // A host callback replaces the built-in loaders: if it yields nothing, they are not tried.
  // Without one the size setting plays no part here, and the result may point to an empty picture,
  // which LoadStill checks for.
  if (recipe.pCBLoadImage) {
    LoadImageRequest request{.size = recipe.settings.size};
    recipe.pCBLoadImage(recipe.path, LoadImageMode::Pixels, request);
    return request.picture;
  }
  Picture picture = pngLoad(recipe.path);
  if (!picture) picture = WebpAnimGetFirstFrame(recipe.path);
  return std::make_shared<const Picture>(std::move(picture));
}

// Logs which step of opening a video has failed, and returns its result.
int Logged(const char* step, int result, const DecodeRecipe& recipe) {
  LogError("%s failed! ret:%d path:%s \n", step, result, recipe.path.c_str());
  return result;
}

// For stills and WebP frames; a video's decoder is told of its turn in OpenVideo.
int AngleToApply(const DecodeRecipe& recipe) {
  return recipe.settings.oriented ? AddAngles(recipe.angleSelf, recipe.settings.angleUser) : 0;
}

// A copy of `source`, turned and flipped as far as that is our business. Null on failure.
std::shared_ptr<Picture> Oriented(const DecodeRecipe& recipe, ConstPixelView source,
                                  bool premultiplied, PicturePool& pool) {
  const int angle = AngleToApply(recipe);
  std::shared_ptr<Picture> copy = pool.Take(KernelPixFmt::Bgra, Turned(source.size, angle));
  if (!copy || StretchRGB32AndRotate(source, angle, recipe.settings.flip, copy->View()) <= 0) {
    return nullptr;
  }
  copy->premultiplied = premultiplied;
  return copy;
}

}  // namespace

int DecodedMedia::PictureAt(int64_t time_us, KeyedPicture& picture) {
  // Tried before mutex_ is taken, so that a picture that is ready need not wait while DecodeAhead
  // decodes the next.
  if (TakeAhead(time_us, picture)) return kOk;
  const std::lock_guard lock(mutex_);
  // It may have been decoding that picture meanwhile.
  if (TakeAhead(time_us, picture)) return kOk;
  asked_time_ = time_us;
  decoded_time_ = time_us;
  const int result = CatchFailures([&] { return Update(time_us); });
  has_picture_ = result > 0;
  const std::lock_guard ahead_lock(ahead_mutex_);
  if (result <= 0) {
    LogError("SlideOpenMedia failed! ret:%d szPath:%s\n", result, recipe_.path.c_str());
    // A step of OpenVideo that fails leaves decoder_ set, and ShowVideoFrame would take it for an
    // open one.
    decoder_.reset();
    webp_.reset();
    current_ = handed_ = {};
    ahead_.clear();
    decoded_time_ = -kMaxTime;
    // A result of 0 becomes an error too, so that a caller testing for less than 0 notices it.
    return result < 0 ? result : Fail(ErrorKind::MediaNotOpened);
  }
  picture = handed_ = current_;
  return kOk;
}

bool DecodedMedia::TakeAhead(int64_t time_us, KeyedPicture& picture) {
  const std::lock_guard lock(ahead_mutex_);
  while (!ahead_.empty() && ahead_.front().time_us < time_us) ahead_.pop_front();
  // With pictures for 40000 and 80000 waiting, a call for 80000 drops the first and hands out the
  // second, which stays for a repeated call. A call for 60000 also drops the first but finds no
  // exact match, so PictureAt decodes.
  if (ahead_.empty() || ahead_.front().time_us != time_us) return false;
  asked_time_ = time_us;
  picture = handed_ = ahead_.front().picture;
  return true;
}

void DecodedMedia::DecodeAhead(int64_t time_us) {
  const std::lock_guard lock(mutex_);
  // Without a decoder there is nothing to continue; opening the file is left to PictureAt.
  if (!IsVideo(recipe_.media_type) || time_us <= decoded_time_ || !decoder_) return;
  decoded_time_ = time_us;
  if (CatchFailures([&] { return Update(time_us); }) <= 0) {
    // PictureAt meets the failure again, and must not take what was left half made for a picture.
    decoded_time_ = -kMaxTime;
    current_ = {};
    return;
  }
  const std::lock_guard ahead_lock(ahead_mutex_);
  ahead_.push_back({time_us, current_});
}

KeyedPicture DecodedMedia::Current() {
  const std::lock_guard lock(ahead_mutex_);
  return handed_;
}

int DecodedMedia::Update(int64_t time_us) {
  if (IsVideo(recipe_.media_type)) return ShowVideoFrame(time_us);
  if (recipe_.media_type == MediaType::AnimatedWebp) return ShowWebpFrame(time_us);
  // A still is loaded once and then serves for every time.
  return current_.picture ? kOk : LoadStill();
}

int DecodedMedia::LoadStill() {
  const Stopwatch stopwatch;
  PictureRef picture = ReadStill(recipe_);
  if (!picture || !*picture) return Fail(ErrorKind::PictureNotLoaded);
  LogDebug("Load szPath:%s elapse:%ld \n", recipe_.path.c_str(), stopwatch.ElapsedMs());

  if (AngleToApply(recipe_) != 0 || recipe_.settings.flip != 0) {
    picture = Oriented(recipe_, picture->View(), picture->premultiplied, pool_);
    if (!picture) return Fail(ErrorKind::OutOfMemory);
  }
  current_ = {std::move(picture), NewPictureKey()};
  return kOk;
}

int DecodedMedia::ShowWebpFrame(int64_t time_us) {
  if (!webp_) webp_ = WebpAnimOpen(recipe_.path);
  if (!webp_) return Fail(ErrorKind::PictureNotLoaded);

  const TimeRange& cut = recipe_.settings.cut;
  const int64_t end = cut.IsOpen() ? apiWebpGetDuration(*webp_) : cut.end;
  // A frame that starts at the cut's end or later belongs to what follows the cut.
  const int64_t last_start = end - kStampRoundingUs;
  // With a cut from 1000000 to 3000000, time 500000 reads the file at 1500000. Time 2500000 would
  // read at 3500000 and is held at last_start instead, so the last frame stays on show.
  const int64_t file_time = std::min(cut.start + time_us, last_start);
  // current_ is tested as well, because a failure clears it but leaves webp_frame_ as it was.
  if (current_.picture && webp_frame_.Holds(file_time)) return kOk;

  const ShownWebpFrame shown =
      ReadWebpFrameAt(*webp_, file_time, recipe_.settings.made_frame_us, last_start);
  const WebpFrame& frame = shown.frame;
  if (!frame.pixels) return Fail(ErrorKind::Decoding);
  const Size size{apiWebpGetWidth(*webp_), apiWebpGetHeight(*webp_)};
  current_ = {Oriented(recipe_, {frame.pixels, size}, false, pool_)};
  webp_frame_ = {shown.shown_from, shown.shown_until};
  return current_.picture ? kOk : Fail(ErrorKind::OutOfMemory);
}

int DecodedMedia::OpenVideo() {
  const DecodeSettings& settings = recipe_.settings;
  decoder_ = MediaDecoderLoad(recipe_.path);
  if (!decoder_) return Logged("MediaDecoderLoad", Fail(ErrorKind::MediaNotOpened), recipe_);
  MediaDecoderCtx& decoder = *decoder_;

  MediaDecoderSetTimeRange(decoder, settings.cut.start, settings.cut.end);
  if (const int result = MediaDecoderOpen(decoder); result <= 0) {
    return Logged("MediaDecoderOpen", result, recipe_);
  }
  decoder.decode_threads = recipe_.decode_threads;
  if (const int result = MediaDecoderOpenCoder(decoder); result <= 0) {
    return Logged("MediaDecoderOpenCoder", result, recipe_);
  }

  decoder.made_frame_us = settings.made_frame_us;
  decoder.no_rotate = !settings.oriented;
  decoder.flip = settings.flip;
  if (settings.angleUser != 0) {
    const int result = MediaDecoderSetRotateAngle(decoder, settings.angleUser);
    if (result <= 0) return result;
  }
  // Asked for after the turn is set, since frame_size_ is the size after it.
  frame_size_ = IsEmpty(settings.size) ? MediaDecoderGetVideoSize(decoder) : settings.size;
  if (IsEmpty(frame_size_)) return Fail(ErrorKind::MediaNotOpened);
  LogDebug("SlideOpenMedia output: %dx%d path:%s\n", frame_size_.width, frame_size_.height,
           recipe_.path.c_str());
  MediaDecoderSetFrameSize(decoder, frame_size_);
  return MediaDecoderInit(decoder);
}

int DecodedMedia::ShowVideoFrame(int64_t time_us) {
  if (!decoder_) {
    if (const int result = OpenVideo(); result <= 0) return result;
  }
  const int found = MediaDecoderDecodeUpTo(*decoder_, time_us);
  if (found <= 0) return found;
  // After a failed DecodeAhead current_ is empty, and the same frame has to be fetched again.
  if (found == kSameFrame && current_.picture) return kOk;

  current_ = {};  // Unless a frame still shows it, its memory serves for the next.
  // NV12 has no alpha channel, so a video with alpha gets BGRA even when the settings do not ask
  // for it.
  const bool bgra = recipe_.settings.bgra || decoder_->alpha;
  const std::shared_ptr<Picture> frame =
      pool_.Take(bgra ? KernelPixFmt::Bgra : KernelPixFmt::Nv12, frame_size_);
  if (!frame) return Fail(ErrorKind::OutOfMemory);
  // Set before it is filled; if filling fails, PictureAt and DecodeAhead clear it again.
  current_ = {frame};
  return bgra ? MediaDecoderGetVideoRGBAFrame(*decoder_, frame->View())
              : MediaDecoderGetVideoFrame2(*decoder_, *frame);
}

}  // namespace tavrel
