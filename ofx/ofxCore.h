// Our declaration of the OpenFX C API's ofxCore.h (1.5.1): the plug-in's entry points, the host and
// plug-in records, generic actions and properties, rectangles, bit depths and status codes. Names,
// values and layouts are the API's own (checked in ofx_abi_checks.cpp), so the published header can
// be put in its place.
#ifndef _ofxCore_h_
#define _ofxCore_h_

#include <limits.h>

#include "stddef.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
// Only the Windows branch asks for an export by itself. Elsewhere the macro is a plain extern, so
// whether the symbol is visible outside the module depends on the compiler's visibility setting or
// on an attribute at the definition.
#define OfxExport extern __declspec(dllexport)
#else
#define OfxExport extern
#endif

// The struct is never defined here, so the handle can only be passed back to the host. Each handle
// type has its own struct tag, which lets the compiler reject one kind given for another.
typedef struct OfxPropertySetStruct* OfxPropertySetHandle;
// ofxMemory.h uses this type and size_t without including anything itself, so this header has to
// come before it.
typedef int OfxStatus;

typedef struct OfxHost {
  OfxPropertySetHandle host;
  // The result is untyped, and the caller must cast it to the struct that matches both name and
  // version: "OfxMessageSuite" with 1 is an OfxMessageSuiteV1, with 2 an OfxMessageSuiteV2. A host
  // without the suite returns null.
  const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
} OfxHost;

// A function type, not a pointer type, hence the star on OfxPlugin's mainEntry. The handle is
// untyped because its meaning depends on the action.
typedef OfxStatus(OfxPluginEntryPoint)(const char* action, const void* handle,
                                       OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

// The host reads this record by memory layout, so the order and types of the fields must not
// change.
typedef struct OfxPlugin {
  const char* pluginApi;
  int apiVersion;
  const char* pluginIdentifier;
  unsigned int pluginVersionMajor;
  unsigned int pluginVersionMinor;
  // Called before the first action reaches mainEntry, so the host pointer is there to fetch suites
  // with.
  void (*setHost)(OfxHost* host);
  OfxPluginEntryPoint* mainEntry;
} OfxPlugin;

// Compare action names by content, as with strcmp: the host passes its own copy of the string, at
// another address.
#define kOfxActionLoad "OfxActionLoad"
#define kOfxActionDescribe "OfxActionDescribe"
#define kOfxActionUnload "OfxActionUnload"
#define kOfxActionPurgeCaches "OfxActionPurgeCaches"
#define kOfxActionSyncPrivateData "OfxActionSyncPrivateData"
#define kOfxActionCreateInstance "OfxActionCreateInstance"
#define kOfxActionDestroyInstance "OfxActionDestroyInstance"
#define kOfxActionInstanceChanged "OfxActionInstanceChanged"
#define kOfxActionBeginInstanceChanged "OfxActionBeginInstanceChanged"
#define kOfxActionEndInstanceChanged "OfxActionEndInstanceChanged"
#define kOfxActionBeginInstanceEdit "OfxActionBeginInstanceEdit"
#define kOfxActionEndInstanceEdit "OfxActionEndInstanceEdit"

// Valid indices run from 0 to OfxGetNumberOfPlugins() - 1. The record remains the plug-in's
// property and must outlive the call.
OfxExport OfxPlugin* OfxGetPlugin(int nth);
OfxExport int OfxGetNumberOfPlugins(void);
// Absent before 1.5: a plug-in must work when the host never calls it.
OfxExport OfxStatus OfxSetHost(const OfxHost* host);

#define kOfxPropAPIVersion "OfxPropAPIVersion"
#define kOfxPropTime "OfxPropTime"
#define kOfxPropIsInteractive "OfxPropIsInteractive"
#define kOfxPluginPropFilePath "OfxPluginPropFilePath"
#define kOfxPropInstanceData "OfxPropInstanceData"
#define kOfxPropType "OfxPropType"
#define kOfxPropName "OfxPropName"
#define kOfxPropVersion "OfxPropVersion"
#define kOfxPropVersionLabel "OfxPropVersionLabel"
#define kOfxPropPluginDescription "OfxPropPluginDescription"
#define kOfxPropLabel "OfxPropLabel"
#define kOfxPropShortLabel "OfxPropShortLabel"
#define kOfxPropLongLabel "OfxPropLongLabel"
#define kOfxPropIcon "OfxPropIcon"
#define kOfxPropChangeReason "OfxPropChangeReason"
#define kOfxPropEffectInstance "OfxPropEffectInstance"
#define kOfxPropHostOSHandle "OfxPropHostOSHandle"

// The three values kOfxPropChangeReason can hold.
#define kOfxChangeUserEdited "OfxChangeUserEdited"
#define kOfxChangePluginEdited "OfxChangePluginEdited"
#define kOfxChangeTime "OfxChangeTime"

typedef double OfxTime;

typedef struct OfxRangeI {
  int min;
  int max;
} OfxRangeI;

typedef struct OfxRangeD {
  double min;
  double max;
} OfxRangeD;

typedef struct OfxPointI {
  int x;
  int y;
} OfxPointI;

typedef struct OfxPointD {
  double x;
  double y;
} OfxPointD;

// These ends are the limits of int, so a length taken as max - min overflows when both are in use;
// test for them before doing arithmetic.
#define kOfxFlagInfiniteMax INT_MAX
#define kOfxFlagInfiniteMin INT_MIN

// The upper edges are exclusive: {0, 0, 1920, 1080} covers x from 0 to 1919 and has width x2 - x1
// = 1920.
typedef struct OfxRectI {
  int x1;
  int y1;
  int x2;
  int y2;
} OfxRectI;

typedef struct OfxRectD {
  double x1;
  double y1;
  double x2;
  double y2;
} OfxRectD;

#define kOfxBitDepthNone "OfxBitDepthNone"
#define kOfxBitDepthByte "OfxBitDepthByte"
#define kOfxBitDepthShort "OfxBitDepthShort"
#define kOfxBitDepthHalf "OfxBitDepthHalf"
#define kOfxBitDepthFloat "OfxBitDepthFloat"

// The API writes these replacement lists so, spaces and all.
// clang-format off
#define kOfxStatOK 0
#define kOfxStatFailed ((int)1)
#define kOfxStatErrFatal ((int)2)
#define kOfxStatErrUnknown ((int)3)
#define kOfxStatErrMissingHostFeature ((int) 4)
#define kOfxStatErrUnsupported ((int) 5)
#define kOfxStatErrExists ((int) 6)
#define kOfxStatErrFormat ((int) 7)
#define kOfxStatErrMemory ((int) 8)
#define kOfxStatErrBadHandle ((int) 9)
#define kOfxStatErrBadIndex ((int)10)
#define kOfxStatErrValue ((int) 11)
// The replies 12 to 14 are non-zero without being failures, so a bare test for non-zero would take
// them for errors.
#define kOfxStatReplyYes ((int) 12)
#define kOfxStatReplyNo ((int) 13)
#define kOfxStatReplyDefault ((int) 14)
// clang-format on

#ifdef __cplusplus
}
#endif

#endif  // _ofxCore_h_
