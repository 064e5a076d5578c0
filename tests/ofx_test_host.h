// A small OpenFX host for the tests, written from the API's facts: it loads a
// bundle's binary, describes the effect, makes instances and renders frames
// as MLT's openfx module and Natron do (see HostStyle), with every image the
// plug-in fetches handed back counted.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "ofxImageEffect.h"

namespace ofx_test {

// How a host lays out and hands over what a real one does.
struct HostStyle {
  std::string context = kOfxImageEffectContextFilter;
  std::string depth = kOfxBitDepthByte;     // of every clip
  bool premultiplied = false;               // the source's alpha
  bool negativeRowBytes = false;            // rows stored top first in memory, as MLT does
  bool normalisedDefaultsConverted = true;  // MLT hands a normalised default over as it is
  bool clipPropertiesAtCreate = true;       // MLT sets them only after CreateInstance
  double frameRate = 25.0;                  // MLT gives the plug-in none (0)
  double renderScale = 1.0;
  double pixelAspect = 1.0;
};

using Value = std::variant<int, double, std::string, void*>;

struct PropertySet {
  std::mutex mutex;
  std::map<std::string, std::vector<Value>> values;
  void Set(const std::string& name, std::vector<Value> v);
  template <typename T>
  T Get(const std::string& name, std::size_t index = 0);
};

struct Param {
  std::string type;
  PropertySet props;
  // The value at a time, one number a dimension (ints too); empty: the default.
  std::function<std::vector<double>(OfxTime)> value;
};

struct ParamSet {
  std::map<std::string, std::unique_ptr<Param>> params;
  std::vector<std::string> order;
};

// Straight RGBA in 0..1 floats, top row first: what the tests hand the host,
// which stores it at the clip's depth and layout.
struct Picture {
  int width = 0, height = 0;
  std::vector<float> rgba;
};

struct Clip {
  PropertySet props;
};

struct Effect {
  PropertySet props;
  ParamSet params;
  std::map<std::string, std::unique_ptr<Clip>> clips;
};

class Host {
 public:
  explicit Host(HostStyle style);
  ~Host();

  // Loads the binary, sets the host, Load and Describe; false with the
  // host's messages when the plug-in refuses.
  bool Load(const std::string& binary);
  // DescribeInContext, then an instance of it; null when the plug-in fails.
  Effect* CreateInstance();
  void DestroyInstance(Effect* instance);
  // Renders frame `time` of `source` on `instance`: the output, straight,
  // top row first, at the render scale. False when the plug-in fails.
  bool Render(Effect* instance, const Picture& source, OfxTime time, Picture& output);
  void Unload();

  OfxPlugin* Plugin() const { return plugin_; }

  // Sets the value of an instance's parameter at every time.
  static void SetValue(Effect* instance, const std::string& name, std::vector<double> value);

  // What the plug-in said, and the images it holds now.
  std::mutex messagesMutex;
  std::vector<std::string> messages;
  std::atomic<int> imagesHeld{0};

 private:
  OfxStatus Call(const char* action, void* handle, PropertySet* in, PropertySet* out);
  void SetClipProperties(Effect& instance);

  HostStyle style_;
  void* library_ = nullptr;
  OfxPlugin* plugin_ = nullptr;
  PropertySet hostProps_;
  OfxHost host_{};
  Effect descriptor_;
  std::vector<std::unique_ptr<Effect>> contexts_, instances_;
  std::mutex instancesMutex_;
};

}  // namespace ofx_test
