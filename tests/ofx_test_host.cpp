/*
 * Plays an OpenFX host in memory for a single plug-in binary: property sets, parameters, clips and
 * images are plain objects whose addresses serve as the opaque handles, and static suite tables
 * turn the plug-in's calls into reads and writes of them. Load must succeed before CreateInstance,
 * and CreateInstance before Render. Render puts its source and output in a thread-local record,
 * from which the clip functions build the images they lend and into which the output is read back
 * when the plug-in releases it. Messages and the count of lent images go to the one current Host
 * through a global pointer.
 */
#include "ofx_test_host.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "half_float.h"

namespace ofx_test {

// Replaces the whole list, so a shorter one leaves no old values behind it. The type of each value
// counts: a property set as an int is found only by an int read.
void PropertySet::Set(const std::string& name, std::vector<Value> v) {
  const std::lock_guard lock(mutex);
  values[name] = std::move(v);
}

// Never fails: an unknown name, an index past the end or a value of another type all give T{},
// that is 0, null or an empty string. Callers that must tell these apart go through GetOne.
template <typename T>
T PropertySet::Get(const std::string& name, std::size_t index) {
  const std::lock_guard lock(mutex);
  const auto found = values.find(name);
  if (found == values.end() || index >= found->second.size()) return T{};
  const T* value = std::get_if<T>(&found->second[index]);
  return value ? *value : T{};
}

namespace {

// One host at a time: the suites' functions have no user data.
Host* gHost = nullptr;

// The render in progress on this thread: images of the source and the
// output are made from it and read back into it.
struct RenderOnThread {
  // Null outside Render, which is how the clip functions know that no render runs on the calling
  // thread.
  const HostStyle* style = nullptr;
  const Picture* full = nullptr;  // the source at full resolution
  Picture scaled;                 // at the render scale
  // Belongs to Render's caller; filled when the output image is released, not while the plug-in
  // writes.
  Picture* output = nullptr;
};
// One record a thread lets several renders of one instance run side by side. It also means that
// the plug-in has to fetch its images on the thread that received the render action.
thread_local RenderOnThread tRender;

// An image lent to the plug-in.
struct Image {
  // Must stay the first member: the plug-in is handed the address of props, and ClipReleaseImage
  // casts it back to the Image.
  PropertySet props;
  std::vector<unsigned char> bytes;
  Picture* output = nullptr;  // the output's, to read back on release
  int width = 0, height = 0, pixelBytes = 0;
  // The layout is copied from the host's style when the image is made, so that release can decode
  // the bytes without looking at the render record.
  std::string depth;
  bool premultiplied = false, negativeRowBytes = false;
};

PropertySet* Of(OfxPropertySetHandle handle) { return reinterpret_cast<PropertySet*>(handle); }
OfxPropertySetHandle HandleOf(PropertySet* set) {
  return reinterpret_cast<OfxPropertySetHandle>(set);
}

// Property suite.
template <typename T, typename In>
OfxStatus SetOne(OfxPropertySetHandle handle, const char* name, int index, In value) {
  if (!handle || index < 0) return kOfxStatErrBadHandle;
  PropertySet& set = *Of(handle);
  const std::lock_guard lock(set.mutex);
  std::vector<Value>& values = set.values[name];
  if (values.size() <= static_cast<std::size_t>(index)) values.resize(index + 1, T{});
  values[index] = T(value);
  return kOfxStatOK;
}

// Gives each failure its own status: an unknown name, an index outside the list, or a value stored
// as another type. Nothing is converted, so asking for a double where an int is stored fails
// instead of rounding over a mismatch.
template <typename T, typename Out>
OfxStatus GetOne(OfxPropertySetHandle handle, const char* name, int index, Out* value) {
  if (!handle || !value) return kOfxStatErrBadHandle;
  PropertySet& set = *Of(handle);
  const std::lock_guard lock(set.mutex);
  const auto found = set.values.find(name);
  if (found == set.values.end()) return kOfxStatErrUnknown;
  if (index < 0 || static_cast<std::size_t>(index) >= found->second.size()) {
    return kOfxStatErrBadIndex;
  }
  T* stored = std::get_if<T>(&found->second[index]);
  if (!stored) return kOfxStatErrValue;
  if constexpr (std::is_same_v<T, std::string>) {
    *value = stored->data();  // valid until the property changes
  } else {
    *value = *stored;
  }
  return kOfxStatOK;
}

OfxStatus PropSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
  return SetOne<void*>(h, n, i, v);
}
// A null string is stored as an empty one, since std::string cannot be built from null.
OfxStatus PropSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
  return SetOne<std::string>(h, n, i, v ? v : "");
}
OfxStatus PropSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) {
  return SetOne<double>(h, n, i, v);
}
OfxStatus PropSetInt(OfxPropertySetHandle h, const char* n, int i, int v) {
  return SetOne<int>(h, n, i, v);
}
OfxStatus PropGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) {
  return GetOne<void*>(h, n, i, v);
}
OfxStatus PropGetString(OfxPropertySetHandle h, const char* n, int i, char** v) {
  return GetOne<std::string>(h, n, i, v);
}
OfxStatus PropGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) {
  return GetOne<double>(h, n, i, v);
}
OfxStatus PropGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) {
  return GetOne<int>(h, n, i, v);
}
// Called without arguments by the lambdas in the suite tables: each lambda has its slot's exact
// signature and passes on only the refusal.
template <typename... A>
OfxStatus Unsupported(A...) {
  return kOfxStatErrUnsupported;
}
OfxStatus PropReset(OfxPropertySetHandle, const char*) { return kOfxStatErrUnsupported; }
OfxStatus PropGetDimension(OfxPropertySetHandle h, const char* n, int* count) {
  PropertySet& set = *Of(h);
  const std::lock_guard lock(set.mutex);
  const auto found = set.values.find(n);
  if (found == set.values.end()) return kOfxStatErrUnknown;
  *count = static_cast<int>(found->second.size());
  return kOfxStatOK;
}

// Filled by position, so the entries must keep the order of the members in the OpenFX struct. The
// refused entries are the ones that set or get N values in one call.
const OfxPropertySuiteV1 kPropertySuite{
    PropSetPointer,
    PropSetString,
    PropSetDouble,
    PropSetInt,
    [](OfxPropertySetHandle, const char*, int, void* const*) { return Unsupported(); },
    [](OfxPropertySetHandle, const char*, int, const char* const*) { return Unsupported(); },
    [](OfxPropertySetHandle, const char*, int, const double*) { return Unsupported(); },
    [](OfxPropertySetHandle, const char*, int, const int*) { return Unsupported(); },
    PropGetPointer,
    PropGetString,
    PropGetDouble,
    PropGetInt,
    [](OfxPropertySetHandle, const char*, int, void**) { return Unsupported(); },
    [](OfxPropertySetHandle, const char*, int, char**) { return Unsupported(); },
    [](OfxPropertySetHandle, const char*, int, double*) { return Unsupported(); },
    [](OfxPropertySetHandle, const char*, int, int*) { return Unsupported(); },
    PropReset,
    PropGetDimension};

// Parameter suite.
ParamSet* Of(OfxParamSetHandle handle) { return reinterpret_cast<ParamSet*>(handle); }

// A second definition of a name is refused and leaves the first untouched. The Param lives on the
// heap, so its handles hold while others are added, and `order` records the order of definition,
// which CreateInstance follows when it copies the parameters.
OfxStatus ParamDefine(OfxParamSetHandle set, const char* type, const char* name,
                      OfxPropertySetHandle* props) {
  ParamSet& params = *Of(set);
  if (params.params.count(name)) return kOfxStatErrExists;
  auto param = std::make_unique<Param>();
  param->type = type;
  param->props.Set(kOfxParamPropType, {std::string(type)});
  param->props.Set(kOfxPropName, {std::string(name)});
  if (props) *props = HandleOf(&param->props);
  params.order.push_back(name);
  params.params[name] = std::move(param);
  return kOfxStatOK;
}

// The plug-in may want only the handle or only the properties: a null pointer for either is
// skipped.
OfxStatus ParamGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* param,
                         OfxPropertySetHandle* props) {
  ParamSet& params = *Of(set);
  const auto found = params.params.find(name);
  if (found == params.params.end()) return kOfxStatErrUnknown;
  if (param) *param = reinterpret_cast<OfxParamHandle>(found->second.get());
  if (props) *props = HandleOf(&found->second->props);
  return kOfxStatOK;
}

// How many values a parameter has, and so how many pointers ParamGetValueAtTime takes from its
// variable arguments: 2 for a point, 3 for RGB, 4 for RGBA. A type not named here counts as one
// value.
int Dimensions(const std::string& type) {
  if (type == kOfxParamTypeDouble2D || type == kOfxParamTypeInteger2D) return 2;
  if (type == kOfxParamTypeRGB || type == kOfxParamTypeDouble3D) return 3;
  if (type == kOfxParamTypeRGBA) return 4;
  return 1;
}

// Types whose values cross the suite as int; the rest cross as double. DefaultOf relies on the
// same split to read the default with the type it was stored in.
bool IsInteger(const std::string& type) {
  return type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean ||
         type == kOfxParamTypeChoice || type == kOfxParamTypeInteger2D;
}

// Values are read in render, at the action's time only: the other getters
// and setters take varargs too and refuse.
OfxStatus RefusedValue(OfxParamHandle, ...) { return kOfxStatErrUnsupported; }
OfxStatus RefusedValueAtTime(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus RefusedIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }

// Writes one value through each pointer the plug-in passed. A 2D double holding {12, 20} takes two
// double pointers and gives 12 and 20; a choice holding 3.0 takes one int pointer and gives 3. The
// parameter's value function must be set by then, which Render sees to before it sends any action.
OfxStatus ParamGetValueAtTime(OfxParamHandle handle, OfxTime time, ...) {
  Param& param = *reinterpret_cast<Param*>(handle);
  const std::vector<double> value = param.value(time);
  va_list args;
  va_start(args, time);
  for (int i = 0; i < Dimensions(param.type); ++i) {
    // A list shorter than the type's dimension is filled up with zeros, so every pointer passed
    // gets a value.
    const double v = i < static_cast<int>(value.size()) ? value[i] : 0.0;
    // The pointer type must match what the plug-in passed: reading a variable argument as another
    // type is undefined behaviour.
    if (IsInteger(param.type)) {
      *va_arg(args, int*) = static_cast<int>(v);
    } else {
      *va_arg(args, double*) = v;
    }
  }
  va_end(args);
  return kOfxStatOK;
}

// Also filled by position. RefusedValue and RefusedValueAtTime each stand in two slots, as the
// signatures agree; reading a value at a given time is the one value access that works.
const OfxParameterSuiteV1 kParameterSuite{
    ParamDefine,
    ParamGetHandle,
    [](OfxParamSetHandle, OfxPropertySetHandle*) { return Unsupported(); },
    [](OfxParamHandle, OfxPropertySetHandle*) { return Unsupported(); },
    RefusedValue,
    ParamGetValueAtTime,
    RefusedValueAtTime,
    RefusedIntegral,
    RefusedValue,
    RefusedValueAtTime,
    [](OfxParamHandle, unsigned int*) { return Unsupported(); },
    [](OfxParamHandle, unsigned int, OfxTime*) { return Unsupported(); },
    [](OfxParamHandle, OfxTime, int, int*) { return Unsupported(); },
    [](OfxParamHandle, OfxTime) { return Unsupported(); },
    [](OfxParamHandle) { return Unsupported(); },
    [](OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) { return Unsupported(); },
    [](OfxParamSetHandle, const char*) { return Unsupported(); },
    [](OfxParamSetHandle) { return Unsupported(); }};

// Image-effect suite.
Effect* Of(OfxImageEffectHandle handle) { return reinterpret_cast<Effect*>(handle); }
Clip* Of(OfxImageClipHandle handle) { return reinterpret_cast<Clip*>(handle); }

OfxStatus GetPropertySet(OfxImageEffectHandle effect, OfxPropertySetHandle* props) {
  *props = HandleOf(&Of(effect)->props);
  return kOfxStatOK;
}
OfxStatus GetParamSet(OfxImageEffectHandle effect, OfxParamSetHandle* params) {
  *params = reinterpret_cast<OfxParamSetHandle>(&Of(effect)->params);
  return kOfxStatOK;
}
// Unlike ParamDefine, a second definition of a name replaces the clip and frees the earlier one,
// which ends the handles given out for it.
OfxStatus ClipDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* props) {
  auto& clip = Of(effect)->clips[name];
  clip = std::make_unique<Clip>();
  clip->props.Set(kOfxPropName, {std::string(name)});
  if (props) *props = HandleOf(&clip->props);
  return kOfxStatOK;
}
OfxStatus ClipGetHandle(OfxImageEffectHandle effect, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  const auto found = Of(effect)->clips.find(name);
  if (found == Of(effect)->clips.end()) return kOfxStatErrUnknown;
  if (clip) *clip = reinterpret_cast<OfxImageClipHandle>(found->second.get());
  if (props) *props = HandleOf(&found->second->props);
  return kOfxStatOK;
}
OfxStatus ClipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* props) {
  *props = HandleOf(&Of(clip)->props);
  return kOfxStatOK;
}

// The last line serves both 16-bit integers and half floats.
int SampleBytes(const std::string& depth) {
  if (depth == kOfxBitDepthByte) return 1;
  if (depth == kOfxBitDepthFloat) return 4;
  return 2;
}

// The memory of row y (0 the bottom row) of an image.
unsigned char* RowAt(Image& image, int y) {
  // Rows count from the bottom, as OpenFX has them, while the buffer may hold them either way.
  // With 32 rows and negative row bytes, row 0 is stored as row 31, at the end of the buffer;
  // otherwise it is stored first.
  const int top = image.height - 1 - y;
  const int stored = image.negativeRowBytes ? top : y;
  return image.bytes.data() + static_cast<std::size_t>(stored) * image.width * image.pixelBytes;
}

// Rounds to the nearest step of an integer depth: 0.5 at 8 bits is 127.5 and becomes 128. Nothing
// is clamped, so integer depths need values from 0 to 1.
void Store(Image& image, unsigned char* at, double value) {
  if (image.depth == kOfxBitDepthByte) {
    *at = static_cast<std::uint8_t>(std::lround(value * 255.0));
  } else if (image.depth == kOfxBitDepthShort) {
    const auto v = static_cast<std::uint16_t>(std::lround(value * 65535.0));
    // Copied bytewise, as the buffer is a plain array of unsigned char and is not to be written
    // through a pointer to another type.
    std::memcpy(at, &v, 2);
  } else if (image.depth == kOfxBitDepthHalf) {
    const std::uint16_t v = cli::openfx::FloatToHalf(static_cast<float>(value));
    std::memcpy(at, &v, 2);
  } else {
    const auto v = static_cast<float>(value);
    std::memcpy(at, &v, 4);
  }
}

// The inverse of Store: a byte of 128 reads as 128 / 255, about 0.502. Floats and halves come back
// unscaled, so they may lie outside 0 to 1.
double Load(const Image& image, const unsigned char* at) {
  if (image.depth == kOfxBitDepthByte) return *at / 255.0;
  if (image.depth == kOfxBitDepthShort) {
    std::uint16_t v;
    std::memcpy(&v, at, 2);
    return v / 65535.0;
  }
  if (image.depth == kOfxBitDepthHalf) {
    std::uint16_t v;
    std::memcpy(&v, at, 2);
    return cli::openfx::HalfToFloat(v);
  }
  float v;
  std::memcpy(&v, at, 4);
  return v;
}

// The picture the host holds for a clip at the render scale: pixel (i, j),
// top row first, is pixel (N i, N j) of the full picture, as a proxy of the
// command's --resolution is.
Picture Scaled(const Picture& full, double renderScale) {
  // The step between the pixels kept: a scale of 0.5 gives 2, and 1 keeps every pixel.
  const int n = static_cast<int>(std::lround(1.0 / renderScale));
  // Sizes round up, so a last odd column or row is kept: 5 pixels at a step of 2 give 3, taken
  // from columns 0, 2 and 4. The last index read is therefore still inside the full picture.
  Picture scaled{(full.width + n - 1) / n, (full.height + n - 1) / n, {}};
  for (int j = 0; j < scaled.height; ++j) {
    for (int i = 0; i < scaled.width; ++i) {
      const float* p = &full.rgba[(static_cast<std::size_t>(j) * n * full.width + i * n) * 4];
      scaled.rgba.insert(scaled.rgba.end(), p, p + 4);
    }
  }
  return scaled;
}

// Lends a new image of the whole scaled picture, whatever time or region is asked for. The plug-in
// owns it from here until ClipReleaseImage takes it back, so each image fetched has to be released
// once.
OfxStatus ClipGetImage(OfxImageClipHandle handle, OfxTime, const OfxRectD*,
                       OfxPropertySetHandle* imageHandle) {
  if (!tRender.style) return kOfxStatFailed;
  const HostStyle& style = *tRender.style;
  // Clips are told apart by name alone: every clip but the output gets the source picture.
  const bool output =
      Of(handle)->props.Get<std::string>(kOfxPropName) == kOfxImageEffectOutputClipName;
  const Picture& source = tRender.scaled;
  auto image = std::make_unique<Image>();
  image->width = source.width;
  image->height = source.height;
  image->depth = style.depth;
  image->pixelBytes = 4 * SampleBytes(style.depth);
  image->premultiplied = style.premultiplied;
  image->negativeRowBytes = style.negativeRowBytes;
  // The output starts as zeros, that is transparent black, so pixels the plug-in leaves unwritten
  // show up the same on each run.
  image->bytes.assign(static_cast<std::size_t>(image->width) * image->height * image->pixelBytes,
                      0);
  if (output) {
    image->output = tRender.output;
  } else {
    for (int y = 0; y < image->height; ++y) {
      unsigned char* row = RowAt(*image, y);
      for (int x = 0; x < image->width; ++x) {
        // Pictures hold their top row first and y counts from the bottom, so the row is flipped
        // here: of 32 rows, y = 0 reads row 31 of the picture.
        const float* p =
            &source.rgba[(static_cast<std::size_t>(image->height - 1 - y) * image->width + x) * 4];
        for (int c = 0; c < 4; ++c) {
          // Only colour is multiplied, in double before Store rounds it; alpha goes through as it
          // is.
          const double v = style.premultiplied && c < 3 ? double{p[c]} * p[3] : p[c];
          Store(*image, row + (x * 4 + c) * SampleBytes(style.depth), v);
        }
      }
    }
  }
  PropertySet& p = image->props;
  const int rowBytes = image->width * image->pixelBytes;
  p.Set(kOfxPropType, {std::string(kOfxTypeImage)});
  // Points at the bottom row, wherever it is stored. With negative row bytes that is the last row
  // in memory, and the plug-in moves up the image by adding the negative stride: at 48 RGBA bytes
  // a row is 192 bytes, and each step adds -192.
  p.Set(kOfxImagePropData, {static_cast<void*>(RowAt(*image, 0))});
  // In pixels at the render scale, not in canonical units: 48x32 at half scale gives 0, 0, 24, 16.
  p.Set(kOfxImagePropBounds, {0, 0, image->width, image->height});
  p.Set(kOfxImagePropRegionOfDefinition, {0, 0, image->width, image->height});
  p.Set(kOfxImagePropRowBytes, {style.negativeRowBytes ? -rowBytes : rowBytes});
  p.Set(kOfxImageEffectPropPixelDepth, {style.depth});
  p.Set(kOfxImageEffectPropComponents, {std::string(kOfxImageComponentRGBA)});
  p.Set(kOfxImageEffectPropPreMultiplication,
        {std::string(style.premultiplied ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied)});
  p.Set(kOfxImagePropPixelAspectRatio, {style.pixelAspect});
  p.Set(kOfxImageEffectPropRenderScale, {style.renderScale, style.renderScale});
  p.Set(kOfxImagePropField, {std::string(kOfxImageFieldNone)});
  *imageHandle = HandleOf(&image.release()->props);
  // Balanced by the decrement in ClipReleaseImage, so a count other than 0 after a render means an
  // image was not given back.
  ++gHost->imagesHeld;
  return kOfxStatOK;
}

// Takes ownership back and frees the image on return. For the output this is also the moment the
// pixels are read, so an output image that is never released leaves the caller's picture as it
// was.
OfxStatus ClipReleaseImage(OfxPropertySetHandle handle) {
  // props is the image's first member.
  std::unique_ptr<Image> image(reinterpret_cast<Image*>(Of(handle)));
  if (image->output) {
    Picture& out = *image->output;
    // Starts the picture afresh, so one that already held pixels is replaced and not appended to.
    out = {image->width, image->height, {}};
    for (int j = 0; j < image->height; ++j) {
      // Walks from the top row down, as pictures are held: j = 0 reads row height - 1.
      const unsigned char* row = RowAt(*image, image->height - 1 - j);
      for (int x = 0; x < image->width; ++x) {
        double v[4];
        for (int c = 0; c < 4; ++c) {
          v[c] = Load(*image, row + (x * 4 + c) * SampleBytes(image->depth));
        }
        // Back to straight colour: 0.25 at alpha 0.5 becomes 0.5. Where alpha is 0 the colour
        // cannot be recovered and is set to 0, which also avoids a division by zero.
        for (int c = 0; c < 3 && image->premultiplied; ++c) v[c] = v[3] > 0.0 ? v[c] / v[3] : 0.0;
        for (const double channel : v) out.rgba.push_back(static_cast<float>(channel));
      }
    }
  }
  --gHost->imagesHeld;
  return kOfxStatOK;
}

// In canonical coordinates, which do not depend on the render scale: the full 48x32 picture with a
// pixel aspect of 2 spans 96 by 32, even when the images lent are a smaller proxy.
OfxStatus ClipGetRegionOfDefinition(OfxImageClipHandle, OfxTime, OfxRectD* bounds) {
  if (!tRender.style) return kOfxStatFailed;
  *bounds = {0.0, 0.0, tRender.full->width * tRender.style->pixelAspect,
             static_cast<double>(tRender.full->height)};
  return kOfxStatOK;
}

// The slot that returns 0 is the abort query, so a render is never told to stop early. The image
// memory functions after it are refused.
const OfxImageEffectSuiteV1 kImageEffectSuite{
    GetPropertySet,
    GetParamSet,
    ClipDefine,
    ClipGetHandle,
    ClipGetPropertySet,
    ClipGetImage,
    ClipReleaseImage,
    ClipGetRegionOfDefinition,
    [](OfxImageEffectHandle) { return 0; },
    [](OfxImageEffectHandle, size_t, OfxImageMemoryHandle*) { return Unsupported(); },
    [](OfxImageMemoryHandle) { return Unsupported(); },
    [](OfxImageMemoryHandle, void**) { return Unsupported(); },
    [](OfxImageMemoryHandle) { return Unsupported(); }};

// Keeps the message as "type: text" for the tests to inspect. Text beyond 4095 characters is cut
// by vsnprintf, and the lock lets renders on several threads report at once.
OfxStatus Message(void*, const char* type, const char*, const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::lock_guard lock(gHost->messagesMutex);
  gHost->messages.push_back(std::string(type) + ": " + text);
  return kOfxStatOK;
}
const OfxMessageSuiteV1 kMessageSuite{Message};

// Compares names by content, since the plug-in's string constants have other addresses than the
// host's. A null answer tells the plug-in that the suite or that version of it is not offered.
const void* FetchSuite(OfxPropertySetHandle, const char* name, int version) {
  const std::string_view suite(name);
  if (suite == kOfxPropertySuite && version == 1) return &kPropertySuite;
  if (suite == kOfxParameterSuite && version == 1) return &kParameterSuite;
  if (suite == kOfxImageEffectSuite && version == 1) return &kImageEffectSuite;
  if (suite == kOfxMessageSuite && version == 1) return &kMessageSuite;
  return nullptr;
}

}  // namespace

// Becomes the current host before any plug-in code can run, as the suite functions reach it
// through the global pointer. A second Host alive at the same time would take over the first one's
// messages and image count.
Host::Host(HostStyle style) : style_(std::move(style)) {
  gHost = this;
  hostProps_.Set(kOfxPropType, {std::string(kOfxTypeImageEffectHost)});
  hostProps_.Set(kOfxPropName, {std::string("org.solvane.testhost")});
  hostProps_.Set(kOfxImageEffectPropSupportsMultiResolution, {1});
  hostProps_.Set(kOfxImageEffectPropSupportsTiles, {0});
  hostProps_.Set(kOfxImageEffectPropSupportedComponents, {std::string(kOfxImageComponentRGBA)});
  host_.host = HandleOf(&hostProps_);
  host_.fetchSuite = FetchSuite;
}

// Unloads first: the plug-in may still call the suites while its instances are destroyed, and
// those need the global pointer.
Host::~Host() {
  Unload();
  gHost = nullptr;
}

// Needs plugin_ set. Actions without arguments pass null property sets.
OfxStatus Host::Call(const char* action, void* handle, PropertySet* in, PropertySet* out) {
  return plugin_->mainEntry(action, handle, in ? HandleOf(in) : nullptr,
                            out ? HandleOf(out) : nullptr);
}

// Throws when the binary cannot be opened or lacks the entry points, as then there is nothing to
// test; returns false when the plug-in itself refuses, which a test may expect.
bool Host::Load(const std::string& binary) {
  library_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) throw std::runtime_error(dlerror());
  using Count = int (*)();
  using Get = OfxPlugin* (*)(int);
  using SetHostFunction = OfxStatus (*)(const OfxHost*);
  const auto count = reinterpret_cast<Count>(dlsym(library_, "OfxGetNumberOfPlugins"));
  const auto get = reinterpret_cast<Get>(dlsym(library_, "OfxGetPlugin"));
  if (!count || !get) throw std::runtime_error("the binary exports no OpenFX entry points");
  // OfxSetHost is optional, but where it is exported it has to run before the plug-ins are
  // counted, since a binary may decide by the host which ones to offer.
  if (const auto setHost = reinterpret_cast<SetHostFunction>(dlsym(library_, "OfxSetHost"))) {
    if (setHost(&host_) != kOfxStatOK) return false;
  }
  // Exactly one plug-in is expected, and the rest of the host talks to that one only.
  if (count() != 1 || !(plugin_ = get(0))) return false;
  if (std::string_view(plugin_->pluginApi) != kOfxImageEffectPluginApi) return false;
  // The host must be set before the load action, in which a plug-in usually fetches its suites.
  plugin_->setHost(&host_);
  if (Call(kOfxActionLoad, nullptr, nullptr, nullptr) != kOfxStatOK) return false;
  descriptor_.props.Set(kOfxPropType, {std::string(kOfxTypeImageEffect)});
  return Call(kOfxActionDescribe, &descriptor_, nullptr, nullptr) == kOfxStatOK;
}

// Gives each clip, source and output alike, the same depth, components and aspect, taken from the
// style. CreateInstance decides whether this happens before or after the plug-in's create action.
void Host::SetClipProperties(Effect& instance) {
  for (auto& [name, clip] : instance.clips) {
    PropertySet& p = clip->props;
    p.Set(kOfxPropType, {std::string(kOfxTypeClip)});
    p.Set(kOfxImageEffectPropPixelDepth, {style_.depth});
    p.Set(kOfxImageEffectPropComponents, {std::string(kOfxImageComponentRGBA)});
    p.Set(kOfxImageEffectPropPreMultiplication,
          {std::string(style_.premultiplied ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied)});
    p.Set(kOfxImagePropPixelAspectRatio, {style_.pixelAspect});
    p.Set(kOfxImageEffectPropFrameRate, {style_.frameRate});
    p.Set(kOfxImageClipPropConnected, {1});
  }
}

// Lets the plug-in describe itself for the style's context on a separate Effect, then builds the
// instance from that description. Returns null when either action fails, and then nothing is kept.
Effect* Host::CreateInstance() {
  auto context = std::make_unique<Effect>();
  PropertySet in;
  in.Set(kOfxImageEffectPropContext, {style_.context});
  if (Call(kOfxImageEffectActionDescribeInContext, context.get(), &in, nullptr) != kOfxStatOK) {
    return nullptr;
  }
  auto instance = std::make_unique<Effect>();
  instance->props.Set(kOfxPropType, {std::string(kOfxTypeImageEffectInstance)});
  instance->props.Set(kOfxImageEffectPropContext, {style_.context});
  instance->props.Set(kOfxImageEffectPropFrameRate, {style_.frameRate});
  // Starts as null so that Unload can see whether the plug-in attached data of its own to the
  // instance.
  instance->props.Set(kOfxPropInstanceData, {static_cast<void*>(nullptr)});
  for (const std::string& name : context->params.order) {
    const Param& described = *context->params.params[name];
    auto param = std::make_unique<Param>();
    param->type = described.type;
    // Copies the described values, defaults included, so a change to the instance's properties
    // does not reach the description.
    param->props.values = described.props.values;
    instance->params.params[name] = std::move(param);
    instance->params.order.push_back(name);
  }
  for (const auto& [name, clip] : context->clips) {
    instance->clips[name] = std::make_unique<Clip>();
    instance->clips[name]->props.Set(kOfxPropName, {name});
  }
  // With this off, the clips carry only their names during the create action and get the rest
  // right after it, which checks that the plug-in does not depend on depth or aspect that early.
  if (style_.clipPropertiesAtCreate) SetClipProperties(*instance);
  if (Call(kOfxActionCreateInstance, instance.get(), nullptr, nullptr) != kOfxStatOK) {
    return nullptr;
  }
  if (!style_.clipPropertiesAtCreate) SetClipProperties(*instance);
  // Taken before the move empties the pointer. The Host goes on owning the instance, and the
  // caller's pointer holds until Unload.
  Effect* made = instance.get();
  const std::lock_guard lock(instancesMutex_);
  contexts_.push_back(std::move(context));
  instances_.push_back(std::move(instance));
  return made;
}

// Sends the action only; the memory stays until Unload clears the list.
void Host::DestroyInstance(Effect* instance) {
  Call(kOfxActionDestroyInstance, instance, nullptr, nullptr);
}

// Makes the value the same at every time. A name the plug-in did not define throws
// std::out_of_range, so a misspelt parameter stops the test. Values set here are kept by Render,
// which fills in only the missing ones.
void Host::SetValue(Effect* instance, const std::string& name, std::vector<double> value) {
  instance->params.params.at(name)->value = [value](OfxTime) { return value; };
}

// The parameter's default as the host hands it over: a normalised point
// default in canonical coordinates, unless the host leaves it as it is.
std::vector<double> DefaultOf(Param& param, const HostStyle& style, const Picture& full) {
  std::vector<double> value;
  for (int i = 0; i < Dimensions(param.type); ++i) {
    value.push_back(IsInteger(param.type) ? param.props.Get<int>(kOfxParamPropDefault, i)
                                          : param.props.Get<double>(kOfxParamPropDefault, i));
  }
  if (param.props.Get<std::string>(kOfxParamPropDefaultCoordinateSystem) ==
          kOfxParamCoordinatesNormalised &&
      style.normalisedDefaultsConverted) {
    // Scales a fraction of the frame to canonical units: {0.5, 0.5} on 48x32 with an aspect of 2
    // becomes {48, 16}. Such a parameter must have two values.
    value[0] *= full.width * style.pixelAspect;
    value[1] *= full.height;
  }
  return value;
}

// Runs one frame on the calling thread: sets up the render record, fills in defaults, asks for
// clip preferences, then renders. True only if both actions succeed; the picture is in `output`
// once the plug-in has released its output image.
bool Host::Render(Effect* instance, const Picture& source, OfxTime time, Picture& output) {
  // Set before any action, since the clip functions fail without it. It points into the caller's
  // source and output, which must live until the render ends.
  tRender = {&style_, &source, Scaled(source, style_.renderScale), &output};
  for (auto& [name, param] : instance->params.params) {
    // Done here and not at creation because a normalised default needs the size of the source. The
    // value then stays: later renders find it set and only read it, so an instance shared by
    // threads should have rendered once before they start.
    if (!param->value) {
      param->value = [value = DefaultOf(*param, style_, source)](OfxTime) { return value; };
    }
  }
  PropertySet preferences;
  const OfxStatus preferred =
      Call(kOfxImageEffectActionGetClipPreferences, instance, nullptr, &preferences);
  PropertySet in;
  in.Set(kOfxPropTime, {time});
  in.Set(kOfxImageEffectPropFieldToRender, {std::string(kOfxImageFieldNone)});
  // The whole frame in pixels at the render scale, matching the bounds of the images lent.
  in.Set(kOfxImageEffectPropRenderWindow, {0, 0, tRender.scaled.width, tRender.scaled.height});
  in.Set(kOfxImageEffectPropRenderScale, {style_.renderScale, style_.renderScale});
  in.Set(kOfxImageEffectPropSequentialRenderStatus, {0});
  in.Set(kOfxImageEffectPropInteractiveRenderStatus, {0});
  const OfxStatus rendered = Call(kOfxImageEffectActionRender, instance, &in, nullptr);
  // Drops the pointers to the caller's pictures, so a clip call on this thread after the render
  // fails instead of reaching into them.
  tRender = {};
  // A plug-in with no preferences of its own may answer with the default reply, but the render
  // action has to return kOfxStatOK itself.
  return (preferred == kOfxStatOK || preferred == kOfxStatReplyDefault) && rendered == kOfxStatOK;
}

// Does nothing without a plug-in, so the destructor may call it again after a test has. Instances
// made before are gone afterwards, and Load has to come first again.
void Host::Unload() {
  if (!plugin_) return;
  for (auto& instance : instances_) {
    // Only instances to which the plug-in attached data get the destroy action. It comes before
    // the unload action, while the plug-in can still free what it holds.
    if (instance->props.Get<void*>(kOfxPropInstanceData)) DestroyInstance(instance.get());
  }
  Call(kOfxActionUnload, nullptr, nullptr, nullptr);
  plugin_ = nullptr;
  // Freed only after the unload action, so handles the plug-in still holds stay valid through its
  // last call.
  instances_.clear();
  contexts_.clear();
  // Kept loaded: a plug-in's thread-local storage outlives an unload.
}

}  // namespace ofx_test
