#include "decoder_deadline.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace cli {
namespace {

// Wall-clock seconds for each CPU second: a machine loaded by other work
// gives a process a third of a core.
constexpr double kWallPerCpuSecond = 3.0;
// Beyond that, for the moments the command looks late.
constexpr double kGraceSeconds = 2.0;
// The first moments of a request, before the decoder has set its limit for
// it: reading the request, and at its start loading a library, which the
// decoder gives a minute.
constexpr double kSecondsBeforeTheLimit = 60.0;
// A limit the decoder did not set (none at all) is not waited for longer.
constexpr double kLongestWait = 24.0 * 3600.0;
// How often the decoder's limit and state are looked at while it works.
constexpr int kLookEveryMilliseconds = 250;

// The decoder's soft CPU limit, RLIM_INFINITY when it has none or cannot
// be read.
rlim_t CpuLimitOf(pid_t process) {
  rlimit limit{};
  return prlimit(process, RLIMIT_CPU, nullptr, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

double CpuSecondsOf(pid_t process) {
  clockid_t clock{};
  timespec used{};
  if (clock_getcpuclockid(process, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0.0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// Stopped by a signal (SIGSTOP, SIGTSTP): the state after the name in
// /proc/PID/stat. A process being traced (a debugger's) is not.
bool Stopped(pid_t process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/stat");
  std::string stat;
  std::getline(file, stat);
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T';
}

// The wall-clock seconds a CPU limit of `limit` leaves to a process that
// used `used`.
double WallSeconds(rlim_t limit, double used) {
  if (limit == RLIM_INFINITY) return kLongestWait;
  const double left = std::max(static_cast<double>(limit) - used, 0.0);
  return std::min(left * kWallPerCpuSecond + kGraceSeconds, kLongestWait);
}

}  // namespace

DecoderDeadline::DecoderDeadline(pid_t decoder) : decoder_(decoder), limit_(CpuLimitOf(decoder)) {
  // The limit the last request left stands for this one until the decoder
  // sets its own.
  const double left = limit_ == RLIM_INFINITY ? 0.0 : WallSeconds(limit_, CpuSecondsOf(decoder));
  AllowFrom(Clock::now(), std::max(left, kSecondsBeforeTheLimit));
}

int DecoderDeadline::WaitMore() {
  if (!why_.empty()) return -1;
  const Clock::time_point now = Clock::now();
  if (Stopped(decoder_)) {
    why_ = "was stopped by a signal and was ended";
    return -1;
  }
  if (const rlim_t limit = CpuLimitOf(decoder_); limit != limit_) {
    limit_ = limit;
    AllowFrom(now, WallSeconds(limit, CpuSecondsOf(decoder_)));
  }
  if (now >= deadline_) {
    std::ostringstream why;
    why << "did not answer within its time limit (" << std::ceil(allowed_) << " s) and was ended";
    why_ = why.str();
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
  return static_cast<int>(std::min<std::int64_t>(left, kLookEveryMilliseconds));
}

void DecoderDeadline::AllowFrom(Clock::time_point now, double seconds) {
  allowed_ = seconds;
  deadline_ =
      now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace cli
