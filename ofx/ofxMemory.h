// Our declaration of the OpenFX C API's ofxMemory.h (1.5.1): the memory suite. Names, values and
// layouts are the API's own (checked in ofx_abi_checks.cpp), so the published header can be put in
// its place.
#ifndef _ofxMemory_h_
#define _ofxMemory_h_

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif  // _ofxMemory_h_
