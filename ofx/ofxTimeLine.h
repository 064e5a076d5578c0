// Our declaration of the OpenFX C API's ofxTimeLine.h (1.5.1): the time-line suite. Names, values
// and layouts are the API's own (checked in ofx_abi_checks.cpp), so the published header can be put
// in its place.
#ifndef _ofxTimeLine_h_
#define _ofxTimeLine_h_

// Needs OfxStatus: include ofxCore.h first.
#define kOfxTimeLineSuite "OfxTimeLineSuite"

typedef struct OfxTimeLineSuiteV1 {
  OfxStatus (*getTime)(void* instance, double* time);
  OfxStatus (*gotoTime)(void* instance, double time);
  OfxStatus (*getTimeBounds)(void* instance, double* firstTime, double* lastTime);
} OfxTimeLineSuiteV1;

#endif  // _ofxTimeLine_h_
