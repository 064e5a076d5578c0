// Our host's per-pixel iterators at the three depths, on one and many threads.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host.h"
#include "host_probe.h"

namespace {

// Maps a pixel type to its world depth, so that the test templates need the pixel type alone. The
// primary template has no definition: a type without a specialization fails to compile.
template <typename Pixel>
struct Depth;
template <>
struct Depth<PF_Pixel> {
  static constexpr sim::Depth kDepth = sim::Depth::k8;
};
template <>
struct Depth<PF_Pixel16> {
  static constexpr sim::Depth kDepth = sim::Depth::k16;
};
template <>
struct Depth<PF_PixelFloat> {
  static constexpr sim::Depth kDepth = sim::Depth::kFloat;
};

// The iterator of each depth as the effect reaches it.
PF_Err IterateAt(sim::Host& host, A_long base, A_long final, sim::World* src, const PF_Rect* area,
                 void* refcon, PF_IteratePixel8Func fn, sim::World& dst) {
  PF_InData* in = host.InData();
  return in->utils->iterate(in, base, final, src ? src->get() : nullptr, area, refcon, fn,
                            dst.get());
}
// The type of fn picks the overload, so a template such as Check reaches the right iterator by
// passing its own Visit.
PF_Err IterateAt(sim::Host& host, A_long base, A_long final, sim::World* src, const PF_Rect* area,
                 void* refcon, PF_IteratePixel16Func fn, sim::World& dst) {
  PF_InData* in = host.InData();
  return in->utils->iterate16(in, base, final, src ? src->get() : nullptr, area, refcon, fn,
                              dst.get());
}
// The float iterator is reached through a suite, not through utils, so it is acquired and released
// around each call. The check is an EXPECT because ASSERT can be used only in functions that
// return void.
PF_Err IterateAt(sim::Host& host, A_long base, A_long final, sim::World* src, const PF_Rect* area,
                 void* refcon, PF_IteratePixelFloatFunc fn, sim::World& dst) {
  PF_InData* in = host.InData();
  const void* suite = nullptr;
  EXPECT_EQ(in->pica_basicP->AcquireSuite(kPFIterateFloatSuite, 1, &suite), kSPNoError);
  const PF_Err err = static_cast<const PF_IterateFloatSuite1*>(suite)->iterate(
      in, base, final, src ? src->get() : nullptr, area, refcon, fn, dst.get());
  in->pica_basicP->ReleaseSuite(kPFIterateFloatSuite, 1);
  return err;
}

// What the pixel function saw: calls per pixel and pointers that did not
// match the pixel named by x and y.
template <typename Pixel>
struct Visits {
  sim::World* src;
  sim::World* dst;
  // One counter per pixel, row by row: in a world 10 wide, pixel (3, 2) is entry 23. The counters
  // are atomic because pool threads write them, and the vector gets its size once, in the
  // constructor, as atomics cannot be moved.
  std::vector<std::atomic<int>> calls;
  std::atomic<int> wrongPointers{0};
  // Changed between iterations and only read during one, so it needs no atomic.
  std::optional<std::pair<A_long, A_long>> failAt;
  std::atomic<int> total{0};

  Visits(sim::World* s, sim::World* d)
      : src(s), dst(d), calls(static_cast<std::size_t>(d->width() * d->height())) {}

  // Static, so that it converts to the plain function pointer the iterators take; the object comes
  // back through refcon. It runs on several threads at once and therefore changes nothing but the
  // atomics.
  static PF_Err Visit(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    auto* v = static_cast<Visits*>(refcon);
    v->total.fetch_add(1);
    v->calls[static_cast<std::size_t>(y * v->dst->width() + x)].fetch_add(1);
    sim::World* src = v->src;
    sim::World& dst = *v->dst;
    // Without a source world the iterator must hand over a null input pixel.
    const Pixel* expectedIn = src ? &src->At<Pixel>(x, y) : nullptr;
    if (out != &dst.At<Pixel>(x, y) || in != expectedIn) v->wrongPointers.fetch_add(1);
    // Tested after counting, so the failing pixel is part of total.
    if (v->failAt && *v->failAt == std::make_pair(x, y)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    return PF_Err_NONE;
  }
};

struct CoverageCase {
  const char* name;
  int threads;  // 0: all cores
  A_long width, height;
  std::optional<PF_Rect> area;
  bool withSource;
};

class IterateCoverageTest : public testing::TestWithParam<CoverageCase> {
 protected:
  // Runs one case at one depth on a host of its own, then compares the call count of every pixel
  // in the world. A failed ASSERT leaves this function only, so the other depths are still
  // checked.
  template <typename Pixel>
  void Check() {
    const CoverageCase& c = GetParam();
    SCOPED_TRACE(static_cast<int>(Depth<Pixel>::kDepth));
    sim::Host host;
    host.SetThreads(c.threads);
    sim::World dst(c.width, c.height, Depth<Pixel>::kDepth);
    sim::World src(c.width, c.height, Depth<Pixel>::kDepth);
    Visits<Pixel> visits(c.withSource ? &src : nullptr, &dst);
    const PF_Rect* area = c.area ? &*c.area : nullptr;
    ASSERT_EQ(IterateAt(host, 0, c.height, visits.src, area, &visits, &Visits<Pixel>::Visit, dst),
              PF_Err_NONE);

    // The area is not clipped here and need not be, because the loops stay within the world. For
    // {-4, -4, 8, 40} in a 20 x 20 world, the pixels expected are columns 0 to 7 of all 20 rows.
    const PF_Rect inside = c.area.value_or(PF_Rect{0, 0, c.width, c.height});
    for (A_long y = 0; y < c.height; ++y) {
      for (A_long x = 0; x < c.width; ++x) {
        const bool in =
            x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
        ASSERT_EQ(visits.calls[static_cast<std::size_t>(y * c.width + x)].load(), in ? 1 : 0)
            << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(visits.wrongPointers.load(), 0);
    // A call counts once, however many threads share its rows and even if there is nothing to
    // visit.
    EXPECT_EQ(sim::HostProbe(host).IterateCount(), 1);
  }
};

TEST_P(IterateCoverageTest, CallsEveryPixelOnceWithItsPlace) {
  Check<PF_Pixel>();
  Check<PF_Pixel16>();
  Check<PF_PixelFloat>();
}

// The sizes are chosen for the edges of dividing the work: 23 rows do not split evenly among 4
// threads, and 3 rows leave most of 9 threads without any. An empty area and an empty world must
// succeed without a single call.
INSTANTIATE_TEST_SUITE_P(
    Iterators, IterateCoverageTest,
    testing::Values(CoverageCase{"OneThread", 1, 37, 23, std::nullopt, false},
                    CoverageCase{"FourThreads", 4, 37, 23, std::nullopt, false},
                    CoverageCase{"AllCores", 0, 64, 64, std::nullopt, false},
                    CoverageCase{"ManyThreadsFewRows", 9, 300, 3, std::nullopt, false},
                    CoverageCase{"WithSource", 4, 20, 20, std::nullopt, true},
                    CoverageCase{"AreaInside", 4, 20, 20, PF_Rect{3, 5, 17, 9}, true},
                    CoverageCase{"AreaOneThread", 1, 20, 20, PF_Rect{3, 5, 17, 9}, false},
                    CoverageCase{"AreaCutToTheWorld", 4, 20, 20, PF_Rect{-4, -4, 8, 40}, false},
                    CoverageCase{"EmptyArea", 4, 20, 20, PF_Rect{5, 5, 5, 9}, false},
                    CoverageCase{"EmptyWorld", 4, 0, 0, std::nullopt, false}),
    [](const testing::TestParamInfo<CoverageCase>& info) { return info.param.name; });

TEST(IterateTest, OneThreadStopsAtTheFirstError) {
  sim::Host host;
  host.SetThreads(1);
  sim::World dst(10, 6, sim::Depth::k8);
  Visits<PF_Pixel> visits(nullptr, &dst);
  visits.failAt = std::make_pair(3, 2);
  EXPECT_EQ(IterateAt(host, 0, 6, nullptr, nullptr, &visits, &Visits<PF_Pixel>::Visit, dst),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  // One thread goes row by row from the left: rows 0 and 1 in full, then x = 0 to 3 of row 2,
  // which makes 24 calls with the failing one.
  EXPECT_EQ(visits.total.load(), 2 * 10 + 4);
}

// The number of calls is left unchecked, since other threads may visit more pixels before they
// notice the error.
TEST(IterateTest, ManyThreadsReturnTheFirstError) {
  sim::Host host;
  host.SetThreads(8);
  sim::World dst(64, 64, sim::Depth::kFloat);
  Visits<PF_PixelFloat> visits(nullptr, &dst);
  visits.failAt = std::make_pair(40, 33);
  EXPECT_EQ(IterateAt(host, 0, 64, nullptr, nullptr, &visits, &Visits<PF_PixelFloat>::Visit, dst),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  // The pool is reused, and works again for the next frame.
  visits.failAt.reset();
  EXPECT_EQ(IterateAt(host, 0, 64, nullptr, nullptr, &visits, &Visits<PF_PixelFloat>::Visit, dst),
            PF_Err_NONE);
}

// The interruption is set before the iteration begins, so not one pixel may be visited. It lasts
// until Resume, after which the total of 512 comes from the second iteration alone.
TEST(IterateTest, AnInterruptedHostCancelsUntilItResumes) {
  for (int threads : {1, 6}) {
    sim::Host host;
    host.SetThreads(threads);
    sim::World dst(32, 16, sim::Depth::k8);
    Visits<PF_Pixel> visits(nullptr, &dst);
    host.Interrupt();
    EXPECT_EQ(IterateAt(host, 0, 16, nullptr, nullptr, &visits, &Visits<PF_Pixel>::Visit, dst),
              PF_Interrupt_CANCEL);
    EXPECT_EQ(visits.total.load(), 0);
    host.Resume();
    EXPECT_EQ(IterateAt(host, 0, 16, nullptr, nullptr, &visits, &Visits<PF_Pixel>::Visit, dst),
              PF_Err_NONE);
    EXPECT_EQ(visits.total.load(), 32 * 16);
  }
}

// Fails in every row, so with several threads more than one may throw during the same iteration.
PF_Err Throws(void*, A_long x, A_long, PF_Pixel16*, PF_Pixel16*) {
  if (x == 5) throw std::runtime_error("pixel");
  return PF_Err_NONE;
}

// An exception that left a pool thread would end the process. It has to be carried over and thrown
// again from the iterate call, just as it surfaces with one thread.
TEST(IterateTest, ExceptionReachesTheCallingThread) {
  for (int threads : {1, 6}) {
    sim::Host host;
    host.SetThreads(threads);
    sim::World dst(16, 16, sim::Depth::k16);
    EXPECT_THROW(IterateAt(host, 0, 16, nullptr, nullptr, nullptr, Throws, dst),
                 std::runtime_error);
  }
}

// For tests that look at the iterator's answer and not at the pixels. It ignores refcon, which may
// then be null.
PF_Err Nothing(void*, A_long, A_long, PF_Pixel*, PF_Pixel*) { return PF_Err_NONE; }

// Linux lists one directory per live thread under /proc/self/task, the calling thread included.
int ThreadsOfThisProcess() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

// The threads started ahead of a render are the ones its iterations run on.
TEST(IterateTest, ThreadsStartedAheadAreTheIterationsOwn) {
#ifdef _WIN32
  GTEST_SKIP() << "threads are counted in Linux's /proc";
#endif
  sim::Host host;
  host.SetThreads(6);
  // Taken after SetThreads, so the difference that follows is due to StartThreads.
  const int before = ThreadsOfThisProcess();
  // A null exception pointer means that the system refused no thread.
  EXPECT_EQ(host.StartThreads(), nullptr);
  // At least: a sanitizer may start a thread of its own with the first.
  const int started = ThreadsOfThisProcess();
  EXPECT_GE(started, before + 6);
  sim::World dst(32, 32, sim::Depth::k8);
  Visits<PF_Pixel> visits(nullptr, &dst);
  EXPECT_EQ(IterateAt(host, 0, 32, nullptr, nullptr, &visits, &Visits<PF_Pixel>::Visit, dst),
            PF_Err_NONE);
  // Equality shows that the iteration started no thread beyond those already there.
  EXPECT_EQ(ThreadsOfThisProcess(), started);
  EXPECT_EQ(visits.total.load(), 32 * 32);
}

// A system that starts only some of the threads: the refusal is answered,
// and the iterations go on with the threads it started.
TEST(IterateTest, ThreadsTheSystemRefusesAreAnsweredAndDoneWithout) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own mappings need more address space than the limit leaves";
#elif defined(_WIN32)
  GTEST_SKIP() << "address-space limits are a POSIX facility";
#else
  // The lowered limit would harm the tests that follow, so everything happens in a child process.
  // Its checks reach the parent through the exit code: 0 requires that a thread was refused, that
  // the iteration succeeded, and that all 256 pixels were visited. With stacks of 8 MiB, a common
  // default, the extra 48 MiB hold about six of the 64 requested.
  EXPECT_EXIT(
      {
        // Room for a few threads' stacks beyond what the process maps now.
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t mapped = 0;
        while (std::getline(status, line)) {
          // VmSize is given in kB, hence the factor 1024; stoull skips the blanks before the
          // number and stops at the unit.
          if (line.rfind("VmSize:", 0) == 0) mapped = std::stoull(line.substr(7)) * 1024;
        }
        limit.rlim_cur = mapped + (rlim_t{48} << 20);
        setrlimit(RLIMIT_AS, &limit);
        sim::Host host;
        host.SetThreads(64);
        const std::exception_ptr refusal = host.StartThreads();
        bool refused = false;
        try {
          // An exception pointer shows its type only when thrown. Anything but a system_error is
          // not caught here and makes the test fail.
          if (refusal) std::rethrow_exception(refusal);
        } catch (const std::system_error&) {
          refused = true;
        }
        sim::World dst(16, 16, sim::Depth::k16);
        Visits<PF_Pixel16> visits(nullptr, &dst);
        const PF_Err err =
            IterateAt(host, 0, 16, nullptr, nullptr, &visits, &Visits<PF_Pixel16>::Visit, dst);
        std::exit(refused && err == PF_Err_NONE && visits.total.load() == 16 * 16 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
#endif
}

// Refused are, in turn, a source smaller than the destination, a 16-bit world given to the 8-bit
// iterator, and a missing pixel function. These calls go to utils directly; for IterateAt a null
// function would leave the overload ambiguous.
TEST(IterateTest, RefusesWhatItCannotIterate) {
  sim::Host host;
  sim::World dst8(4, 4, sim::Depth::k8);
  sim::World small(2, 2, sim::Depth::k8);
  sim::World dst16(4, 4, sim::Depth::k16);
  PF_InData* in = host.InData();
  EXPECT_EQ(in->utils->iterate(in, 0, 4, small.get(), nullptr, nullptr, Nothing, dst8.get()),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(in->utils->iterate(in, 0, 4, nullptr, nullptr, nullptr, Nothing, dst16.get()),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(in->utils->iterate(in, 0, 4, nullptr, nullptr, nullptr, nullptr, dst8.get()),
            PF_Err_BAD_CALLBACK_PARAM);
  // The injected error must come back unchanged and before any pixel is visited.
  sim::HostProbe(host).FailCallback(sim::Callback::Iterate, PF_Err_OUT_OF_MEMORY);
  Visits<PF_Pixel> visits(nullptr, &dst8);
  EXPECT_EQ(IterateAt(host, 0, 4, nullptr, nullptr, &visits, &Visits<PF_Pixel>::Visit, dst8),
            PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(visits.total.load(), 0);
}

// The progress range 10 to 110 is deliberately unlike the 40 rows, so reports have to be scaled
// into the caller's range and not given as row numbers.
TEST(IterateTest, ReportsProgressOnTheCallingThread) {
  for (int threads : {1, 5}) {
    SCOPED_TRACE(threads);
    sim::Host host;
    host.SetThreads(threads);
    struct Report {
      A_long done, total;
      std::thread::id thread;
    };
    std::vector<Report> reports;
    // Appends without a lock, which holds only because reports arrive on the thread that called
    // iterate; the loop below checks exactly that.
    host.SetProgressCallback([&](A_long done, A_long total) {
      reports.push_back({done, total, std::this_thread::get_id()});
    });
    sim::World dst(50, 40, sim::Depth::k8);
    ASSERT_EQ(IterateAt(host, 10, 110, nullptr, nullptr, nullptr, Nothing, dst), PF_Err_NONE);

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().done, 110);
    // Starts at the base, so a first report below 10 fails too. Equal neighbours are allowed,
    // steps backwards are not.
    A_long previous = 10;
    for (const Report& r : reports) {
      EXPECT_EQ(r.total, 110);
      EXPECT_GE(r.done, previous);
      EXPECT_EQ(r.thread, std::this_thread::get_id());
      previous = r.done;
    }
  }
}

}  // namespace
