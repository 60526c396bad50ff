#pragma once

#include <cstdarg>

namespace tavrel {

/// Whether "set.ini" switches the log on. It is read once per process.
bool KernelLogEnabled() noexcept;

/// Appends one line to the kernel log. Its lock is the innermost of the library.
void WriteKernelLog(const char* text) noexcept;

/// Feeds FFmpeg's messages of every level into the kernel log.
void KernelLogAvCallback(void* context, int level, const char* format, va_list arguments);

/// Installs KernelLogAvCallback for the whole process, the first time that it is called. It comes
/// before any use of FFmpeg, which would otherwise print its remarks on the host's terminal.
void CaptureFfmpegLog() noexcept;

/// Formats a line straight into the kernel log.
[[gnu::format(printf, 1, 2)]] void LogKernel(const char* format, ...) noexcept;

/// These go through FFmpeg's log, and so into the kernel log unless the host has redirected that.
[[gnu::format(printf, 1, 2)]] void LogDebug(const char* format, ...) noexcept;
[[gnu::format(printf, 1, 2)]] void LogWarning(const char* format, ...) noexcept;
[[gnu::format(printf, 1, 2)]] void LogError(const char* format, ...) noexcept;

}  // namespace tavrel
