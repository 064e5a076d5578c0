// Our declaration of the OpenFX C API's ofxProgress.h (1.5.1): the progress suites. Names, values
// and layouts are the API's own (checked in ofx_abi_checks.cpp), so the published header can be put
// in its place.
#ifndef _ofxProgressSuite_h_
#define _ofxProgressSuite_h_

// Needs OfxStatus: include ofxCore.h first.
#define kOfxProgressSuite "OfxProgressSuite"

typedef struct OfxProgressSuiteV1 {
  OfxStatus (*progressStart)(void* effectInstance, const char* label);
  OfxStatus (*progressUpdate)(void* effectInstance, double progress);
  OfxStatus (*progressEnd)(void* effectInstance);
} OfxProgressSuiteV1;

typedef struct OfxProgressSuiteV2 {
  OfxStatus (*progressStart)(void* effectInstance, const char* message, const char* messageid);
  OfxStatus (*progressUpdate)(void* effectInstance, double progress);
  OfxStatus (*progressEnd)(void* effectInstance);
} OfxProgressSuiteV2;

#endif  // _ofxProgressSuite_h_
