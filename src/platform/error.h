#pragma once

#include <atomic>
#include <new>
#include <source_location>
#include <stdexcept>

#include "tavrel/types.h"

namespace tavrel {

enum class ErrorKind {
  None = 0,
  General = TAVREL_ERROR_GENERAL,
  PictureNotLoaded = TAVREL_ERROR_PICTURE_NOT_LOADED,
  MediaNotOpened = TAVREL_ERROR_MEDIA_NOT_OPENED,
  MediaLibrary = TAVREL_ERROR_MEDIA_LIBRARY,
  VideoEncoder = TAVREL_ERROR_VIDEO_ENCODER,
  AudioEncoder = TAVREL_ERROR_AUDIO_ENCODER,
  VideoDecoder = TAVREL_ERROR_VIDEO_DECODER,
  AudioDecoder = TAVREL_ERROR_AUDIO_DECODER,
  Encoding = TAVREL_ERROR_ENCODING,
  Decoding = TAVREL_ERROR_DECODING,
  Write = TAVREL_ERROR_WRITE,
  OutputSetup = TAVREL_ERROR_OUTPUT_SETUP,
  EndOfFile = TAVREL_ERROR_END_OF_FILE,
  OutOfMemory = TAVREL_ERROR_OUT_OF_MEMORY,
  BadArgument = TAVREL_ERROR_BAD_ARGUMENT,
  Busy = TAVREL_ERROR_BUSY,
  Unsupported = TAVREL_ERROR_UNSUPPORTED,
  PictureConversion = TAVREL_ERROR_PICTURE_CONVERSION,
  AudioFilter = TAVREL_ERROR_AUDIO_FILTER,
  Shader = TAVREL_ERROR_SHADER,
  OpenGl = TAVREL_ERROR_OPENGL,
  SampleConversion = TAVREL_ERROR_SAMPLE_CONVERSION,
};

/// Operations return kOk, 0 for "nothing done", or a negative code made by Fail.
inline constexpr int kOk = 1;

/// The failure code -((tag << 16) | kind). The tag is unique to the calling line, and the kernel
/// log says which line that is.
[[nodiscard]] int Fail(ErrorKind kind,
                       std::source_location where = std::source_location::current()) noexcept;

constexpr ErrorKind KindOf(int result) {
  return result < 0 ? static_cast<ErrorKind>(TAVREL_ERROR_KIND(result)) : ErrorKind::None;
}

/// The last failure of the whole process, for hosts to read. All projects share it, so the library
/// only writes it and never decides anything by it.
extern std::atomic<int> g_nLastErrorCode;

/// Leaves `failure` as the last error, and returns it.
int SetLastError(int failure);

/// A new record, which something else owns, or the failure that prevented it.
template <typename Record>
struct [[nodiscard]] Created {
  Created(Record* made) : record(made) {}
  Created(int failure) : result(SetLastError(failure)) {}
  explicit operator bool() const { return record != nullptr; }

  Record* record = nullptr;
  int result = kOk;
};

/// The first failure of a run that several threads take part in.
class FirstFailure {
 public:
  /// Keeps `result` when it is the first that is negative.
  void Note(int result) {
    int none = kOk;
    if (result < 0) result_.compare_exchange_strong(none, result);
  }

  /// The failure, or kOk while there is none.
  int Result() const { return result_; }
  explicit operator bool() const { return result_ < 0; }

 private:
  std::atomic<int> result_ = kOk;
};

/// Runs `body` where no exception may escape: in an exported call, or as the whole of a thread.
template <typename Body>
auto CatchFailures(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(ErrorKind::OutOfMemory);
  } catch (const std::length_error&) {
    return Fail(ErrorKind::OutOfMemory);
  } catch (...) {
    return Fail(ErrorKind::General);
  }
}

}  // namespace tavrel
