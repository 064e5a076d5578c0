// The frei0r plug-in opened as a host opens it (dlopen, the f0r_ symbols):
// its parameters, refused values, the threshold, several instances rendering on several
// threads at once against the same renders made one after another, and a
// missing module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <frei0r.h>
}

namespace {

// The plug-in's entry points, looked up by name.
class Plugin {
 public:
  // RTLD_NOW resolves the library's undefined functions at load, so one that cannot be resolved
  // fails here and not in the middle of a render. RTLD_LOCAL keeps its symbols out of the lookup
  // of libraries loaded later. The handle must be set before the body runs, because Symbol looks
  // names up through it.
  Plugin() : handle_(dlopen(SOLVANE_FREI0R_PLUGIN, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(dlerror());
    init = Symbol<decltype(init)>("f0r_init");
    deinit = Symbol<decltype(deinit)>("f0r_deinit");
    getPluginInfo = Symbol<decltype(getPluginInfo)>("f0r_get_plugin_info");
    getParamInfo = Symbol<decltype(getParamInfo)>("f0r_get_param_info");
    construct = Symbol<decltype(construct)>("f0r_construct");
    destruct = Symbol<decltype(destruct)>("f0r_destruct");
    setParam = Symbol<decltype(setParam)>("f0r_set_param_value");
    getParam = Symbol<decltype(getParam)>("f0r_get_param_value");
    update = Symbol<decltype(update)>("f0r_update");
  }
  // Closing the library can unmap its code and leave the pointers below dangling, so instances are
  // destructed and threads joined before a Plugin goes out of scope.
  ~Plugin() { dlclose(handle_); }

  // These types are written out by hand to match the prototypes in frei0r.h. dlsym carries no
  // type, so a wrong signature here would still compile and go wrong only when called.
  int (*init)();
  void (*deinit)();
  void (*getPluginInfo)(f0r_plugin_info_t*);
  void (*getParamInfo)(f0r_param_info_t*, int);
  f0r_instance_t (*construct)(unsigned, unsigned);
  void (*destruct)(f0r_instance_t);
  void (*setParam)(f0r_instance_t, f0r_param_t, int);
  void (*getParam)(f0r_instance_t, f0r_param_t, int);
  void (*update)(f0r_instance_t, double, const std::uint32_t*, std::uint32_t*);

 private:
  template <typename F>
  F Symbol(const char* name) {
    // dlsym gives a void*, and the caller picks F through decltype of the member it fills, so
    // pointer and member cannot disagree.
    void* symbol = dlsym(handle_, name);
    if (!symbol) throw std::runtime_error(std::string("no ") + name);
    return reinterpret_cast<F>(symbol);
  }
  void* handle_;
};

// Parameter indices, in the order the plug-in lists them.
enum Param {
  // The values count from 0 and go to the plug-in as they are, so the order here is part of the
  // test. kThreshold has to stay last: the parameter count is checked as kThreshold + 1, which is
  // 10.
  kCenterX,
  kCenterY,
  kIntensity,
  kRayLength,
  kBurst,
  kHaloAlpha,
  kSetColor,
  kColor,
  kComposite,
  kThreshold
};

// 61 is 7 x 8 + 5 and 37 is 4 x 8 + 5, so code working in blocks of eight is left with a remainder
// in both directions. Rows are packed without padding, 2257 pixels to a frame.
constexpr unsigned kWidth = 61, kHeight = 37;  // no multiple of 8

// A bright disc on a gradient whose alpha falls off to the left.
std::vector<std::uint32_t> TestFrame() {
  std::vector<std::uint32_t> frame(kWidth * kHeight);
  auto* bytes = reinterpret_cast<unsigned char*>(frame.data());
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) {
      // Writing single bytes fixes the channel order in memory whatever the machine's byte order;
      // pixel (2, 1) starts at byte 4 x (61 + 2) = 252.
      unsigned char* p = bytes + 4 * (y * kWidth + x);
      // The casts come before the subtraction because x and y are unsigned, and 0 - 30 would wrap.
      // (30, 18) is the exact middle pixel of the frame.
      const int dx = static_cast<int>(x) - 30, dy = static_cast<int>(y) - 18;
      // A radius of 8 with the rim left out: 7 pixels along a row gives 49 and is inside, 8 gives
      // 64 and is not.
      const bool disc = dx * dx + dy * dy < 64;
      // Outside the disc the values still fit a byte: x * 4 ends at 240 and y * 6 at 216.
      p[0] = disc ? 255 : static_cast<unsigned char>(x * 4);
      p[1] = disc ? 240 : static_cast<unsigned char>(y * 6);
      p[2] = static_cast<unsigned char>(disc ? 200 : 90);
      // At the right edge 60 * 255 / 61 is 250, so only the disc is fully opaque.
      p[3] = static_cast<unsigned char>(disc ? 255 : x * 255 / kWidth);
    }
  }
  return frame;
}

// The plug-in receives an untyped pointer and can tell the type only from the index, so param must
// be one whose value is a double.
void SetDouble(Plugin& plugin, f0r_instance_t instance, Param param, double value) {
  plugin.setParam(instance, &value, param);
}
void SetString(Plugin& plugin, f0r_instance_t instance, Param param, const char* value) {
  // A string parameter is passed as the address of a char pointer. The cast is there because the
  // frei0r type is not const; a null value goes through as a null string, which the refusal test
  // uses.
  f0r_param_string text = const_cast<char*>(value);
  plugin.setParam(instance, &text, param);
}
double GetDouble(Plugin& plugin, f0r_instance_t instance, Param param) {
  // -1 lies outside the 0 to 1 range of the values compared, so a getter that writes nothing shows
  // up as a mismatch.
  double value = -1;
  plugin.getParam(instance, &value, param);
  return value;
}
std::string GetString(Plugin& plugin, f0r_instance_t instance, Param param) {
  f0r_param_string text = nullptr;
  plugin.getParam(instance, &text, param);
  // Building a std::string from null is undefined, so null becomes a visible word. The text is
  // copied here, and the result does not depend on the plug-in's pointer.
  return text ? text : "(null)";
}

// One instance's settings, a row per kind of parameter.
struct Settings {
  const char* name;
  // A plain function pointer is enough as the lambdas capture nothing. It also runs on several
  // threads at once, so a row should touch only the instance it is given.
  void (*apply)(Plugin& plugin, f0r_instance_t instance);
};
// The defaults must stay in the first row: the threaded test compares each later row's frame with
// it and expects a difference, so a new row has to change the picture.
const Settings kSettings[] = {
    {"defaults", [](Plugin&, f0r_instance_t) {}},
    {"ray length and burst",
     [](Plugin& p, f0r_instance_t i) {
       // On the -100 to 100 scale this is -100 + 0.1 x 200 = -80, against a default of 50.
       SetDouble(p, i, kRayLength, 0.1);
       SetString(p, i, kBurst, "center");
     }},
    {"colour, off centre",
     [](Plugin& p, f0r_instance_t i) {
       SetDouble(p, i, kCenterX, 0.2);
       SetDouble(p, i, kCenterY, 0.8);
       SetDouble(p, i, kSetColor, 1.0);
       f0r_param_color_t color{0.0f, 0.5f, 1.0f};
       p.setParam(i, &color, kColor);
     }},
    {"screened halo",
     [](Plugin& p, f0r_instance_t i) {
       SetDouble(p, i, kHaloAlpha, 1.0);
       SetString(p, i, kComposite, "screen");
     }},
    {"screened above a threshold",
     [](Plugin& p, f0r_instance_t i) {
       SetDouble(p, i, kThreshold, 0.6);
       SetString(p, i, kComposite, "screen");
     }},
};

// update is given no sizes, so in must hold as many pixels as the instance was constructed for.
// Each call fills a buffer of its own, which lets several threads call this together.
std::vector<std::uint32_t> Render(Plugin& plugin, f0r_instance_t instance,
                                  const std::vector<std::uint32_t>& in, double time) {
  std::vector<std::uint32_t> out(in.size());
  plugin.update(instance, time, in.data(), out.data());
  return out;
}

// GoogleTest builds a new fixture for each test, so the library is opened, begun, ended and closed
// around each one. TearDown runs before plugin_ is destroyed, so deinit is called while the
// library is still open.
class Frei0rPluginTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(plugin_.init(), 1); }
  void TearDown() override { plugin_.deinit(); }
  Plugin plugin_;
};

TEST_F(Frei0rPluginTest, ListsTheParametersWithTheModulesDefaults) {
  const char* names[] = {"Center X",   "Center Y",  "Intensity", "Ray Length", "Burst",
                         "Halo Alpha", "Set Color", "Color",     "Composite",  "Threshold"};
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
    f0r_param_info_t info{};
    plugin_.getParamInfo(&info, i);
    EXPECT_STREQ(info.name, names[i]);
  }
  // frei0r's parameter info has no field for a default, so the defaults are read back from an
  // instance on which nothing has been set.
  f0r_instance_t instance = plugin_.construct(kWidth, kHeight);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(GetDouble(plugin_, instance, kIntensity), 0.1);   // 100 of 0..1000
  // (50 + 100) / 200 = 0.75. The comparison is exact, with no tolerance.
  EXPECT_EQ(GetDouble(plugin_, instance, kRayLength), 0.75);  // 50 of -100..100
  EXPECT_EQ(GetString(plugin_, instance, kBurst), "fade");
  EXPECT_EQ(GetDouble(plugin_, instance, kSetColor), 0.0);
  EXPECT_EQ(GetString(plugin_, instance, kComposite), "replace");
  EXPECT_EQ(GetDouble(plugin_, instance, kCenterX), 0.5);
  EXPECT_EQ(GetDouble(plugin_, instance, kCenterY), 0.5);
  EXPECT_EQ(GetDouble(plugin_, instance, kThreshold), 0.0);
  f0r_param_info_t info{};
  plugin_.getParamInfo(&info, kThreshold);
  EXPECT_EQ(info.type, F0R_PARAM_DOUBLE);
  f0r_plugin_info_t plugin{};
  plugin_.getPluginInfo(&plugin);
  EXPECT_EQ(plugin.num_params, kThreshold + 1);
  plugin_.destruct(instance);
}

// Back at 0 the frame renders as if no threshold had been set, in the mode
// that lays the rays onto the frame.
TEST_F(Frei0rPluginTest, AThresholdBackAtZeroRendersAsNone) {
  const std::vector<std::uint32_t> in = TestFrame();
  f0r_instance_t instance = plugin_.construct(kWidth, kHeight);
  ASSERT_NE(instance, nullptr);
  // Set before the first render, so that the frames compared differ in the threshold alone.
  SetString(plugin_, instance, kComposite, "over");
  const std::vector<std::uint32_t> none = Render(plugin_, instance, in, 0.0);
  SetDouble(plugin_, instance, kThreshold, 0.6);
  EXPECT_EQ(GetDouble(plugin_, instance, kThreshold), 0.6);
  // Without this check the last comparison would also pass if the threshold were ignored
  // altogether.
  EXPECT_NE(Render(plugin_, instance, in, 0.0), none);
  SetDouble(plugin_, instance, kThreshold, 0.0);
  EXPECT_EQ(Render(plugin_, instance, in, 0.0), none);
  plugin_.destruct(instance);
}

TEST_F(Frei0rPluginTest, ARefusedValueKeepsThePreviousOne) {
  f0r_instance_t instance = plugin_.construct(kWidth, kHeight);
  ASSERT_NE(instance, nullptr);
  const std::vector<std::uint32_t> in = TestFrame();
  // 0.9 differs from the default 0.75, so a refusal that fell back to the default instead of the
  // previous value would be noticed.
  SetDouble(plugin_, instance, kRayLength, 0.9);
  const std::vector<std::uint32_t> before = Render(plugin_, instance, in, 0.0);
  // -100 + 6 x 200 = 1100, beyond Ray Length's valid range; NaN is none.
  testing::internal::CaptureStderr();
  SetDouble(plugin_, instance, kRayLength, 6.0);
  SetDouble(plugin_, instance, kRayLength, std::nan(""));
  SetString(plugin_, instance, kBurst, "sideways");
  SetString(plugin_, instance, kComposite, "multiply");
  SetString(plugin_, instance, kComposite, nullptr);
  SetDouble(plugin_, instance, kThreshold, 1.5);
  SetDouble(plugin_, instance, kThreshold, -0.25);
  SetDouble(plugin_, instance, kThreshold, std::nan(""));
  f0r_param_color_t color{2.0f, 0.0f, 0.0f};
  plugin_.setParam(instance, &color, kColor);
  // The repeat is deliberate: the check below that the colour's message occurs once needs two
  // refusals.
  plugin_.setParam(instance, &color, kColor);
  const std::string said = testing::internal::GetCapturedStderr();
  for (const char* name : {"Ray Length 6 refused", "Ray Length nan refused", "Burst 'sideways'",
                           "Composite 'multiply'", "Color 2,0,0 refused",
                           "Threshold 1.5 refused (outside 0 to 1); it keeps 0",
                           "Threshold -0.25 refused", "Threshold nan refused"}) {
    EXPECT_NE(said.find(name), std::string::npos) << name << " in " << said;
  }
  // The same refused value twice is said once.
  EXPECT_EQ(said.find("Color 2,0,0"), said.rfind("Color 2,0,0")) << said;
  EXPECT_EQ(GetDouble(plugin_, instance, kRayLength), 0.9);
  EXPECT_EQ(GetString(plugin_, instance, kBurst), "fade");
  EXPECT_EQ(GetString(plugin_, instance, kComposite), "replace");
  EXPECT_EQ(GetDouble(plugin_, instance, kThreshold), 0.0);
  // The frame before was rendered at time 0 and this one at 0.04, so equality also requires that
  // time leaves the picture alone.
  EXPECT_EQ(Render(plugin_, instance, in, 0.04), before);
  plugin_.destruct(instance);
}

// A host may make several instances of one filter and set every value on
// each frame (melt builds its graph twice): each refusal is said once until
// the host ends the plug-in, and a long value is cut as the command cuts it.
TEST_F(Frei0rPluginTest, ARefusalIsSaidOnceAcrossInstancesAndCutLikeTheCommand) {
  const std::string huge(100000, 'x');
  // Each value is refused six times, on three frames in each of two instances, and what was
  // written to stderr is returned. EXPECT_NE is used because the ASSERT macros return nothing,
  // which a lambda returning a string does not allow.
  const auto refuseInTwoInstances = [&] {
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 2; ++pass) {
      f0r_instance_t instance = plugin_.construct(kWidth, kHeight);
      EXPECT_NE(instance, nullptr);
      for (int frame = 0; frame < 3; ++frame) {
        SetString(plugin_, instance, kBurst, "sideways");
        SetString(plugin_, instance, kComposite, huge.c_str());
      }
      plugin_.destruct(instance);
    }
    return testing::internal::GetCapturedStderr();
  };
  const auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++n;
    }
    return n;
  };
  const std::string said = refuseInTwoInstances();
  EXPECT_EQ(count(said, "Burst 'sideways' refused"), 1) << said;
  // Only the start of the message is counted, since the value after the quote is cut.
  EXPECT_EQ(count(said, "Composite '"), 1) << said;
  EXPECT_NE(said.find("(100000 characters)"), std::string::npos) << said;
  EXPECT_LT(said.size(), 1000u) << said;
  // Ended and begun again, the host hears it again.
  plugin_.deinit();
  // This leaves the plug-in begun again, so the deinit in TearDown has its matching init.
  ASSERT_EQ(plugin_.init(), 1);
  EXPECT_EQ(count(refuseInTwoInstances(), "Burst 'sideways' refused"), 1);
}

TEST_F(Frei0rPluginTest, InstancesOnManyThreadsRenderAsOneAfterAnother) {
  const std::vector<std::uint32_t> in = TestFrame();
  // The reference frames, one per row of kSettings, each from a fresh instance with nothing else
  // running.
  std::vector<std::vector<std::uint32_t>> serial;
  for (const Settings& settings : kSettings) {
    f0r_instance_t instance = plugin_.construct(kWidth, kHeight);
    ASSERT_NE(instance, nullptr);
    settings.apply(plugin_, instance);
    serial.push_back(Render(plugin_, instance, in, 0.0));
    plugin_.destruct(instance);
  }
  // If two rows gave the default frame, settings leaking from one instance to another could go
  // unseen.
  for (std::size_t i = 1; i < serial.size(); ++i) EXPECT_NE(serial[i], serial[0]) << i;

  // Each instance made, set and rendered on threads of its own, two of them
  // at once on one instance, as MLT does.
  constexpr int kThreadsPerInstance = 2, kRenders = 3;
  // Sized before any thread starts, so each thread writes its own element and nothing is
  // reallocated; no lock is needed.
  std::vector<f0r_instance_t> instances(std::size(kSettings));
  std::vector<std::vector<std::vector<std::uint32_t>>> results(
      std::size(kSettings),
      std::vector<std::vector<std::uint32_t>>(kThreadsPerInstance * kRenders));
  {
    std::vector<std::thread> makers;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      makers.emplace_back([&, i] {
        instances[i] = plugin_.construct(kWidth, kHeight);
        // A failed construct is only skipped here; the assertion after the join reports it, since
        // an ASSERT inside a thread would leave just that thread's function.
        if (instances[i]) kSettings[i].apply(plugin_, instances[i]);
      });
    }
    for (std::thread& t : makers) t.join();
  }
  for (f0r_instance_t instance : instances) ASSERT_NE(instance, nullptr);
  {
    std::vector<std::thread> renderers;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      for (int t = 0; t < kThreadsPerInstance; ++t) {
        renderers.emplace_back([&, i, t] {
          for (int r = 0; r < kRenders; ++r) {
            // Each render has its own slot: thread 1's last render goes to 1 x 3 + 2 = 5, the end
            // of the six. The times are 0, 0.04 and 0.08, yet all are compared with the serial
            // frame made at 0.
            results[i][t * kRenders + r] = Render(plugin_, instances[i], in, 0.04 * r);
          }
        });
      }
    }
    // No instance may be destructed while a thread still renders on it, so all renderers finish
    // first.
    for (std::thread& t : renderers) t.join();
  }
  std::vector<std::thread> destroyers;
  for (f0r_instance_t instance : instances) {
    destroyers.emplace_back([&, instance] { plugin_.destruct(instance); });
  }
  for (std::thread& t : destroyers) t.join();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    for (const std::vector<std::uint32_t>& result : results[i]) {
      EXPECT_EQ(result, serial[i]) << kSettings[i].name;
    }
  }
}

// A module the plug-in cannot use: where init fails, construct fails too.
struct SetUpFailure {
  const char* name;
  const char* module;
  const char* failCommand;  // the stand-in module's command that fails, or nullptr
  // frei0r's init returns 1 for success and 0 for failure. The last row begins well and fails only
  // in construct.
  int initResult;
  const char* said;  // in the message
};
const SetUpFailure kSetUpFailures[] = {
    {"missing", "/nonexistent/Solvane.so", nullptr, 0, "/nonexistent/Solvane.so"},
    {"without MainEntry", CLI_TEST_MODULE_WITHOUT_ENTRY, nullptr, 0, "no MainEntry"},
    {"refusing its global set-up", CLI_TEST_MODULE, "1", 0, "its global set-up: out of memory"},
    {"without the effect's controls", CLI_TEST_MODULE, nullptr, 1, "no control 'Center'"},
};

// Not built on Frei0rPluginTest, whose SetUp insists that init succeeds.
class Frei0rPluginSetUpTest : public testing::TestWithParam<SetUpFailure> {};

TEST_P(Frei0rPluginSetUpTest, FailsInitOrConstructWithAMessageOnceWithoutEndingTheHost) {
  const SetUpFailure& failure = GetParam();
  Plugin plugin;
  // The variables are set before init and stay until both constructs are done, so the whole
  // sequence sees the same module and the same failure.
  setenv("SOLVANE_MODULE", failure.module, 1);
  if (failure.failCommand) setenv("SOLVANE_TEST_FAIL_COMMAND", failure.failCommand, 1);
  setenv("SOLVANE_TEST_FAIL_CODE", "4", 1);  // PF_Err_OUT_OF_MEMORY
  testing::internal::CaptureStderr();
  // Results are kept and checked at the end. An assertion that returned from here would leave
  // stderr captured and the variables set for later tests.
  const int initResult = plugin.init();
  const f0r_instance_t instance = plugin.construct(kWidth, kHeight);
  // The second attempt must fail as well, without repeating the message.
  const f0r_instance_t again = plugin.construct(kWidth, kHeight);
  const std::string said = testing::internal::GetCapturedStderr();
  for (const char* name :
       {"SOLVANE_MODULE", "SOLVANE_TEST_FAIL_COMMAND", "SOLVANE_TEST_FAIL_CODE"}) {
    // The environment belongs to the whole process, and other tests here begin the plug-in too.
    unsetenv(name);
  }
  plugin.deinit();
  EXPECT_EQ(initResult, failure.initResult);
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(again, nullptr);
  const std::size_t first = said.find(failure.said);
  EXPECT_NE(first, std::string::npos) << said;
  // The first and last positions agree when the text occurs once. They also agree when it is
  // absent, which is why the check above comes first.
  EXPECT_EQ(first, said.rfind(failure.said)) << "said more than once: " << said;
}

INSTANTIATE_TEST_SUITE_P(Modules, Frei0rPluginSetUpTest, testing::ValuesIn(kSetUpFailures),
                         [](const testing::TestParamInfo<SetUpFailure>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "without MainEntry" becomes "without_MainEntry". Names must still
                           // differ after the replacement.
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char may hold.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
