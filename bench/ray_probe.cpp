/*
 * Runs the effect's SmartRender once with the host's callbacks swapped for recording ones, and
 * returns where each output pixel's ray was sampled. Hooks points in_data at copies of the
 * callback tables kept in a Probe. The effect's iterate call then lands in RecordIterate, which
 * calls the kernel for each pixel, and the kernel's sampler calls land in RecordSample. The two
 * meet through thread-local state, because a sampler call doesn't say which pixel it serves; the
 * global gProbe likewise links the suite callbacks to the running probe. RecordRays turns an error
 * or an unusable record into an exception, but only after the hooks are gone.
 */
#include "ray_probe.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "AE_EffectCBSuites.h"
#include "AE_EffectSuites.h"
#include "rows.h"

namespace bench {
namespace {

// The probe in progress; the wrapped callbacks carry no reference to it.
struct Probe {
  SPBasicSuite* hostBasic = nullptr;
  SPBasicSuite basic{};
  PF_UtilCallbacks utils{};
  PF_Sampling8Suite1 sampling8{};
  PF_Sampling16Suite1 sampling16{};
  PF_SamplingFloatSuite1 samplingFloat{};
  PF_IterateFloatSuite1 iterateFloat{};
  RecordedFrame frame;
  // Tells a render that never called an iterator from one that did, since both can end without an
  // error.
  bool iterated = false;
  bool irregular = false;
};
Probe* gProbe = nullptr;

// The ray of the pixel whose kernel runs on this thread.
thread_local RecordedRay* tRay = nullptr;

// Set when a sample does not lie at start + k step, which a ray of evenly
// stepped samples never does.
thread_local bool tIrregular = false;

// Subtracts as unsigned so that a difference beyond the 32-bit range wraps instead of being signed
// overflow, which is undefined. Advance wraps the same way, so the two stay consistent.
PF_Fixed Difference(PF_Fixed to, PF_Fixed from) {
  return static_cast<PF_Fixed>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

PF_Fixed Advance(PF_Fixed start, PF_Fixed step, int32_t k) {
  return static_cast<PF_Fixed>(static_cast<uint32_t>(start) +
                               static_cast<uint32_t>(step) * static_cast<uint32_t>(k));
}

template <typename Pixel>
PF_Err RecordSample(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB*, Pixel* dst) {
  RecordedRay& ray = *tRay;
  // The first sample sets the start, the second the step, and later ones are only checked against
  // them. With x at 65536 and then 81920 the step is 16384, so the third sample (k = 2) must lie
  // at 98304.
  if (ray.samples == 0) {
    ray.startX = x;
    ray.startY = y;
  } else if (ray.samples == 1) {
    ray.stepX = Difference(x, ray.startX);
    ray.stepY = Difference(y, ray.startY);
  } else if (x != Advance(ray.startX, ray.stepX, ray.samples) ||
             y != Advance(ray.startY, ray.stepY, ray.samples)) {
    tIrregular = true;
  }
  ++ray.samples;
  *dst = Pixel{};
  return PF_Err_NONE;
}

// Runs the module's kernel for every pixel of dst, rows handed out to all
// cores, each pixel's ray recorded on its own.
template <typename Pixel>
PF_Err RecordIterate(PF_InData*, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area,
                     void* refcon, PF_Err (*pix_fn)(void*, A_long, A_long, Pixel*, Pixel*),
                     PF_EffectWorld* dst) {
  // Only an iteration without a source and over the whole output is accepted, which is why the
  // kernel below gets a null input pixel.
  if (src || area || !dst) return PF_Err_BAD_CALLBACK_PARAM;
  RecordedFrame& frame = gProbe->frame;
  frame.width = dst->width;
  frame.height = dst->height;
  // Every ray starts with a count of zero, by which RecordSample recognises a first sample.
  frame.rays.assign(static_cast<std::size_t>(frame.width) * frame.height, RecordedRay{});
  std::atomic<A_long> nextRow{0};
  std::atomic<int64_t> samples{0};
  std::atomic<PF_Err> firstError{PF_Err_NONE};
  std::atomic<bool> irregular{false};
  auto work = [&] {
    tIrregular = false;
    int64_t mine = 0;
    // fetch_add gives each row to exactly one thread, so the rays can be written without a lock.
    for (A_long y; (y = nextRow.fetch_add(1)) < frame.height;) {
      Pixel* out = sim::RowOf<Pixel>(*dst, y);
      RecordedRay* rays = frame.rays.data() + static_cast<std::size_t>(y) * frame.width;
      for (A_long x = 0; x < frame.width; ++x) {
        tRay = &rays[x];
        if (const PF_Err err = pix_fn(refcon, x, y, nullptr, out + x)) {
          // A failed exchange overwrites its expected value, so a fresh one is needed each time.
          // The first error stored stays, and the remaining pixels still run.
          PF_Err none = PF_Err_NONE;
          firstError.compare_exchange_strong(none, err);
        }
        mine += rays[x].samples;
      }
    }
    tRay = nullptr;
    samples.fetch_add(mine);
    if (tIrregular) irregular.store(true);
  };
  {
    // hardware_concurrency may return 0, hence the minimum of one thread. Leaving this block joins
    // the threads, so the totals read below are complete.
    std::vector<std::jthread> threads(std::max(1u, std::thread::hardware_concurrency()));
    for (std::jthread& t : threads) t = std::jthread(work);
  }
  frame.samples = samples.load();
  gProbe->iterated = true;
  gProbe->irregular = irregular.load();
  return firstError.load();
}

// Acquires through the host, so its ledger stays whole, and hands out the
// recording suites in place of the host's.
SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  const SPErr err = gProbe->hostBasic->AcquireSuite(name, version, suite);
  if (err != kSPNoError || !name || !suite || !*suite) return err;
  auto replace = [&](auto& ours, auto member, auto recorder) {
    // Copies the host's whole table before replacing one member, so the suite's other functions
    // remain the host's own.
    ours = *static_cast<const std::remove_reference_t<decltype(ours)>*>(*suite);
    ours.*member = recorder;
    *suite = &ours;
  };
  if (std::strcmp(name, kPFSampling8Suite) == 0) {
    replace(gProbe->sampling8, &PF_Sampling8Suite1::subpixel_sample, RecordSample<PF_Pixel>);
  } else if (std::strcmp(name, kPFSampling16Suite) == 0) {
    replace(gProbe->sampling16, &PF_Sampling16Suite1::subpixel_sample16, RecordSample<PF_Pixel16>);
  } else if (std::strcmp(name, kPFSamplingFloatSuite) == 0) {
    replace(gProbe->samplingFloat, &PF_SamplingFloatSuite1::subpixel_sample_float,
            RecordSample<PF_PixelFloat>);
  } else if (std::strcmp(name, kPFIterateFloatSuite) == 0) {
    replace(gProbe->iterateFloat, &PF_IterateFloatSuite1::iterate, RecordIterate<PF_PixelFloat>);
  }
  return kSPNoError;
}

SPErr ReleaseSuite(const char* name, int32_t version) {
  return gProbe->hostBasic->ReleaseSuite(name, version);
}

// Points in_data at the probe's callbacks for its lifetime.
class Hooks {
 public:
  Hooks(PF_InData* in_data, Probe& probe) : inData_(in_data), utils_(in_data->utils) {
    probe.hostBasic = in_data->pica_basicP;
    probe.basic = *in_data->pica_basicP;
    probe.basic.AcquireSuite = AcquireSuite;
    probe.basic.ReleaseSuite = ReleaseSuite;
    probe.utils = *in_data->utils;
    // The 8-bit and 16-bit iterators are reached through utils, whereas the float one is a suite
    // and is replaced in AcquireSuite.
    probe.utils.iterate = RecordIterate<PF_Pixel>;
    probe.utils.iterate16 = RecordIterate<PF_Pixel16>;
    in_data->utils = &probe.utils;
    in_data->pica_basicP = &probe.basic;
    gProbe = &probe;
  }
  ~Hooks() {
    inData_->utils = utils_;
    // The host's pointer is read from the probe, so the probe must outlive the hooks and gProbe
    // may be cleared only afterwards.
    inData_->pica_basicP = gProbe->hostBasic;
    gProbe = nullptr;
  }
  Hooks(const Hooks&) = delete;
  Hooks& operator=(const Hooks&) = delete;

 private:
  PF_InData* inData_;
  PF_UtilCallbacks* utils_;
};

}  // namespace

RecordedFrame RecordRays(sim::Host& host, sim::Effect& effect, const sim::World& layer,
                         const sim::FrameSettings& settings) {
  Probe probe;
  PF_Err err;
  {
    Hooks hooks(host.InData(), probe);
    err = effect.SmartRender(layer, settings, nullptr);
  }
  if (err != PF_Err_NONE) {
    throw std::runtime_error("the module answered error " + std::to_string(err));
  }
  if (!probe.iterated) throw std::runtime_error("the module iterated nothing");
  if (probe.irregular) {
    throw std::runtime_error("a ray's samples were not evenly stepped; the record would differ");
  }
  // A member of a local isn't moved implicitly; without the move the whole ray vector would be
  // copied.
  return std::move(probe.frame);
}

}  // namespace bench
