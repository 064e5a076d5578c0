/*
 * Turns rows of four-channel samples into predicted, zlib-compressed strips, on the caller's
 * thread or on workers. Add appends each strip to strips_, which owns it and keeps the order, and
 * leaves a pointer in undone_ when there is a worker to take it. Work compresses outside the lock
 * and marks the strip done. Next hands out only the front of strips_, so a strip finished early
 * waits for those before it. One mutex guards both queues, idle_ and stop_.
 */
#include "formats/tiff_strip_deflater.h"

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>

namespace cli {
namespace {

constexpr std::size_t kSamplesPerPixel = 4;

// Each sample less the same channel's sample of the pixel before.
void Predict8(const unsigned char* row, std::size_t samples, unsigned char* out) {
  // Differences wrap modulo 256, which loses nothing: 10 after 250 is stored as 16, and 250 + 16
  // wraps back to 10. The row's first pixel is stored whole.
  for (std::size_t i = 0; i < samples; ++i) {
    out[i] = static_cast<unsigned char>(row[i] -
                                        (i >= kSamplesPerPixel ? row[i - kSamplesPerPixel] : 0));
  }
}

void Predict16(const unsigned char* row, std::size_t samples, unsigned char* out) {
  std::uint16_t before[kSamplesPerPixel] = {};
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * i, 2);
    const auto d = static_cast<std::uint16_t>(v - before[i % kSamplesPerPixel]);
    before[i % kSamplesPerPixel] = v;
    // Low byte first whatever the host's byte order: 0x0300 after 0x0001 differs by 0x02ff and is
    // stored as ff 02.
    out[2 * i] = static_cast<unsigned char>(d & 0xff);
    out[2 * i + 1] = static_cast<unsigned char>(d >> 8);
  }
}

// The floats' bytes regrouped in planes, most significant first, then each
// byte less the byte a pixel before.
void PredictFloat(const unsigned char* row, std::size_t samples, unsigned char* planes,
                  unsigned char* out) {
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, row + 4 * i, 4);
    for (std::size_t plane = 0; plane < 4; ++plane) {
      // Shifting the value instead of indexing its memory makes the planes the same on any host:
      // 1.0f is 0x3f800000 and puts 3f, 80, 00, 00 in planes 0 to 3.
      planes[plane * samples + i] = static_cast<unsigned char>(bits >> (24 - 8 * plane));
    }
  }
  // The four planes are differenced as one run, so the first pixel of a later plane is taken less
  // the last pixel of the plane before it.
  Predict8(planes, 4 * samples, out);
}

}  // namespace

std::vector<unsigned char> DeflateStrip(const std::vector<unsigned char>& samples, int width,
                                        SampleType type, int level) {
  const std::size_t rowSamples = static_cast<std::size_t>(width) * kSamplesPerPixel;
  const std::size_t rowBytes = rowSamples * SampleBytes(type);
  std::vector<unsigned char> predicted(samples.size());
  std::vector<unsigned char> planes(type == SampleType::kFloat ? rowBytes : 0);
  // Prediction starts afresh on each row, as no row refers to the one above.
  for (std::size_t at = 0; at + rowBytes <= samples.size(); at += rowBytes) {
    switch (type) {
      case SampleType::k8:
        Predict8(samples.data() + at, rowSamples, predicted.data() + at);
        break;
      case SampleType::k16:
        Predict16(samples.data() + at, rowSamples, predicted.data() + at);
        break;
      case SampleType::kFloat:
        PredictFloat(samples.data() + at, rowSamples, planes.data(), predicted.data() + at);
        break;
    }
  }
  // The worst-case size, so that even incompressible data fits. compress2 then sets size to the
  // bytes really written, and the resize below trims to it.
  uLongf size = compressBound(static_cast<uLong>(predicted.size()));
  std::vector<unsigned char> deflated(size);
  if (compress2(deflated.data(), &size, predicted.data(), static_cast<uLong>(predicted.size()),
                level) != Z_OK) {
    return {};
  }
  deflated.resize(size);
  return deflated;
}

StripDeflater::StripDeflater(int width, SampleType type, int level, int threads)
    : width_(width), type_(type), level_(level), mostThreads_(threads > 0 ? threads : 0) {}

StripDeflater::~StripDeflater() {
  {
    // Set under the mutex, or a worker that has just tested its condition could miss the
    // notification and sleep for good. Strips no worker has taken are dropped; one being
    // compressed is finished before join returns.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  waiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void StripDeflater::Add(std::vector<unsigned char> samples) {
  std::unique_lock lock(mutex_);
  // This reference and the pointer in undone_ stay valid without the lock: a deque leaves its
  // other elements in place when the ends are pushed or popped, and Next pops a strip only once it
  // is done.
  Strip& strip = strips_.emplace_back();
  strip.samples = std::move(samples);
  if (idle_ == 0 && threads_.size() < mostThreads_) {
    try {
      threads_.emplace_back(&StripDeflater::Work, this);
    } catch (const std::system_error&) {
      // The threads already made go on with the strips.
    }
  }
  if (threads_.empty()) {
    lock.unlock();
    std::vector<unsigned char> deflated = DeflateStrip(strip.samples, width_, type_, level_);
    lock.lock();
    strip.deflated = std::move(deflated);
    strip.samples = {};
    strip.done = true;
    return;
  }
  undone_.push_back(&strip);
  lock.unlock();
  waiting_.notify_one();
}

std::optional<std::vector<unsigned char>> StripDeflater::Next(bool wait) {
  std::unique_lock lock(mutex_);
  if (strips_.empty()) return std::nullopt;
  if (!strips_.front().done) {
    // Bounds the queue for a caller that adds and then polls: with 4 threads, 8 queued strips may
    // return nullopt, while a ninth makes the call wait for the front.
    if (!wait && strips_.size() <= 2 * threads_.size()) return std::nullopt;
    done_.wait(lock, [&] { return strips_.front().done; });
  }
  std::vector<unsigned char> deflated = std::move(strips_.front().deflated);
  strips_.pop_front();
  return deflated;
}

std::size_t StripDeflater::Queued() const {
  std::lock_guard lock(mutex_);
  return strips_.size();
}

void StripDeflater::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    waiting_.wait(lock, [&] { return stop_ || !undone_.empty(); });
    --idle_;
    if (stop_) return;
    Strip& strip = *undone_.front();
    undone_.pop_front();
    lock.unlock();
    std::vector<unsigned char> deflated;
    try {
      deflated = DeflateStrip(strip.samples, width_, type_, level_);
    } catch (const std::bad_alloc&) {
      // Reported as a strip zlib could not deflate.
    }
    lock.lock();
    strip.deflated = std::move(deflated);
    strip.samples = {};
    strip.done = true;
    done_.notify_all();
  }
}

}  // namespace cli
