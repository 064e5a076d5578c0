/*
 * Runs a pixel function over an area of a world, on the calling thread or on the host's pool.
 * Iterate checks the arguments, clips the area and sets up one RowJob, from which the threads draw
 * chunks of rows through an atomic counter. The first error, an interrupt or an exception raises a
 * shared stop flag. Progress is computed from the count of finished rows, and the pool is kept in
 * the host's state for later iterations, used under poolMutex.
 */
#include "iterators.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <type_traits>

#include "host_state.h"
#include "rects.h"
#include "rows.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// Enough work per chunk to outweigh handing it out, few enough rows that the
// costly rows near the Center spread over all threads.
constexpr A_long kMinPixelsPerChunk = 256;
// Serves both as the shortest gap between unforced reports and as the interval given to RunOnAll.
constexpr std::chrono::milliseconds kProgressInterval{30};
// Counters written by different threads live on cache lines of their own, so
// that taking a chunk does not slow down the threads reading the stop flag.
constexpr std::size_t kCacheLine = 64;

// The input pixel is null when the iteration has no source world.
template <typename Pixel>
using PixelFunc = PF_Err (*)(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out);

// Maps completed rows onto progress_base..progress_final and reports a change
// no more often than kProgressInterval, except the last.
class ProgressReporter {
 public:
  ProgressReporter(const std::function<void(A_long, A_long)>& callback, A_long base, A_long final,
                   A_long rows)
      : callback_(callback), base_(base), final_(final), rows_(rows), last_(base) {}

  void Tick(A_long rowsDone, bool force) {
    if (!callback_) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - lastTime_ < kProgressInterval) return;
    lastTime_ = now;
    // Widened to 64 bits because span times rows can exceed an A_long. With base 0, final 100 and
    // 25 of 50 rows done, the result is 100 * 25 / 50 = 50.
    const std::int64_t span = static_cast<std::int64_t>(final_) - base_;
    const auto done = static_cast<A_long>(base_ + span * rowsDone / rows_);
    // An unchanged value is dropped, except that a forced call still reports when nothing was
    // reported before, as when base equals final.
    if (done == last_ && !(force && !reported_)) return;
    last_ = done;
    reported_ = true;
    callback_(done, final_);
  }

 private:
  const std::function<void(A_long, A_long)>& callback_;
  A_long base_, final_, rows_, last_;
  bool reported_ = false;
  Clock::time_point lastTime_ = Clock::now();
};

// The work of one iteration, shared by its threads. The area must not be empty, since its width is
// a divisor: 100 pixels across give 256 / 100 = 2 rows per chunk, and more than 256 give 1.
template <typename Pixel>
class RowJob {
 public:
  RowJob(const PF_LRect& area, PF_EffectWorld* src, PF_EffectWorld* dst, void* refcon,
         PixelFunc<Pixel> fn, const std::atomic<bool>& interrupted)
      : interrupted_(interrupted),
        area_(area),
        src_(src),
        dst_(dst),
        refcon_(refcon),
        fn_(fn),
        chunkRows_(std::max<A_long>(1, kMinPixelsPerChunk / (area.right - area.left))) {}

  A_long Rows() const { return area_.bottom - area_.top; }
  A_long RowsDone() const { return rowsDone_.load(std::memory_order_relaxed); }
  PF_Err Result() const { return firstError_.load(); }

  // Takes chunks until none is left or the job stopped; `between` runs after
  // each chunk. An exception from the pixel function passes through.
  template <typename Between>
  void RunChunks(Between between) {
    for (;;) {
      if (stop_.load(std::memory_order_relaxed)) return;
      // Checked before asking for rows, so an interrupt that arrives after the last chunk was
      // taken still makes the result PF_Interrupt_CANCEL.
      if (interrupted_.load(std::memory_order_relaxed)) return Stop(PF_Interrupt_CANCEL);
      // Each chunk goes to exactly one thread. The counter runs past the end as threads find
      // nothing left, which is why first is compared with Rows().
      const std::int64_t first = nextRow_.fetch_add(chunkRows_);
      if (first >= Rows()) return;
      // For rows 10 to 15 in chunks of 2, first takes 0, 2 and 4, giving 10-12, 12-14 and a last
      // chunk cut to 14-15.
      const auto top = static_cast<A_long>(area_.top + first);
      const auto bottom =
          static_cast<A_long>(std::min<std::int64_t>(area_.top + first + chunkRows_, area_.bottom));
      RunRows(top, bottom);
      between();
    }
  }

  // For a pool thread: an exception stops the job and is kept for the caller.
  void RunChunksKeepingException() noexcept {
    try {
      RunChunks([] {});
    } catch (...) {
      std::lock_guard lock(exceptionMutex_);
      // Only the first exception is kept; the stop flag makes the other threads leave at their
      // next pixel or chunk.
      if (!exception_) exception_ = std::current_exception();
      stop_.store(true);
    }
  }

  void RethrowException() {
    // Read without the mutex, so it may only be called once the pool threads have finished with
    // the job.
    if (exception_) std::rethrow_exception(exception_);
  }

 private:
  void Stop(PF_Err err) {
    // The exchange succeeds only while no error is stored, so later errors from other threads do
    // not replace the first.
    PF_Err none = PF_Err_NONE;
    firstError_.compare_exchange_strong(none, err);
    stop_.store(true);
  }

  void RunRows(A_long top, A_long bottom) {
    for (A_long y = top; y < bottom; ++y) {
      Pixel* out = RowOf<Pixel>(*dst_, y);
      Pixel* in = src_ ? RowOf<Pixel>(*src_, y) : nullptr;
      for (A_long x = area_.left; x < area_.right; ++x) {
        // Tested for every pixel, so an error on one thread soon ends the others; the interrupt
        // flag is looked at only between chunks.
        if (stop_.load(std::memory_order_relaxed)) return;
        const PF_Err err = fn_(refcon_, x, y, in ? in + x : nullptr, out + x);
        if (err != PF_Err_NONE) return Stop(err);
      }
      // A row left early is not counted, so progress covers complete rows only.
      rowsDone_.fetch_add(1, std::memory_order_relaxed);
    }
  }

  const std::atomic<bool>& interrupted_;
  const PF_LRect area_;
  PF_EffectWorld* const src_;
  PF_EffectWorld* const dst_;
  void* const refcon_;
  const PixelFunc<Pixel> fn_;
  const A_long chunkRows_;
  alignas(kCacheLine) std::atomic<std::int64_t> nextRow_{0};
  alignas(kCacheLine) std::atomic<A_long> rowsDone_{0};
  alignas(kCacheLine) std::atomic<bool> stop_{false};
  std::atomic<PF_Err> firstError_{PF_Err_NONE};
  std::mutex exceptionMutex_;
  std::exception_ptr exception_;
};

bool DepthFits(const PF_EffectWorld* world, Depth depth) {
  // A world whose depth cannot be told is accepted; only a known, different depth is rejected.
  const std::optional<Depth> known = DepthOfWorld(world);
  return !known || *known == depth;
}

template <typename Pixel>
PF_Err Iterate(Callback which, PF_InData* in_data, A_long progress_base, A_long progress_final,
               PF_EffectWorld* src, const PF_Rect* area, void* refcon, PixelFunc<Pixel> pix_fn,
               PF_EffectWorld* dst) {
  HostState* state = in_data ? StateOf(in_data->effect_ref) : nullptr;
  if (!state || !pix_fn || !dst) return PF_Err_BAD_CALLBACK_PARAM;
  // Counted before the failure check, so an iteration made to fail still shows in IterateCount,
  // while one with missing arguments does not.
  state->iterates.fetch_add(1);
  if (const PF_Err err = state->failures.Check(which)) return err;
  if (!DepthFits(dst, kDepthOf<Pixel>) || (src && !DepthFits(src, kDepthOf<Pixel>))) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // Clipping keeps writes inside dst: in a world 100 wide, an area from 10 to 200 becomes 10 to
  // 100.
  PF_LRect rect{0, 0, dst->width, dst->height};
  if (area) rect = Intersection(rect, *area);
  // Returning here also keeps zero out of the divisions by width in RowJob and by rows in
  // ProgressReporter.
  if (IsEmpty(rect)) return PF_Err_NONE;
  // The source may be larger than the area but must cover it, since both worlds are read at the
  // same coordinates.
  if (src && (rect.right > src->width || rect.bottom > src->height)) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }

  RowJob<Pixel> job(rect, src, dst, refcon, pix_fn, state->interrupted);
  ProgressReporter progress(state->progress, progress_base, progress_final, job.Rows());
  const int threads = ThreadCount(*state);
  ThreadPool* pool = nullptr;
  std::unique_lock<std::mutex> poolLock;
  // An iteration started from a pool thread runs right there: waiting for poolMutex, held by the
  // outer iteration until it returns, would deadlock.
  if (threads > 1 && !ThreadPool::OnWorkerThread()) {
    poolLock = std::unique_lock(state->poolMutex);
    ThreadPool& made = PoolFor(*state, threads);
    // A pool the system gave no thread at all leaves the work to this one.
    if (made.Size() > 0) pool = &made;
  }
  if (!pool) {
    job.RunChunks([&] { progress.Tick(job.RowsDone(), false); });
  } else {
    pool->RunOnAll([&] { job.RunChunksKeepingException(); },
                   [&] { progress.Tick(job.RowsDone(), false); }, kProgressInterval);
    // Comes before the last progress report, so an iteration that threw ends without one.
    job.RethrowException();
  }
  // Forced even after an error or interrupt, when it reports the rows reached rather than
  // progress_final.
  progress.Tick(job.RowsDone(), true);
  return job.Result();
}

}  // namespace

int ThreadCount(const HostState& state) {
  const int wanted = state.threads.load();
  if (wanted > 0) return wanted;
  // hardware_concurrency may answer 0 when the count is unknown, hence the minimum of 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ThreadPool& PoolFor(HostState& state, int threads) {
  // Compares the count asked for, so a pool that got fewer threads than that is not rebuilt at
  // each iteration.
  if (!state.pool || state.pool->Requested() != threads) {
    state.pool.reset();
    // Each worker makes this host its current one, so that suite calls without an effect reference
    // find it from pixel functions too.
    state.pool = std::make_unique<ThreadPool>(threads, [&state] { SetCurrentState(&state); });
  }
  return *state.pool;
}

// The three entry points differ in the pixel type, which decides the depth accepted, and in the
// Callback whose failure they obey.
PF_Err Iterate8(PF_InData* in_data, A_long progress_base, A_long progress_final,
                PF_EffectWorld* src, const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn,
                PF_EffectWorld* dst) {
  return Iterate<PF_Pixel>(Callback::Iterate, in_data, progress_base, progress_final, src, area,
                           refcon, pix_fn, dst);
}

PF_Err Iterate16(PF_InData* in_data, A_long progress_base, A_long progress_final,
                 PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                 PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst) {
  return Iterate<PF_Pixel16>(Callback::Iterate16, in_data, progress_base, progress_final, src, area,
                             refcon, pix_fn, dst);
}

PF_Err IterateFloat(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst) {
  return Iterate<PF_PixelFloat>(Callback::IterateFloat, in_data, progress_base, progress_final, src,
                                area, refcon, pix_fn, dst);
}

}  // namespace sim
