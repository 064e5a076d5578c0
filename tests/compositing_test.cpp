// The rays composited onto their layer: the properties every mode must have
// at every depth, and hand-worked values of each mode.
#include "compositing.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "picture_test_support.h"
#include "sample_conversion.h"

namespace {

using cli::CompositeMode;

// kReplace stays out: it hands back the rays without blending, so "transparent rays leave the
// source" would not hold for it.
constexpr CompositeMode kBlendingModes[] = {CompositeMode::kOver, CompositeMode::kAdd,
                                            CompositeMode::kScreen};

using picture_test::Make;
using picture_test::SamePixel;

// A 4x3 world whose pixels run through colours and alphas, transparent,
// translucent and opaque among them.
template <typename Pixel>
sim::World Varied(double alphaScale, int seed) {
  // The twelve pixels take successive values of i, and (i * 5) % 6 passes through 0, 5, 4, 3, 2,
  // 1, so each of the six alphas from 0 to 1 occurs twice. With seed 5 the first pixel has i = 5:
  // alpha 0.2, red 5/6, green 0, blue 1/8. An alphaScale of 0 makes every pixel transparent but
  // leaves its colours in place, and different seeds pair different pixels of two worlds.
  sim::World world(4, 3, sim::kDepthOf<Pixel>);
  for (A_long y = 0; y < 3; ++y) {
    for (A_long x = 0; x < 4; ++x) {
      const int i = seed + x + 4 * y;
      world.At<Pixel>(x, y) = Make<Pixel>(alphaScale * ((i * 5) % 6) / 5.0, (i % 7) / 6.0,
                                          (i * 3 % 5) / 4.0, (i * 2 % 9) / 8.0);
    }
  }
  return world;
}

template <typename Pixel>
void ExpectSameWorld(const sim::World& got, const sim::World& want, const char* what) {
  // A failed ASSERT returns from this helper alone, before a pixel outside the smaller world is
  // read; the calling test runs on.
  ASSERT_EQ(got.width(), want.width());
  ASSERT_EQ(got.height(), want.height());
  for (A_long y = 0; y < want.height(); ++y) {
    for (A_long x = 0; x < want.width(); ++x) {
      EXPECT_TRUE(SamePixel(got.At<Pixel>(x, y), want.At<Pixel>(x, y)))
          << what << " at " << x << "," << y;
    }
  }
}

// CompositeOntoSource takes ownership of the rays, so each call gets a copy of its own and a test
// can use one `rays` for several modes.
std::unique_ptr<sim::World> Composite(const sim::World& rays, const sim::World& source,
                                      CompositeMode mode) {
  return cli::CompositeOntoSource(std::make_unique<sim::World>(rays), source, mode);
}

template <typename Pixel>
class Properties : public testing::Test {};
using Pixels = testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(Properties, Pixels);

TYPED_TEST(Properties, ReplaceIsTheRaysThemselves) {
  const sim::World source = Varied<TypeParam>(1.0, 0);
  auto rays = std::make_unique<sim::World>(Varied<TypeParam>(1.0, 5));
  // Noted before the move below empties `rays`. Comparing addresses shows that the very same world
  // comes back, not an equal one.
  const sim::World* given = rays.get();
  EXPECT_EQ(cli::CompositeOntoSource(std::move(rays), source, CompositeMode::kReplace).get(),
            given);
}

TYPED_TEST(Properties, TransparentRaysLeaveTheSourceInEveryMode) {
  const sim::World source = Varied<TypeParam>(1.0, 0);
  const sim::World rays = Varied<TypeParam>(0.0, 3);  // colours under alpha 0
  for (const CompositeMode mode : kBlendingModes) {
    // data() passes on no length, so the mode's name has to end in a null character.
    ExpectSameWorld<TypeParam>(*Composite(rays, source, mode), source, cli::NameOf(mode).data());
  }
}

TYPED_TEST(Properties, ATransparentSourceLeavesTheRaysInEveryMode) {
  // Colours under alpha 0 again, now in the source: a blend that let them through would tint the
  // rays.
  const sim::World source = Varied<TypeParam>(0.0, 2);
  const sim::World rays = Varied<TypeParam>(1.0, 3);
  for (const CompositeMode mode : kBlendingModes) {
    const auto result = Composite(rays, source, mode);
    for (A_long y = 0; y < 3; ++y) {
      for (A_long x = 0; x < 4; ++x) {
        // Where both are transparent the source's colour stays.
        if (rays.At<TypeParam>(x, y).alpha == 0) continue;
        EXPECT_TRUE(SamePixel(result->At<TypeParam>(x, y), rays.At<TypeParam>(x, y)))
            << cli::NameOf(mode) << " at " << x << "," << y;
      }
    }
  }
}

TYPED_TEST(Properties, BlackOpaqueRaysAddNothingToAnOpaqueSource) {
  sim::World source = Varied<TypeParam>(1.0, 0);
  sim::World rays(4, 3, sim::kDepthOf<TypeParam>);
  for (A_long y = 0; y < 3; ++y) {
    for (A_long x = 0; x < 4; ++x) {
      // The source has to be opaque here, since opaque rays make the result opaque and would
      // otherwise change its alpha. Black then adds 0, and screen gives s + 0 - s x 0 = s. Over is
      // not tried, as it would turn the source black.
      source.At<TypeParam>(x, y).alpha = cli::OpaqueAlpha<decltype(TypeParam::alpha)>();
      rays.At<TypeParam>(x, y) = Make<TypeParam>(1, 0, 0, 0);
    }
  }
  ExpectSameWorld<TypeParam>(*Composite(rays, source, CompositeMode::kAdd), source, "add");
  ExpectSameWorld<TypeParam>(*Composite(rays, source, CompositeMode::kScreen), source, "screen");
}

TYPED_TEST(Properties, OpaqueRaysOverAnythingAreTheRays) {
  const sim::World source = Varied<TypeParam>(1.0, 0);
  sim::World rays = Varied<TypeParam>(1.0, 7);
  for (A_long y = 0; y < 3; ++y) {
    for (A_long x = 0; x < 4; ++x) {
      rays.At<TypeParam>(x, y).alpha = cli::OpaqueAlpha<decltype(TypeParam::alpha)>();
    }
  }
  // Over weighs the source by 1 - 1 = 0, so none of its colours or alphas may show, whichever they
  // are.
  ExpectSameWorld<TypeParam>(*Composite(rays, source, CompositeMode::kOver), rays, "over");
}

// Hand-worked 8-bit values. Rays: alpha 102 (0.4), red 0, green 255, blue
// 128; source opaque, red 153 (0.6), green 153, blue 0.
struct Worked {
  const char* name;
  CompositeMode mode;
  PF_Pixel expected;  // alpha, red, green, blue
};
// GoogleTest finds this overload by the argument's namespace and prints the row's name instead of
// its bytes.
void PrintTo(const Worked& row, std::ostream* os) { *os << row.name; }

const Worked kWorked[] = {
    // red 0.6 x 0.6 = 0.36 -> 91.8; green 0.4 + 0.36 = 0.76 -> 193.8;
    // blue 0.4 x 128/255 -> 51.2
    {"Over", CompositeMode::kOver, {255, 92, 194, 51}},
    // red 0.6; green 0.6 + 0.4 = 1; blue 51.2
    {"Add", CompositeMode::kAdd, {255, 153, 255, 51}},
    // red 0.6; green 0.6 + 0.4 - 0.24 = 0.76; blue 51.2 (over 0)
    {"Screen", CompositeMode::kScreen, {255, 153, 194, 51}},
};

class WorkedValues : public testing::TestWithParam<Worked> {};

TEST_P(WorkedValues, EightBit) {
  sim::World rays(1, 1, sim::Depth::k8), source(1, 1, sim::Depth::k8);
  rays.At<PF_Pixel>(0, 0) = {102, 0, 255, 128};
  source.At<PF_Pixel>(0, 0) = {255, 153, 153, 0};
  // Copied, not bound to a reference: the composited world is a temporary, gone at the end of this
  // statement.
  const PF_Pixel got = Composite(rays, source, GetParam().mode)->At<PF_Pixel>(0, 0);
  const PF_Pixel& want = GetParam().expected;
  EXPECT_EQ(got.alpha, want.alpha);
  // Exact values pin the rounding to the nearest: over's red of 91.8 has to be 92, where cutting
  // off the fraction would give 91.
  EXPECT_EQ(got.red, want.red);
  EXPECT_EQ(got.green, want.green);
  EXPECT_EQ(got.blue, want.blue);
}

// The names become parts of test names, so they must be unique and hold letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Modes, WorkedValues, testing::ValuesIn(kWorked),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Alpha, IsTheUnionOfBoth) {
  sim::World rays(1, 1, sim::Depth::kFloat), source(1, 1, sim::Depth::kFloat);
  rays.At<PF_PixelFloat>(0, 0) = {0.5f, 1.0f, 0.0f, 0.0f};
  source.At<PF_PixelFloat>(0, 0) = {0.5f, 0.0f, 0.0f, 1.0f};
  for (const CompositeMode mode : kBlendingModes) {
    const PF_PixelFloat p = Composite(rays, source, mode)->At<PF_PixelFloat>(0, 0);
    // 0.5 + 0.5 - 0.5 x 0.5 = 0.75, which a float holds exactly, so plain equality will do. The
    // thirds below are rounded and need EXPECT_FLOAT_EQ.
    EXPECT_EQ(p.alpha, 0.75f) << cli::NameOf(mode);
  }
  // over: red 0.5 / 0.75, blue 0.25 / 0.75.
  const PF_PixelFloat over = Composite(rays, source, CompositeMode::kOver)->At<PF_PixelFloat>(0, 0);
  // Pixels hold colour not multiplied by alpha, hence the division by the joint alpha. Blue starts
  // at 0.25 because the rays cover half of the source's 0.5.
  EXPECT_FLOAT_EQ(over.red, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(over.blue, 1.0f / 3.0f);
}

TEST(Clamping, IntegerDepthsClampAndFloatDoesNot) {
  sim::World rays8(1, 1, sim::Depth::k8), source8(1, 1, sim::Depth::k8);
  rays8.At<PF_Pixel>(0, 0) = {255, 255, 200, 0};
  source8.At<PF_Pixel>(0, 0) = {255, 255, 200, 0};
  const PF_Pixel p8 = Composite(rays8, source8, CompositeMode::kAdd)->At<PF_Pixel>(0, 0);
  // 255 + 255 = 510 and 200 + 200 = 400 both stop at 255; merely cut to eight bits they would be
  // 254 and 144.
  EXPECT_EQ(p8.red, 255);
  EXPECT_EQ(p8.green, 255);

  sim::World rays(1, 1, sim::Depth::kFloat), source(1, 1, sim::Depth::kFloat);
  rays.At<PF_PixelFloat>(0, 0) = {1.0f, 1.0f, std::numeric_limits<float>::max(), -0.5f};
  source.At<PF_PixelFloat>(0, 0) = {1.0f, 1.0f, std::numeric_limits<float>::max(), 0.25f};
  const PF_PixelFloat f = Composite(rays, source, CompositeMode::kAdd)->At<PF_PixelFloat>(0, 0);
  EXPECT_EQ(f.red, 2.0f);
  // The largest float doubled becomes infinity instead of stopping at the largest, and the
  // negative sum in blue is not raised to 0.
  EXPECT_EQ(f.green, std::numeric_limits<float>::infinity());
  EXPECT_EQ(f.blue, -0.25f);
}

TEST(Extent, CoversTheRaysAndTheSource) {
  // Rays one pixel left of and above a 2x2 source, 2x2 themselves.
  auto rays = std::make_unique<sim::World>(2, 2, sim::Depth::k8, -1, -1);
  for (A_long y = 0; y < 2; ++y) {
    for (A_long x = 0; x < 2; ++x) rays->At<PF_Pixel>(x, y) = {255, 10, 20, 30};
  }
  sim::World source(2, 2, sim::Depth::k8);
  for (A_long y = 0; y < 2; ++y) {
    for (A_long x = 0; x < 2; ++x) source.At<PF_Pixel>(x, y) = {255, 200, 200, 200};
  }
  const auto result = cli::CompositeOntoSource(std::move(rays), source, CompositeMode::kOver);
  // The rays cover columns -1 to 0 and the source 0 to 1, together -1 to 1, and the rows likewise.
  // At counts from the result's own corner, so its pixel (1, 1) is the source's (0, 0), the only
  // one where the two overlap.
  ASSERT_EQ(result->width(), 3);
  ASSERT_EQ(result->height(), 3);
  EXPECT_EQ(result->get()->origin_x, -1);
  EXPECT_EQ(result->get()->origin_y, -1);
  EXPECT_EQ(result->At<PF_Pixel>(0, 0).red, 10);   // rays alone
  EXPECT_EQ(result->At<PF_Pixel>(1, 1).red, 10);   // opaque rays over the source
  EXPECT_EQ(result->At<PF_Pixel>(2, 2).red, 200);  // source alone
  EXPECT_EQ(result->At<PF_Pixel>(2, 0).alpha, 0);  // neither
}

TEST(Flatten, IsOverAnOpaqueBackdrop) {
  // Over a blue backdrop, the white under alpha 0 must vanish, the opaque pixel stays as it is,
  // and red at alpha 102 (0.4) gives red 0.4 x 255 = 102 and blue 0.6 x 255 = 153. Each result is
  // opaque.
  const PF_Pixel row[3] = {{0, 255, 255, 255}, {255, 10, 20, 30}, {102, 255, 0, 0}};
  PF_Pixel out[3];
  cli::FlattenRow(row, 3, cli::Backdrop{0, 0, 255}, out);
  const PF_Pixel want[3] = {{255, 0, 0, 255}, {255, 10, 20, 30}, {255, 102, 0, 153}};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SamePixel(out[i], want[i])) << i;
}

TEST(Names, RoundTripAndRefuseOthers) {
  for (const cli::CompositeModeName& m : cli::kCompositeModes) {
    EXPECT_EQ(cli::CompositeModeNamed(m.name), m.mode);
    EXPECT_EQ(cli::NameOf(m.mode), m.name);
  }
  // Names are matched with their case: "over" is a mode, "Over" is none.
  EXPECT_FALSE(cli::CompositeModeNamed("Over"));
  // The list's order and wording are spelled out, so a mode added to it needs this line changed
  // too.
  EXPECT_EQ(cli::CompositeModeList(), "replace, over, add or screen");
}

}  // namespace
