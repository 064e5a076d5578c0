// The host's suites the plug-in uses, fetched once the host has said who it
// is, and typed access to its property sets. A host value that is missing
// (an optional property the host leaves out) reads as the fallback given.
#pragma once

#include <array>
#include <string>

#include "ofxImageEffect.h"

namespace cli::openfx {

struct Suites {
  const OfxPropertySuiteV1* property = nullptr;
  const OfxParameterSuiteV1* param = nullptr;
  const OfxImageEffectSuiteV1* imageEffect = nullptr;
  const OfxMessageSuiteV1* message = nullptr;  // V2 begins with V1's member
};

// The host as OfxSetHost or setHost handed it over (a host may hand it
// again, as MLT does for every instance).
void SetHost(const OfxHost* host);
// The suites, fetched on the first call after SetHost: false when the host
// lacks one the plug-in cannot do without (property, parameter, image
// effect). Thread-safe.
bool FetchSuites();
const Suites& TheSuites();

// A message to the user on `effect` (null for none), when the host has the
// suite.
void SayToUser(void* effect, const char* type, const std::string& text);

// Typed reads and writes of one property set; a failed write throws
// std::runtime_error naming the property.
class Properties {
 public:
  explicit Properties(OfxPropertySetHandle set) : set_(set) {}

  std::string String(const char* name, int index = 0, const std::string& fallback = "") const;
  double Double(const char* name, int index = 0, double fallback = 0.0) const;
  int Int(const char* name, int index = 0, int fallback = 0) const;
  void* Pointer(const char* name) const;
  template <std::size_t N>
  std::array<double, N> Doubles(const char* name) const {
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) values[i] = Double(name, static_cast<int>(i));
    return values;
  }
  template <std::size_t N>
  std::array<int, N> Ints(const char* name) const {
    std::array<int, N> values{};
    for (std::size_t i = 0; i < N; ++i) values[i] = Int(name, static_cast<int>(i));
    return values;
  }

  void Set(const char* name, const char* value, int index = 0) const;
  void Set(const char* name, const std::string& value, int index = 0) const {
    Set(name, value.c_str(), index);
  }
  void Set(const char* name, double value, int index = 0) const;
  void Set(const char* name, int value, int index = 0) const;
  void Set(const char* name, void* value) const;

 private:
  OfxPropertySetHandle set_;
};

// The property set of an effect, descriptor or instance.
Properties PropertiesOf(OfxImageEffectHandle effect);

// An instance's clip by name, with its properties; std::runtime_error when
// the host has no such clip.
struct HostClip {
  OfxImageClipHandle handle;
  Properties props;
};
HostClip ClipOf(OfxImageEffectHandle effect, const char* name);

}  // namespace cli::openfx
