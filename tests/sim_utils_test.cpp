// Our host's fill and string and number helpers, and its worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "host_probe.h"

namespace {

// Fills the world with a byte other than zero, so that both clearing it and leaving it alone can
// be seen.
void Paint(sim::World& world) {
  for (std::byte& b : world.Bytes()) b = std::byte{0xAB};
}

TEST(FillTest, NoColourAndNoRectClearTheWholeWorld) {
  for (sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
    sim::Host host;
    sim::World world(5, 3, depth);
    Paint(world);
    PF_InData* in = host.InData();
    // The first null stands for no colour, which means clear to zero, and the second for no
    // rectangle, which means the whole world.
    ASSERT_EQ(in->utils->fill(in->effect_ref, nullptr, nullptr, world.get()), PF_Err_NONE);
    for (std::byte b : world.Bytes()) ASSERT_EQ(b, std::byte{0});
    EXPECT_EQ(sim::HostProbe(host).FillCount(), 1);
  }
}

TEST(FillTest, ColourInARectCutToTheWorld) {
  sim::Host host;
  sim::World world8(6, 4, sim::Depth::k8);
  sim::World world16(6, 4, sim::Depth::k16);
  sim::World worldFloat(6, 4, sim::Depth::kFloat);
  // The 8-bit channels are scaled to each depth. Alpha 255 becomes 32768 at 16 bits and 1.0 as a
  // float, green 128 becomes 128 * 32768 / 255 = 16448.25, cut to 16448, and blue 51 becomes 51 /
  // 255 = 0.2.
  const PF_Pixel color{255, 0, 128, 51};
  // Cut to the 6 by 4 world, the columns 4 to 8 leave 4 and 5, and the rows -2 to 1 leave 0 and 1.
  const PF_Rect rect{4, -2, 9, 2};
  PF_InData* in = host.InData();
  for (sim::World* w : {&world8, &world16, &worldFloat}) {
    ASSERT_EQ(in->utils->fill(in->effect_ref, &color, &rect, w->get()), PF_Err_NONE);
  }
  for (A_long y = 0; y < 4; ++y) {
    for (A_long x = 0; x < 6; ++x) {
      const bool inside = x >= 4 && y < 2;
      const PF_Pixel p8 = world8.At<PF_Pixel>(x, y);
      // Outside the rectangle the zeros with which a world starts must still be there.
      EXPECT_EQ(p8.green, inside ? 128 : 0);
      const PF_Pixel16 p16 = world16.At<PF_Pixel16>(x, y);
      EXPECT_EQ(p16.alpha, inside ? 32768 : 0);
      EXPECT_EQ(p16.green, inside ? 16448 : 0);
      const PF_PixelFloat pf = worldFloat.At<PF_PixelFloat>(x, y);
      EXPECT_EQ(pf.alpha, inside ? 1.0f : 0.0f);
      EXPECT_EQ(pf.blue, inside ? 0.2f : 0.0f);
    }
  }
}

TEST(FillTest, MadeToFailLeavesTheWorld) {
  sim::Host host;
  sim::World world(2, 2, sim::Depth::k8);
  Paint(world);
  sim::HostProbe(host).FailCallback(sim::Callback::Fill, PF_Err_OUT_OF_MEMORY);
  PF_InData* in = host.InData();
  EXPECT_EQ(in->utils->fill(in->effect_ref, nullptr, nullptr, world.get()), PF_Err_OUT_OF_MEMORY);
  // The painted byte is still there, so the forced failure came before anything was written.
  EXPECT_EQ(world.Bytes()[0], std::byte{0xAB});
  // A missing world is answered with an error of its own.
  EXPECT_EQ(in->utils->fill(in->effect_ref, nullptr, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(AnsiTest, SprintfStrcpySqrt) {
  sim::Host host;
  PF_ANSICallbacks& ansi = host.InData()->utils->ansi;
  char buffer[64];
  // The result is the number of characters without the terminator, as in the C library: "Solvane,
  // v3.4" has 13.
  EXPECT_EQ(ansi.sprintf(buffer, "%s, v%d.%d", "Solvane", 3, 4), 13);
  EXPECT_STREQ(buffer, "Solvane, v3.4");
  // As in the C library, strcpy returns its destination.
  EXPECT_EQ(ansi.strcpy(buffer, "Center"), buffer);
  EXPECT_STREQ(buffer, "Center");
  EXPECT_EQ(ansi.sqrt(2.0), std::sqrt(2.0));
  EXPECT_EQ(ansi.sqrt(0.25), 0.5);
}

TEST(AnsiTest, SprintfIsBoundedAt4096) {
  sim::Host host;
  const std::string longText(5000, 'x');
  std::vector<char> buffer(6000, '#');
  // Of the 5000 characters 4095 are written, followed by the terminator at index 4095. The return
  // value is the length actually written, not the length the whole text would have had, which is
  // what snprintf returns.
  EXPECT_EQ(host.InData()->utils->ansi.sprintf(buffer.data(), "%s", longText.c_str()), 4095);
  EXPECT_EQ(std::strlen(buffer.data()), 4095u);
  // The first byte past the limit keeps its filler, although the buffer has room for more.
  EXPECT_EQ(buffer[4096], '#');
}

TEST(WorldTest, LayoutOfEachDepth) {
  // A row is 3 pixels of 4, 8 or 16 bytes without padding: 12, 24 or 48. Only 16 bits sets the
  // deep flag, so the flags alone cannot tell a float world from an 8-bit one.
  const struct {
    sim::Depth depth;
    A_long rowbytes;
    PF_WorldFlags flags;
    PF_PixelFormat format;
  } cases[] = {{sim::Depth::k8, 12, 0, PF_PixelFormat_ARGB32},
               {sim::Depth::k16, 24, PF_WorldFlag_DEEP, PF_PixelFormat_ARGB64},
               {sim::Depth::kFloat, 48, 0, PF_PixelFormat_ARGB128}};
  for (const auto& c : cases) {
    const sim::World world(3, 2, c.depth, -4, 7);
    const PF_EffectWorld* w = world.get();
    EXPECT_EQ(w->width, 3);
    EXPECT_EQ(w->height, 2);
    EXPECT_EQ(w->rowbytes, c.rowbytes);
    EXPECT_EQ(w->origin_x, -4);
    EXPECT_EQ(w->origin_y, 7);
    EXPECT_EQ(w->world_flags, c.flags);
    EXPECT_EQ(world.Bytes().size(), static_cast<std::size_t>(c.rowbytes * 2));
    EXPECT_EQ(sim::PixelFormatOf(c.depth), c.format);
    EXPECT_EQ(sim::DepthOfWorld(w), c.depth);
  }
}

TEST(WorldTest, CopiesOwnTheirPixels) {
  sim::World a(2, 2, sim::Depth::k16);
  a.At<PF_Pixel16>(1, 1).red = 7;
  sim::World b = a;
  b.At<PF_Pixel16>(1, 1).red = 9;
  EXPECT_EQ(a.At<PF_Pixel16>(1, 1).red, 7);
  EXPECT_NE(a.get()->data, b.get()->data);
  // At checks the pixel type against the depth of the world as well as the position, so an 8-bit
  // pixel cannot be read from a 16-bit world.
  EXPECT_THROW(a.At<PF_Pixel>(0, 0), std::out_of_range);
  // With a width of 2 the last column is 1, so this is the first position outside.
  EXPECT_THROW(a.At<PF_Pixel16>(2, 0), std::out_of_range);
  EXPECT_THROW(sim::World(-1, 2, sim::Depth::k8), std::invalid_argument);
}

// Worlds start cleared, copy whole and move without copying, small ones and
// ones the allocator maps on their own alike.
TEST(WorldTest, ClearedCopiedAndMovedAtEitherSize) {
  for (const A_long height : {1, 600}) {  // 16 KiB, and 9.4 MiB, which the allocator maps
    sim::World a(1024, height, sim::Depth::kFloat);
    const std::span<const std::byte> bytes = a.Bytes();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::byte b) {
      return b == std::byte{0};
    })) << height;
    // This is the last channel of the last pixel, so a copy that stopped short would miss it.
    a.At<PF_PixelFloat>(1023, height - 1).blue = 0.5f;
    sim::World b = a;
    EXPECT_TRUE(std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin())) << height;
    // Gives b another size and depth first, so that the assignment after it has to replace both
    // and not just the bytes.
    b = sim::World(3, 3, sim::Depth::k8);
    b = a;
    EXPECT_EQ(b.At<PF_PixelFloat>(1023, height - 1).blue, 0.5f) << height;
    const PF_PixelPtr pixels = a.get()->data;
    sim::World c = std::move(a);
    EXPECT_EQ(c.get()->data, pixels) << height;
    // A world that was moved from has no bytes left, so its pixels have a single owner.
    EXPECT_TRUE(a.Bytes().empty()) << height;
  }
}

}  // namespace
