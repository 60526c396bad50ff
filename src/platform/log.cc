#include "platform/log.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/ffmpeg.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr size_t kMaxLineLength = 1023;

std::mutex g_mutexKernelLog;

// The log file's path, or null with the log off. Never freed: threads may log while the host exits.
const std::string* LogFile() noexcept {
  static const std::string* const path = []() -> const std::string* {
    try {
      const auto setting = ReadIniValue(FindDataFile("set.ini"), "Install", "KernelLog");
      if (!setting || std::strtol(setting->c_str(), nullptr, 10) == 0) return nullptr;
      return new std::string(JoinPath(DesktopFolder(), "Ombrix.Kernel.log"));
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return path;
}

// Numbers in the log read the same whatever locale the host has set.
locale_t NeutralLocale() noexcept {
  static const locale_t neutral = newlocale(LC_ALL_MASK, "C", nullptr);
  return neutral;
}

[[gnu::format(printf, 1, 0)]] void WriteFormatted(const char* format, va_list arguments) {
  if (!KernelLogEnabled()) return;
  std::array<char, kMaxLineLength + 1> line{};
  const locale_t host_locale = uselocale(NeutralLocale());
  std::vsnprintf(line.data(), line.size(), format, arguments);
  uselocale(host_locale);
  WriteKernelLog(line.data());
}

[[gnu::format(printf, 2, 0)]] void WriteThroughFfmpeg(int level, const char* format,
                                                      va_list arguments) {
  CaptureFfmpegLog();
  av_vlog(nullptr, level, format, arguments);
}

}  // namespace

bool KernelLogEnabled() noexcept { return LogFile() != nullptr; }

void WriteKernelLog(const char* text) noexcept {
  if (!text || !KernelLogEnabled()) return;
  // The H.264 decoder says these for every packet.
  if (std::strstr(text, "NAL") || std::strstr(text, "decode size")) return;

  // Opened for each line, so that the file can be read or deleted while the host runs.
  const std::lock_guard lock(g_mutexKernelLog);
  if (std::FILE* file = std::fopen(LogFile()->c_str(), "abe")) {
    std::fprintf(file, "%s\r\n", text);
    std::fclose(file);
  }
}

[[gnu::format(printf, 3, 0)]] void KernelLogAvCallback(void* /*context*/, int /*level*/,
                                                       const char* format, va_list arguments) {
  WriteFormatted(format, arguments);
}

void CaptureFfmpegLog() noexcept {
  [[maybe_unused]] static const bool captured = [] {
    av_log_set_callback(KernelLogAvCallback);
    return true;
  }();
}

void LogKernel(const char* format, ...) noexcept {
  va_list arguments;
  va_start(arguments, format);
  WriteFormatted(format, arguments);
  va_end(arguments);
}

void LogDebug(const char* format, ...) noexcept {
  va_list arguments;
  va_start(arguments, format);
  WriteThroughFfmpeg(AV_LOG_DEBUG, format, arguments);
  va_end(arguments);
}

void LogWarning(const char* format, ...) noexcept {
  va_list arguments;
  va_start(arguments, format);
  WriteThroughFfmpeg(AV_LOG_WARNING, format, arguments);
  va_end(arguments);
}

void LogError(const char* format, ...) noexcept {
  va_list arguments;
  va_start(arguments, format);
  WriteThroughFfmpeg(AV_LOG_ERROR, format, arguments);
  va_end(arguments);
}

}  // namespace tavrel
