// FFmpeg's messages: kept from stderr, which is the command's, with the last
// error kept for the command to tell.
#pragma once

#include <string>

namespace cli {

// Routes FFmpeg's log here; called before the libraries do any work.
void CatchFFmpegLog();
// The last error FFmpeg logged since the previous call, on one line; empty
// for none.
std::string TakeFFmpegError();
// An AVERROR code in FFmpeg's words, with the last error it logged.
std::string FFmpegReason(int code);

}  // namespace cli
