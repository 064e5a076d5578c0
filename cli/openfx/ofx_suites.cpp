/*
 * Keeps the host's function tables and wraps calls to them. The order matters: SetHost stores the
 * host, FetchSuites then asks it for the suites, and only after that has returned true may the
 * property and clip functions be used, since they read gSuites without a lock or a null test.
 * SayToUser alone does nothing when its suite is absent. Reading a property falls back to a
 * default or null when the host fails; writing one throws.
 */
#include "ofx_suites.h"

#include <mutex>
#include <stdexcept>

namespace cli::openfx {
namespace {

std::mutex gMutex;  // guards the two below
const OfxHost* gHost = nullptr;
// Fetched once and kept while the binary is loaded, as the API promises the
// pointers stay valid: render threads read them without a lock.
Suites gSuites;

template <typename Suite>
const Suite* Fetch(const char* name, int version) {
  // Needs gMutex held and gHost set; a suite the host does not offer comes back null.
  return static_cast<const Suite*>(gHost->fetchSuite(gHost->host, name, version));
}

void Check(OfxStatus status, const char* name) {
  if (status != kOfxStatOK) {
    throw std::runtime_error(std::string("the host refused property ") + name + " (status " +
                             std::to_string(status) + ")");
  }
}

}  // namespace

void SetHost(const OfxHost* host) {
  const std::lock_guard lock(gMutex);
  // A null host leaves the one already stored in place.
  if (host) gHost = host;
}

bool FetchSuites() {
  const std::lock_guard lock(gMutex);
  if (!gHost || !gHost->fetchSuite) return false;
  // Once the property suite is there, later calls fetch nothing and report the earlier outcome;
  // without it, the next call asks again.
  if (!gSuites.property) {
    gSuites.property = Fetch<OfxPropertySuiteV1>(kOfxPropertySuite, 1);
    gSuites.param = Fetch<OfxParameterSuiteV1>(kOfxParameterSuite, 1);
    gSuites.imageEffect = Fetch<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1);
    // Version 2 starts with the same message function as version 1, so it can be read through the
    // version 1 type.
    gSuites.message = Fetch<OfxMessageSuiteV1>(kOfxMessageSuite, 2);
    if (!gSuites.message) gSuites.message = Fetch<OfxMessageSuiteV1>(kOfxMessageSuite, 1);
  }
  // The message suite is optional and does not count here.
  return gSuites.property && gSuites.param && gSuites.imageEffect;
}

const Suites& TheSuites() { return gSuites; }

void SayToUser(void* effect, const char* type, const std::string& text) {
  // The text goes in as an argument, so a percent sign in it is not read as a format.
  if (gSuites.message) gSuites.message->message(effect, type, nullptr, "%s", text.c_str());
}

std::string Properties::String(const char* name, int index, const std::string& fallback) const {
  char* value = nullptr;
  if (gSuites.property->propGetString(set_, name, index, &value) != kOfxStatOK || !value) {
    return fallback;
  }
  return value;  // copied at once: the host's string lives until its next call
}

double Properties::Double(const char* name, int index, double fallback) const {
  double value = fallback;
  // The fallback is returned outright, as a failed call may still have written to value.
  if (gSuites.property->propGetDouble(set_, name, index, &value) != kOfxStatOK) return fallback;
  return value;
}

int Properties::Int(const char* name, int index, int fallback) const {
  int value = fallback;
  if (gSuites.property->propGetInt(set_, name, index, &value) != kOfxStatOK) return fallback;
  return value;
}

void* Properties::Pointer(const char* name) const {
  void* value = nullptr;
  if (gSuites.property->propGetPointer(set_, name, 0, &value) != kOfxStatOK) return nullptr;
  return value;
}

void Properties::Set(const char* name, const char* value, int index) const {
  Check(gSuites.property->propSetString(set_, name, index, value), name);
}
void Properties::Set(const char* name, double value, int index) const {
  Check(gSuites.property->propSetDouble(set_, name, index, value), name);
}
void Properties::Set(const char* name, int value, int index) const {
  Check(gSuites.property->propSetInt(set_, name, index, value), name);
}
void Properties::Set(const char* name, void* value) const {
  Check(gSuites.property->propSetPointer(set_, name, 0, value), name);
}

Properties PropertiesOf(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = nullptr;
  gSuites.imageEffect->getPropertySet(effect, &props);
  return Properties(props);
}

HostClip ClipOf(OfxImageEffectHandle effect, const char* name) {
  OfxImageClipHandle clip = nullptr;
  OfxPropertySetHandle props = nullptr;
  if (gSuites.imageEffect->clipGetHandle(effect, name, &clip, &props) != kOfxStatOK || !clip) {
    throw std::runtime_error(std::string("the host has no clip ") + name);
  }
  return {clip, Properties(props)};
}

}  // namespace cli::openfx
