// The OpenFX C API's layouts on 64-bit Linux and Windows, checked at compile
// time: the size and alignment of every record, the offset and size of every
// member, and the sizes of the scalars and handles it passes. They are the
// same on both, so one set of checks serves both builds of the plug-in.
#include <cstddef>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxOld.h"
#include "ofxPixels.h"
#include "ofxProgress.h"
#include "ofxTimeLine.h"

// The two arguments of each assertion message are joined at compile time: for OfxRangeI the first
// reads "OfxRangeI: size". The last assertion has no semicolon, so the one written after each use
// completes it.
#define SOLVANE_OFX_RECORD(record, size, align)              \
  static_assert(sizeof(record) == (size), #record ": size"); \
  static_assert(alignof(record) == (align), #record ": alignment")
// Checking the offset as well as the size catches two equally sized members that have changed
// places, which the record's total size would not show. The expression sizeof(record::member)
// needs no object, because its operand is never evaluated.
#define SOLVANE_OFX_MEMBER(record, member, offset, size)                               \
  static_assert(offsetof(record, member) == (offset), #record "." #member ": offset"); \
  static_assert(sizeof(record::member) == (size), #record "." #member ": size")

// Scalars and handles.
static_assert(sizeof(OfxStatus) == 4, "OfxStatus");
// A time is passed by value through the suites, so both sides must agree on its width.
static_assert(sizeof(OfxTime) == 8, "OfxTime");
// The handles are pointers, and their size is known even where the struct behind them is
// incomplete. A build with 4-byte pointers stops at these lines.
static_assert(sizeof(OfxPropertySetHandle) == 8, "OfxPropertySetHandle");
static_assert(sizeof(OfxParamHandle) == 8, "OfxParamHandle");
static_assert(sizeof(OfxParamSetHandle) == 8, "OfxParamSetHandle");
static_assert(sizeof(OfxImageEffectHandle) == 8, "OfxImageEffectHandle");
static_assert(sizeof(OfxImageClipHandle) == 8, "OfxImageClipHandle");
static_assert(sizeof(OfxImageMemoryHandle) == 8, "OfxImageMemoryHandle");
static_assert(sizeof(OfxMutexHandle) == 8, "OfxMutexHandle");
static_assert(sizeof(OfxInteractHandle) == 8, "OfxInteractHandle");
// The asterisk is needed here and on the next two lines: these names are function types, and
// sizeof cannot be applied to a function.
static_assert(sizeof(OfxPluginEntryPoint*) == 8, "OfxPluginEntryPoint *");
static_assert(sizeof(OfxThreadFunctionV1*) == 8, "OfxThreadFunctionV1 *");
static_assert(sizeof(OfxCustomParamInterpFuncV1*) == 8, "OfxCustomParamInterpFuncV1 *");

// OfxRangeI (ofxCore.h)
SOLVANE_OFX_RECORD(OfxRangeI, 8, 4);
SOLVANE_OFX_MEMBER(OfxRangeI, min, 0, 4);
// The last member ends at 4 + 4 = 8, the size of the record, so there is no padding at the end.
SOLVANE_OFX_MEMBER(OfxRangeI, max, 4, 4);

// OfxRangeD (ofxCore.h)
SOLVANE_OFX_RECORD(OfxRangeD, 16, 8);
SOLVANE_OFX_MEMBER(OfxRangeD, min, 0, 8);
// The same shape as OfxRangeI with doubles, which doubles each offset and raises the alignment to
// 8.
SOLVANE_OFX_MEMBER(OfxRangeD, max, 8, 8);

// OfxPointI (ofxCore.h)
SOLVANE_OFX_RECORD(OfxPointI, 8, 4);
SOLVANE_OFX_MEMBER(OfxPointI, x, 0, 4);
// Laid out like OfxRangeI, yet a separate type whose members have other names.
SOLVANE_OFX_MEMBER(OfxPointI, y, 4, 4);

// OfxPointD (ofxCore.h)
SOLVANE_OFX_RECORD(OfxPointD, 16, 8);
SOLVANE_OFX_MEMBER(OfxPointD, x, 0, 8);
SOLVANE_OFX_MEMBER(OfxPointD, y, 8, 8);

// OfxRectI (ofxCore.h)
SOLVANE_OFX_RECORD(OfxRectI, 16, 4);
SOLVANE_OFX_MEMBER(OfxRectI, x1, 0, 4);
SOLVANE_OFX_MEMBER(OfxRectI, y1, 4, 4);
SOLVANE_OFX_MEMBER(OfxRectI, x2, 8, 4);
// The corners are stored as x1, y1, x2, y2. Grouping both x values together would keep the size at
// 16 but move y1 from 4 to 8, and the member checks would fail.
SOLVANE_OFX_MEMBER(OfxRectI, y2, 12, 4);

// OfxRectD (ofxCore.h)
SOLVANE_OFX_RECORD(OfxRectD, 32, 8);
SOLVANE_OFX_MEMBER(OfxRectD, x1, 0, 8);
SOLVANE_OFX_MEMBER(OfxRectD, y1, 8, 8);
SOLVANE_OFX_MEMBER(OfxRectD, x2, 16, 8);
// 24 + 8 = 32, so four doubles fill the record.
SOLVANE_OFX_MEMBER(OfxRectD, y2, 24, 8);

// OfxHost (ofxCore.h)
SOLVANE_OFX_RECORD(OfxHost, 16, 8);
SOLVANE_OFX_MEMBER(OfxHost, host, 0, 8);
// A function pointer following a data pointer, each 8 bytes on both platforms.
SOLVANE_OFX_MEMBER(OfxHost, fetchSuite, 8, 8);

// OfxPlugin (ofxCore.h)
SOLVANE_OFX_RECORD(OfxPlugin, 48, 8);
SOLVANE_OFX_MEMBER(OfxPlugin, pluginApi, 0, 8);
// This 4-byte integer ends at 12, but the pointer after it needs an 8-byte boundary, so bytes 12
// to 15 are padding.
SOLVANE_OFX_MEMBER(OfxPlugin, apiVersion, 8, 4);
SOLVANE_OFX_MEMBER(OfxPlugin, pluginIdentifier, 16, 8);
// The two version numbers pack into one 8-byte slot, 24 to 31, so setHost can follow at 32 without
// padding.
SOLVANE_OFX_MEMBER(OfxPlugin, pluginVersionMajor, 24, 4);
SOLVANE_OFX_MEMBER(OfxPlugin, pluginVersionMinor, 28, 4);
SOLVANE_OFX_MEMBER(OfxPlugin, setHost, 32, 8);
// The entry point ends at 40 + 8 = 48, the size of the record.
SOLVANE_OFX_MEMBER(OfxPlugin, mainEntry, 40, 8);

// OfxPropertySuiteV1 (ofxProperty.h)
SOLVANE_OFX_RECORD(OfxPropertySuiteV1, 144, 8);
// In a suite the offset is the entry's position, counted from zero, times 8. These checks pin
// where each pointer sits but not its signature: a changed argument list would still pass.
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetPointer, 0, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetString, 8, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetDouble, 16, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetInt, 24, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetPointerN, 32, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetStringN, 40, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetDoubleN, 48, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propSetIntN, 56, 8);
// The getters repeat the order of the setters 64 bytes later: propSetDouble is at 16 and
// propGetDouble at 16 + 64 = 80.
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetPointer, 64, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetString, 72, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetDouble, 80, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetInt, 88, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetPointerN, 96, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetStringN, 104, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetDoubleN, 112, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetIntN, 120, 8);
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propReset, 128, 8);
// 136 + 8 = 144 matches the record's size, so an extra entry added at the end would fail the size
// check even though every offset still held.
SOLVANE_OFX_MEMBER(OfxPropertySuiteV1, propGetDimension, 136, 8);

// OfxBytes (ofxParam.h)
SOLVANE_OFX_RECORD(OfxBytes, 16, 8);
SOLVANE_OFX_MEMBER(OfxBytes, data, 0, 8);
// The length is a size_t, which is 8 bytes on 64-bit Windows too, where a long would be only 4.
SOLVANE_OFX_MEMBER(OfxBytes, length, 8, 8);

// OfxParameterSuiteV1 (ofxParam.h)
SOLVANE_OFX_RECORD(OfxParameterSuiteV1, 144, 8);
// Eighteen entries, the same number as the property suite, hence the same 144 bytes.
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramDefine, 0, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetHandle, 8, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramSetGetPropertySet, 16, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetPropertySet, 24, 8);
// Variadic entries take the same 8 bytes as the others, since a slot holds only an address.
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetValue, 32, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetValueAtTime, 40, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetDerivative, 48, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetIntegral, 56, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramSetValue, 64, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramSetValueAtTime, 72, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetNumKeys, 80, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetKeyTime, 88, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramGetKeyIndex, 96, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramDeleteKey, 104, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramDeleteAllKeys, 112, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramCopy, 120, 8);
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramEditBegin, 128, 8);
// The last slot, 17 * 8 = 136.
SOLVANE_OFX_MEMBER(OfxParameterSuiteV1, paramEditEnd, 136, 8);

// OfxInteractSuiteV1 (ofxInteract.h)
SOLVANE_OFX_RECORD(OfxInteractSuiteV1, 24, 8);
SOLVANE_OFX_MEMBER(OfxInteractSuiteV1, interactSwapBuffers, 0, 8);
SOLVANE_OFX_MEMBER(OfxInteractSuiteV1, interactRedraw, 8, 8);
// Third and last entry: 16 + 8 = 24.
SOLVANE_OFX_MEMBER(OfxInteractSuiteV1, interactGetPropertySet, 16, 8);

// OfxMessageSuiteV1 (ofxMessage.h)
SOLVANE_OFX_RECORD(OfxMessageSuiteV1, 8, 8);
// The first version has a single entry, so the record is just one pointer.
SOLVANE_OFX_MEMBER(OfxMessageSuiteV1, message, 0, 8);

// OfxMessageSuiteV2 (ofxMessage.h)
SOLVANE_OFX_RECORD(OfxMessageSuiteV2, 24, 8);
// The message entry keeps offset 0 from the first version. The two entries after it exist only in
// this version, so a table of the first version must not be read as this one.
SOLVANE_OFX_MEMBER(OfxMessageSuiteV2, message, 0, 8);
SOLVANE_OFX_MEMBER(OfxMessageSuiteV2, setPersistentMessage, 8, 8);
SOLVANE_OFX_MEMBER(OfxMessageSuiteV2, clearPersistentMessage, 16, 8);

// OfxMemorySuiteV1 (ofxMemory.h)
SOLVANE_OFX_RECORD(OfxMemorySuiteV1, 16, 8);
SOLVANE_OFX_MEMBER(OfxMemorySuiteV1, memoryAlloc, 0, 8);
// Allocation and release fill the whole table: 8 + 8 = 16.
SOLVANE_OFX_MEMBER(OfxMemorySuiteV1, memoryFree, 8, 8);

// OfxMultiThreadSuiteV1 (ofxMultiThread.h)
SOLVANE_OFX_RECORD(OfxMultiThreadSuiteV1, 72, 8);
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, multiThread, 0, 8);
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, multiThreadNumCPUs, 8, 8);
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, multiThreadIndex, 16, 8);
// This entry returns a plain int instead of an OfxStatus, which does not affect its slot.
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread, 24, 8);
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, mutexCreate, 32, 8);
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, mutexDestroy, 40, 8);
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, mutexLock, 48, 8);
// The capital L is part of the member's name, and offsetof needs that exact spelling to compile.
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, mutexUnLock, 56, 8);
SOLVANE_OFX_MEMBER(OfxMultiThreadSuiteV1, mutexTryLock, 64, 8);

// OfxImageEffectSuiteV1 (ofxImageEffect.h)
SOLVANE_OFX_RECORD(OfxImageEffectSuiteV1, 104, 8);
// Thirteen entries of 8 bytes give the 104 expected of the record.
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, getPropertySet, 0, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, getParamSet, 8, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, clipDefine, 16, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, clipGetHandle, 24, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, clipGetPropertySet, 32, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, clipGetImage, 40, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, clipReleaseImage, 48, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, clipGetRegionOfDefinition, 56, 8);
// A member that shares its name with the C library's abort; inside the record the two do not
// clash.
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, abort, 64, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, imageMemoryAlloc, 72, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, imageMemoryFree, 80, 8);
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, imageMemoryLock, 88, 8);
// 12 * 8 = 96, the thirteenth slot.
SOLVANE_OFX_MEMBER(OfxImageEffectSuiteV1, imageMemoryUnlock, 96, 8);

// OfxRGBAColourB (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBAColourB, 4, 1);
// The channel order in memory is r, g, b, a. Because every channel has the same size, only the
// offsets would reveal a swapped pair.
SOLVANE_OFX_MEMBER(OfxRGBAColourB, r, 0, 1);
SOLVANE_OFX_MEMBER(OfxRGBAColourB, g, 1, 1);
SOLVANE_OFX_MEMBER(OfxRGBAColourB, b, 2, 1);
SOLVANE_OFX_MEMBER(OfxRGBAColourB, a, 3, 1);

// OfxRGBAColourS (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBAColourS, 8, 2);
// Offsets step by 2, the size of an unsigned short, and the pixel needs only 2-byte alignment.
SOLVANE_OFX_MEMBER(OfxRGBAColourS, r, 0, 2);
SOLVANE_OFX_MEMBER(OfxRGBAColourS, g, 2, 2);
SOLVANE_OFX_MEMBER(OfxRGBAColourS, b, 4, 2);
SOLVANE_OFX_MEMBER(OfxRGBAColourS, a, 6, 2);

// OfxRGBAColourF (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBAColourF, 16, 4);
// Offsets step by 4, and the pixel is aligned as a single float, not to its full 16 bytes.
SOLVANE_OFX_MEMBER(OfxRGBAColourF, r, 0, 4);
SOLVANE_OFX_MEMBER(OfxRGBAColourF, g, 4, 4);
SOLVANE_OFX_MEMBER(OfxRGBAColourF, b, 8, 4);
SOLVANE_OFX_MEMBER(OfxRGBAColourF, a, 12, 4);

// OfxRGBAColourD (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBAColourD, 32, 8);
// The alignment is 8, that of one double, although the pixel takes 32 bytes.
SOLVANE_OFX_MEMBER(OfxRGBAColourD, r, 0, 8);
SOLVANE_OFX_MEMBER(OfxRGBAColourD, g, 8, 8);
SOLVANE_OFX_MEMBER(OfxRGBAColourD, b, 16, 8);
SOLVANE_OFX_MEMBER(OfxRGBAColourD, a, 24, 8);

// OfxRGBColourB (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBColourB, 3, 1);
// With an alignment of 1 the record stays at 3 bytes. Rounding it up to 4 would put the second
// pixel of an array at byte 4 instead of 3.
SOLVANE_OFX_MEMBER(OfxRGBColourB, r, 0, 1);
SOLVANE_OFX_MEMBER(OfxRGBColourB, g, 1, 1);
SOLVANE_OFX_MEMBER(OfxRGBColourB, b, 2, 1);

// OfxRGBColourS (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBColourS, 6, 2);
// Three shorts make 6 bytes with no fill, so neighbouring pixels in an array are 6 bytes apart.
SOLVANE_OFX_MEMBER(OfxRGBColourS, r, 0, 2);
SOLVANE_OFX_MEMBER(OfxRGBColourS, g, 2, 2);
SOLVANE_OFX_MEMBER(OfxRGBColourS, b, 4, 2);

// OfxRGBColourF (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBColourF, 12, 4);
// The size is 12 and not 16: in an array, pixel 2 starts at byte 24.
SOLVANE_OFX_MEMBER(OfxRGBColourF, r, 0, 4);
SOLVANE_OFX_MEMBER(OfxRGBColourF, g, 4, 4);
SOLVANE_OFX_MEMBER(OfxRGBColourF, b, 8, 4);

// OfxRGBColourD (ofxPixels.h)
SOLVANE_OFX_RECORD(OfxRGBColourD, 24, 8);
// Three doubles, 3 * 8 = 24, with no space reserved for an alpha.
SOLVANE_OFX_MEMBER(OfxRGBColourD, r, 0, 8);
SOLVANE_OFX_MEMBER(OfxRGBColourD, g, 8, 8);
SOLVANE_OFX_MEMBER(OfxRGBColourD, b, 16, 8);

// OfxProgressSuiteV1 (ofxProgress.h)
SOLVANE_OFX_RECORD(OfxProgressSuiteV1, 24, 8);
// Start, update and end occupy the three slots in the order in which they are called.
SOLVANE_OFX_MEMBER(OfxProgressSuiteV1, progressStart, 0, 8);
SOLVANE_OFX_MEMBER(OfxProgressSuiteV1, progressUpdate, 8, 8);
SOLVANE_OFX_MEMBER(OfxProgressSuiteV1, progressEnd, 16, 8);

// OfxProgressSuiteV2 (ofxProgress.h)
SOLVANE_OFX_RECORD(OfxProgressSuiteV2, 24, 8);
// The layout equals that of the first version, although progressStart takes a third argument here.
// The checks cannot tell the two apart, so the caller must use the type that matches the version
// it asked for.
SOLVANE_OFX_MEMBER(OfxProgressSuiteV2, progressStart, 0, 8);
SOLVANE_OFX_MEMBER(OfxProgressSuiteV2, progressUpdate, 8, 8);
SOLVANE_OFX_MEMBER(OfxProgressSuiteV2, progressEnd, 16, 8);

// OfxTimeLineSuiteV1 (ofxTimeLine.h)
SOLVANE_OFX_RECORD(OfxTimeLineSuiteV1, 24, 8);
SOLVANE_OFX_MEMBER(OfxTimeLineSuiteV1, getTime, 0, 8);
SOLVANE_OFX_MEMBER(OfxTimeLineSuiteV1, gotoTime, 8, 8);
// The entry that returns two values still takes one slot: 16 + 8 = 24.
SOLVANE_OFX_MEMBER(OfxTimeLineSuiteV1, getTimeBounds, 16, 8);

// OfxYUVAColourB (ofxOld.h)
SOLVANE_OFX_RECORD(OfxYUVAColourB, 4, 1);
// The same size and offsets as OfxRGBAColourB, but the first three bytes are y, u and v, so the
// layout does not show which kind of pixel a buffer holds.
SOLVANE_OFX_MEMBER(OfxYUVAColourB, y, 0, 1);
SOLVANE_OFX_MEMBER(OfxYUVAColourB, u, 1, 1);
SOLVANE_OFX_MEMBER(OfxYUVAColourB, v, 2, 1);
SOLVANE_OFX_MEMBER(OfxYUVAColourB, a, 3, 1);

// OfxYUVAColourS (ofxOld.h)
SOLVANE_OFX_RECORD(OfxYUVAColourS, 8, 2);
// Four shorts at steps of 2, matching OfxRGBAColourS.
SOLVANE_OFX_MEMBER(OfxYUVAColourS, y, 0, 2);
SOLVANE_OFX_MEMBER(OfxYUVAColourS, u, 2, 2);
SOLVANE_OFX_MEMBER(OfxYUVAColourS, v, 4, 2);
SOLVANE_OFX_MEMBER(OfxYUVAColourS, a, 6, 2);

// OfxYUVAColourF (ofxOld.h)
SOLVANE_OFX_RECORD(OfxYUVAColourF, 16, 4);
// Four floats at steps of 4, matching OfxRGBAColourF. The deprecated records have no double form.
SOLVANE_OFX_MEMBER(OfxYUVAColourF, y, 0, 4);
SOLVANE_OFX_MEMBER(OfxYUVAColourF, u, 4, 4);
SOLVANE_OFX_MEMBER(OfxYUVAColourF, v, 8, 4);
SOLVANE_OFX_MEMBER(OfxYUVAColourF, a, 12, 4);
