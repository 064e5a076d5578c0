// A fixed set of frames rendered through the module as built (Solvane.so, or
// Solvane.aex under Wine), each reduced to its output rectangle and a digest
// of its bytes and compared with the table recorded in golden/. Both builds
// reproducing one table is what makes them render alike to the bit; a change
// of a single output bit anywhere shows here too.
//
// To record the table afresh, only when the output is meant to change, run
// the native test with SOLVANE_RECORD_DIGESTS naming the table, from the
// repository's top:
//   SOLVANE_RECORD_DIGESTS=tests/golden/render_digests.txt build/release/bin/render_digests_test
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "effect_driver.h"
#include "host_test_support.h"

namespace {

using host_test::DepthName;
using host_test::FrameParams;

// Parameters and host settings shared by a group of frames; the Burst mode,
// colour source, Halo Alpha, depth and render command vary within it.
struct Scene {
  const char* name;
  FrameParams params;
  sim::FrameSettings settings;
};

sim::FrameSettings Settings(PF_RationalScale downsampleX, PF_RationalScale downsampleY,
                            PF_RationalScale pixelAspect, PF_Quality quality,
                            std::optional<PF_LRect> request) {
  sim::FrameSettings settings;
  settings.downsampleX = downsampleX;
  settings.downsampleY = downsampleY;
  settings.pixelAspect = pixelAspect;
  settings.quality = quality;
  settings.request = request;
  return settings;
}

// Smart Renders ask for more than the layer, so that the rays reaching past
// its edges are rendered too.
const sim::FrameSettings kPlain =
    Settings({1, 1}, {1, 1}, {1, 1}, PF_Quality_HI, PF_LRect{-48, -40, 64, 52});

const Scene kScenes[] = {
    {"Near",
     {.centerX = 8.0,
      .centerY = 6.0,
      .intensity = 120.0,
      .rayLength = 50.0,
      .color = {255, 40, 200, 90}},
     kPlain},
    {"Far",
     {.centerX = -10.0,
      .centerY = 4.0,
      .intensity = 250.0,
      .rayLength = 300.0,
      .color = {200, 255, 128, 0}},
     kPlain},
    {"Reversed",
     {.centerX = 11.5,
      .centerY = 9.25,
      .intensity = 80.0,
      .rayLength = -70.0,
      .color = {255, 10, 20, 250}},
     kPlain},
    {"Scaled",
     {.centerX = 5.0,
      .centerY = 7.0,
      .intensity = 150.0,
      .rayLength = 40.0,
      .color = {128, 255, 255, 255}},
     Settings({1, 2}, {1, 3}, {3, 2}, PF_Quality_LO, PF_LRect{-6, 3, 14, 30})},
    // Every parameter at the end of its range, the Center far off the layer.
    {"Extreme",
     {.centerX = -300.5,
      .centerY = 150.25,
      .intensity = 30000.0,
      .rayLength = 1000.0,
      .color = {255, 255, 255, 255}},
     Settings({1, 1}, {1, 1}, {1, 1}, PF_Quality_HI, PF_LRect{-8, -8, 24, 20})},
};

constexpr A_long kLayerWidth = 16, kLayerHeight = 12;

struct Frame {
  const Scene* scene;
  sim::Depth depth;
  bool smart;
  A_long burst;
  bool setColor;
  bool haloAlpha;
};

std::string FrameName(const Frame& f) {
  const char* bursts[] = {"", "Straight", "Fade", "Center"};
  return std::string(f.scene->name) + (f.smart ? "Smart" : "Classic") + bursts[f.burst] +
         (f.setColor ? "SetColor" : "") + (f.haloAlpha ? "Halo" : "") + DepthName(f.depth);
}

std::vector<Frame> AllFrames() {
  std::vector<Frame> frames;
  for (const Scene& scene : kScenes) {
    for (sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
      for (bool smart : {true, false}) {
        for (A_long burst : {1, 2, 3}) {
          for (bool setColor : {false, true}) {
            for (bool halo : {false, true}) {
              frames.push_back({&scene, depth, smart, burst, setColor, halo});
            }
          }
        }
      }
    }
  }
  return frames;
}

// FNV-1a, 64 bits.
uint64_t Digest(const sim::World& world) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const std::byte b : world.Bytes()) {
    hash = (hash ^ static_cast<uint64_t>(b)) * 0x100000001B3u;
  }
  return hash;
}

// The result code, the output world's rectangle in the layer's pixel grid
// (left, top, right, bottom) and the digest of its bytes.
std::string Render(PF_EntryPointFunc entry, const Frame& f) {
  sim::Host host;
  sim::Effect effect(host, entry);
  FrameParams params = f.scene->params;
  params.burst = f.burst;
  params.setColor = f.setColor;
  params.haloAlpha = f.haloAlpha;
  sim::FrameSettings settings = f.scene->settings;
  settings.depth = f.depth;
  const sim::World layer = host_test::PatternLayer(f.depth, kLayerWidth, kLayerHeight, false);
  sim::World output;

  PF_Err err = effect.GlobalSetup();
  if (err == PF_Err_NONE) err = effect.ParamsSetup();
  if (err == PF_Err_NONE) {
    host_test::SetFrameParams(host, params);
    err = f.smart ? effect.SmartRender(layer, settings, &output)
                  : effect.ClassicRender(layer, settings, &output);
  }
  const PF_EffectWorld& world = *output.get();
  std::ostringstream line;
  line << err << ' ' << world.origin_x << ' ' << world.origin_y << ' '
       << world.origin_x + world.width << ' ' << world.origin_y + world.height << ' ' << std::hex
       << std::setw(16) << std::setfill('0') << Digest(output);
  return line.str();
}

// Name to the rest of its line; '#' starts a comment line.
std::map<std::string, std::string> ReadTable(const char* path) {
  std::map<std::string, std::string> table;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) table[line.substr(0, space)] = line.substr(space + 1);
  }
  return table;
}

const char kTableHeader[] =
    "# Every frame of render_digests_test: result, output rectangle (left top right\n"
    "# bottom) and FNV-1a 64 of the output bytes. Recorded from the native build:\n"
    "#   SOLVANE_RECORD_DIGESTS=tests/golden/render_digests.txt "
    "build/release/bin/render_digests_test\n";

void WriteTable(const char* path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << kTableHeader;
  for (const std::string& line : lines) file << line << '\n';
  file.close();
  ASSERT_TRUE(file) << "cannot write " << path;
}

TEST(RenderDigestsTest, EveryFrameMatchesTheRecordedTable) {
  const auto module = sim::Module::Load(SOLVANE_MODULE_PATH);
  ASSERT_TRUE(module) << module.Error();
  const char* record = std::getenv("SOLVANE_RECORD_DIGESTS");
  const std::map<std::string, std::string> table = ReadTable(SOLVANE_RENDER_DIGESTS_FILE);
  const std::vector<Frame> frames = AllFrames();
  if (!record) {
    ASSERT_FALSE(table.empty()) << "no table at " << SOLVANE_RENDER_DIGESTS_FILE;
    EXPECT_EQ(table.size(), frames.size()) << "the table lists other frames";
  }
  std::vector<std::string> recorded;
  for (const Frame& frame : frames) {
    const std::string name = FrameName(frame);
    const std::string rendered = Render(module->Entry(), frame);
    if (record) {
      recorded.push_back(name + ' ' + rendered);
      continue;
    }
    const auto row = table.find(name);
    ASSERT_NE(row, table.end()) << name << " is not in the table";
    EXPECT_EQ(rendered, row->second) << name;
  }
  if (record) WriteTable(record, recorded);
}

}  // namespace
