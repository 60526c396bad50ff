#pragma once

#include <cmath>
#include <cstring>
#include <source_location>

#include "api/handles.h"
#include "media/picture/picture.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "tavrel/types.h"

// What every exported call does at the edge of the library: check what the host passed, and let no
// exception out.

namespace tavrel {

/// Whether the host passed a text of at most `max_length` bytes. It may be empty.
inline bool IsText(const char* text, size_t max_length) {
  return text && strnlen(text, max_length + 1) <= max_length;
}

inline bool IsPath(const char* path, size_t max_length = TAVREL_MAX_PATH) {
  return IsText(path, max_length) && *path != '\0';
}

/// Whether the host passed a buffer, and a size that a 32-bit picture can have.
inline bool IsPixelBuffer(const void* pixels, Size size) {
  return pixels && PictureBytes(KernelPixFmt::Bgra, size);
}

/// Fractions may lie well outside their picture, but not so far that pixels overflow an int.
inline bool IsSaneRect(const Rect& fractions) {
  const auto sane = [](float value) { return std::abs(value) <= 1000; };
  return sane(fractions.left) && sane(fractions.top) && sane(fractions.right) &&
         sane(fractions.bottom);
}

/// A region of a picture: it has an area, and no side turned over, which would mean nothing there.
inline bool IsRegion(const Rect& fractions) {
  return IsSaneRect(fractions) && fractions.right > fractions.left &&
         fractions.bottom > fractions.top;
}

/// Runs `body` on the record behind a handle; an unknown handle is a bad argument.
template <typename Table, typename Handle, typename Body>
auto WithRecord(Handle* handle, Body&& body,
                std::source_location where = std::source_location::current()) noexcept {
  return CatchFailures([&]() -> decltype(body(*Table::Find(handle))) {
    const auto record = Table::Find(handle);
    if (!record) return Fail(ErrorKind::BadArgument, where);
    return body(*record);
  });
}

/// Runs a call that returns a pointer. An exception gives null and is left as the last error.
template <typename Body>
auto CatchToNull(Body&& body) noexcept {
  decltype(body()) made = nullptr;
  const int result = CatchFailures([&] {
    made = body();
    return kOk;
  });
  if (result < 0) SetLastError(result);
  return made;
}

}  // namespace tavrel
