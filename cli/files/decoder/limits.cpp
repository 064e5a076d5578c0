#include "decoder/limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli::decoder {
namespace {

// What opening a file may take: a header, and the whole image for the
// formats that decode at open (PNM, camera raw, GIF), which a file holds in
// at most a few times its own size unless it is crafted.
constexpr std::uint64_t kOpeningBytes = 256ull << 20;
constexpr double kOpeningBytesPerFileByte = 8.0;
// CPU time for one request, and for each million pixels a read may decode.
constexpr double kRequestSeconds = 10.0;
constexpr double kSecondsPerMegapixel = 1.0;
// A video's demuxer, index and decoder threads (stacks and contexts); the
// CPU time its index takes to read; the frames its decoder holds; the CPU
// time of each million pixels decoded, on all of the decoder's threads.
constexpr std::uint64_t kVideoOpeningBytes = 1ull << 30;
constexpr double kVideoOpeningBytesPerFileByte = 0.125;
constexpr double kSecondsPerVideoGigabyte = 20.0;
constexpr double kVideoFramesHeld = 48.0;
constexpr double kVideoSecondsPerMegapixel = 0.2;
// Loading a library: the decoder's own loading takes no longer.
constexpr double kLoadingSeconds = 60.0;

std::uint64_t AddressSpaceInUse() {
  unsigned long long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Never above the hard limit the command was started with; false when that
// limit cuts it.
bool SetSoft(int resource, double wanted) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return true;
  const double cap = limit.rlim_max == RLIM_INFINITY ? wanted : static_cast<double>(limit.rlim_max);
  // 2^62 bytes or seconds is no limit, and converts exactly.
  limit.rlim_cur = static_cast<rlim_t>(std::clamp(std::min(wanted, cap), 0.0, 0x1p62));
  setrlimit(resource, &limit);
  return wanted <= cap;
}

double CpuSecondsUsed() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Whole seconds: RLIMIT_CPU counts no less.
void LimitCpu(double seconds) { SetSoft(RLIMIT_CPU, std::ceil(CpuSecondsUsed() + seconds)); }

double Pixels(const ImageHeader& header) {
  return static_cast<double>(std::max(header.width, 0)) * std::max(header.height, 0);
}

}  // namespace

Limits::Limits() : baseBytes_(AddressSpaceInUse()) {}

void Limits::ForOpening(std::uint64_t fileBytes) {
  LimitAddressSpace(static_cast<double>(fileBytes) * kOpeningBytesPerFileByte);
  LimitCpu(kRequestSeconds);
}

void Limits::ForReading(const ImageHeader& header, std::uint64_t openBytes) {
  LimitAddressSpace(static_cast<double>(openBytes));
  LimitCpu(kRequestSeconds + Pixels(header) / 1e6 * kSecondsPerMegapixel);
}

void Limits::ForLoading() {
  SetSoft(RLIMIT_AS, 0x1p62);
  LimitCpu(kLoadingSeconds);
}

void Limits::Rebase() { baseBytes_ = AddressSpaceInUse(); }

void Limits::ForOpeningVideo(std::uint64_t fileBytes) {
  LimitAddressSpace(static_cast<double>(kVideoOpeningBytes) +
                    static_cast<double>(fileBytes) * kVideoOpeningBytesPerFileByte);
  LimitCpu(kRequestSeconds + static_cast<double>(fileBytes) / 1e9 * kSecondsPerVideoGigabyte);
}

void Limits::ForReadingVideo(const VideoFormat& format, std::int64_t frames,
                             std::uint64_t openBytes) {
  LimitAddressSpace(static_cast<double>(openBytes));
  const double megapixels = static_cast<double>(format.width) * format.height / 1e6;
  LimitCpu(kRequestSeconds + static_cast<double>(frames) * megapixels * kVideoSecondsPerMegapixel);
}

void Limits::LimitAddressSpace(double openBytes) {
  cut_ = !SetSoft(RLIMIT_AS, static_cast<double>(baseBytes_ + kOpeningBytes) + openBytes);
}

std::uint64_t Limits::ImageBytes(const ImageHeader& header) {
  const double bytes = 2.0 * Pixels(header) * std::max(header.channels, 0) * sizeof(float);
  return static_cast<std::uint64_t>(std::min(bytes, 0x1p62));
}

std::uint64_t Limits::VideoBytes(const VideoFormat& format) {
  const double frame = static_cast<double>(std::max(format.width, 0)) * std::max(format.height, 0) *
                       4 * sizeof(std::uint16_t);
  return static_cast<std::uint64_t>(
      std::min(static_cast<double>(kVideoOpeningBytes) + kVideoFramesHeld * frame, 0x1p62));
}

}  // namespace cli::decoder
