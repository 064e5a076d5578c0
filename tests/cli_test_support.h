// Shared set-up of the command's tests: running the real `solvane` binary,
// scratch directories, small image files written and read with the image
// library, and the same render made in-process through our host.
#pragma once

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "effect_driver.h"
#include "formats/openimageio_header.h"
#include "host.h"
#include "param_table.h"
#include "world.h"

namespace cli_test {

struct Result {
  int status;
  std::string out, err;
};

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory of its own for each test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() /
            ("solvane-cli-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

  // Every file in the directory, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Runs `solvane ARGS...` with `env` (e.g. "NAME=value ") before it; stdout
// and stderr go to files, so stderr is not a terminal. Under the leak checker
// the image library's own leaks are suppressed.
inline Result Run(const ScratchDir& dir, const std::vector<std::string>& args,
                  const std::string& env = "") {
  std::string command =
      "LSAN_OPTIONS=print_suppressions=0:suppressions=" + Quote(CLI_LSAN_SUPPRESSIONS) + " " + env +
      Quote(SOLVANE_COMMAND);
  for (const std::string& arg : args) command += " " + Quote(arg);
  const std::string out = dir / ".stdout", err = dir / ".stderr";
  command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
  const int raw = std::system(command.c_str());
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

// Run's `env` under which a file without read permission cannot be read by
// the command even as root: root's power to read every file is dropped.
inline std::string WithoutReadingEveryFile() {
  return geteuid() == 0 ? "setpriv --inh-caps=-dac_override,-dac_read_search "
                          "--bounding-set=-dac_override,-dac_read_search "
                        : "";
}

// Image files.
template <typename Sample>
OIIO::TypeDesc TypeOf() {
  if constexpr (std::is_same_v<Sample, std::uint8_t>) return OIIO::TypeDesc::UINT8;
  if constexpr (std::is_same_v<Sample, std::uint16_t>) return OIIO::TypeDesc::UINT16;
  if constexpr (std::is_same_v<Sample, float>) return OIIO::TypeDesc::FLOAT;
}

// Samples as they stand in the file, RGBA by default (grey, grey and alpha,
// RGB for 1 to 3 channels): the library converts nothing. A tile size
// above 0 writes square tiles, for the formats that have them.
template <typename Sample>
void WriteFile(const std::string& path, int width, int height, const std::vector<Sample>& rgba,
               int channels = 4, int tile = 0) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out) << path;
  OIIO::ImageSpec header(width, height, channels, TypeOf<Sample>());
  header.alpha_channel = channels == 2 || channels == 4 ? channels - 1 : -1;
  header.attribute("oiio:UnassociatedAlpha", 1);
  header.tile_width = header.tile_height = tile;
  ASSERT_TRUE(out->open(path, header)) << out->geterror();
  ASSERT_TRUE(out->write_image(TypeOf<Sample>(), rgba.data())) << out->geterror();
  ASSERT_TRUE(out->close());
}

struct FileImage {
  OIIO::ImageSpec header;
  std::vector<float> samples;  // as stored, in the file's own scale (0..255, 0..65535, float)
};

inline FileImage ReadFile(const std::string& path) {
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
  EXPECT_TRUE(in) << path << ": " << OIIO::geterror();
  if (!in) return {};
  FileImage image{cli::HeaderOf(*in), {}};
  const std::size_t count =
      static_cast<std::size_t>(image.header.width) * image.header.height * image.header.nchannels;
  const OIIO::TypeDesc type = image.header.format;
  if (type == OIIO::TypeDesc::UINT8) {
    std::vector<std::uint8_t> raw(count);
    EXPECT_TRUE(in->read_image(0, 0, 0, image.header.nchannels, type, raw.data()));
    image.samples.assign(raw.begin(), raw.end());
  } else if (type == OIIO::TypeDesc::UINT16) {
    std::vector<std::uint16_t> raw(count);
    EXPECT_TRUE(in->read_image(0, 0, 0, image.header.nchannels, type, raw.data()));
    image.samples.assign(raw.begin(), raw.end());
  } else {
    image.samples.resize(count);
    EXPECT_TRUE(in->read_image(0, 0, 0, image.header.nchannels, OIIO::TypeDesc::FLOAT,
                               image.samples.data()));
  }
  return image;
}

// The same render, in-process: the module loaded as the command loads it,
// driven through our host with the values the command hands on.
struct EffectValues {
  double centerX = 0.0, centerY = 0.0;  // in the grid of the current resolution
  double intensity = 100.0, rayLength = 50.0;
  A_long burst = 2;
  bool haloAlpha = false, setColor = false;
  PF_Pixel color{255, 255, 230, 64};
};

struct RenderRequest {
  int downsample = 1;
  PF_RationalScale pixelAspect{1, 1};
  PF_Quality quality = PF_Quality_HI;
  bool classic = false;
  bool fullExtent = false;
  A_long fullWidth = 0, fullHeight = 0;
};

inline PF_Fixed Fixed(double value) { return static_cast<PF_Fixed>(value * 65536.0); }

// Loaded once and kept: unloading a module with thread-local storage of its
// own runtime trips up the leak checker's scan at exit.
inline const sim::Module& TheModule() {
  static const sim::Module* module = [] {
    sim::Result<std::unique_ptr<sim::Module>> loaded = sim::Module::Load(SOLVANE_MODULE);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.Error().c_str());
      std::abort();
    }
    return (*loaded).release();
  }();
  return *module;
}

inline sim::World RenderInProcess(const sim::World& layer, const EffectValues& values,
                                  const RenderRequest& request) {
  const sim::Module* module = &TheModule();
  sim::Host host;
  sim::Effect effect(host, module->Entry());
  EXPECT_EQ(effect.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  host.Param(ToHost(ParamIndex::Center)).u.td.x_value = Fixed(values.centerX);
  host.Param(ToHost(ParamIndex::Center)).u.td.y_value = Fixed(values.centerY);
  host.Param(ToHost(ParamIndex::Intensity)).u.fd.value = Fixed(values.intensity);
  host.Param(ToHost(ParamIndex::RayLength)).u.fd.value = Fixed(values.rayLength);
  host.Param(ToHost(ParamIndex::Burst)).u.pd.value = values.burst;
  host.Param(ToHost(ParamIndex::HaloAlpha)).u.bd.value = values.haloAlpha;
  host.Param(ToHost(ParamIndex::SetColor)).u.bd.value = values.setColor;
  host.Param(ToHost(ParamIndex::Color)).u.cd.value = values.color;
  EXPECT_EQ(effect.UpdateParamsUI(), PF_Err_NONE);

  sim::FrameSettings settings;
  settings.depth = layer.depth();
  settings.downsampleX = settings.downsampleY = {1, static_cast<A_u_long>(request.downsample)};
  settings.pixelAspect = request.pixelAspect;
  settings.quality = request.quality;
  settings.fullWidth = request.fullWidth ? request.fullWidth : layer.width();
  settings.fullHeight = request.fullHeight ? request.fullHeight : layer.height();
  if (request.fullExtent) {
    settings.request = PF_LRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  }
  sim::World output;
  const PF_Err err = request.classic ? effect.ClassicRender(layer, settings, &output)
                                     : effect.SmartRender(layer, settings, &output);
  EXPECT_EQ(err, PF_Err_NONE);
  return output;
}

// The channels of a world pixel in file order red, green, blue, alpha.
template <typename Pixel>
std::array<double, 4> Rgba(const Pixel& p) {
  return {static_cast<double>(p.red), static_cast<double>(p.green), static_cast<double>(p.blue),
          static_cast<double>(p.alpha)};
}

}  // namespace cli_test
