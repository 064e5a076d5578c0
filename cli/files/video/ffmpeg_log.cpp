/*
 * Replaces FFmpeg's log output with a callback that keeps the newest error line in one string.
 * Taking that line also empties it, so an old error is not attached to a later failure. A mutex
 * guards the string because FFmpeg may log from its worker threads.
 */
#include "video/ffmpeg_log.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace cli {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& LastError() {
  static std::string last;
  return last;
}

void KeepErrors(void* avClass, int level, const char* format, va_list args) {
  // FFmpeg's levels fall as severity rises, so fatal messages pass and warnings stop here.
  if (level > AV_LOG_ERROR) return;
  int prefixed = 0;  // no "[libx264 @ 0x...]": the message names the encoder
  char line[512];
  // Longer messages are cut to 511 characters.
  av_log_format_line2(avClass, level, format, args, line, sizeof line, &prefixed);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::lock_guard lock(LogMutex());
  LastError() = text;
}

}  // namespace

void CatchFFmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&KeepErrors); });
}

std::string TakeFFmpegError() {
  const std::lock_guard lock(LogMutex());
  std::string last;
  last.swap(LastError());
  return last;
}

std::string FFmpegReason(int code) {
  char words[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, words, sizeof words);
  const std::string logged = TakeFFmpegError();
  return logged.empty() ? std::string(words) : std::string(words) + " (" + logged + ")";
}

}  // namespace cli
