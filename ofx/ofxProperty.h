// Our declaration of the OpenFX C API's ofxProperty.h (1.5.1): the property suite. Names, values
// and layouts are the API's own (checked in ofx_abi_checks.cpp), so the published header can be put
// in its place.
#ifndef _ofxPropertyHost_h_
#define _ofxPropertyHost_h_

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

// The name a plug-in passes to the host's fetchSuite, together with a version number, to obtain
// the table below.
#define kOfxPropertySuite "OfxPropertySuite"

// Callers reach each entry by its offset, so the order is fixed. Four single setters, four array
// setters and the matching eight getters come first, each group in the order pointer, string,
// double, int; reset and dimension follow.
typedef struct OfxPropertySuiteV1 {
  // The index picks one element of a property that can hold several, counting from zero.
  OfxStatus (*propSetPointer)(OfxPropertySetHandle properties, const char* property, int index,
                              void* value);
  OfxStatus (*propSetString)(OfxPropertySetHandle properties, const char* property, int index,
                             const char* value);
  OfxStatus (*propSetDouble)(OfxPropertySetHandle properties, const char* property, int index,
                             double value);
  OfxStatus (*propSetInt)(OfxPropertySetHandle properties, const char* property, int index,
                          int value);
  // The N forms take a count in place of the index and work on the elements from the first one.
  // The array must hold at least count entries.
  OfxStatus (*propSetPointerN)(OfxPropertySetHandle properties, const char* property, int count,
                               void* const* value);
  OfxStatus (*propSetStringN)(OfxPropertySetHandle properties, const char* property, int count,
                              const char* const* value);
  OfxStatus (*propSetDoubleN)(OfxPropertySetHandle properties, const char* property, int count,
                              const double* value);
  OfxStatus (*propSetIntN)(OfxPropertySetHandle properties, const char* property, int count,
                           const int* value);
  OfxStatus (*propGetPointer)(OfxPropertySetHandle properties, const char* property, int index,
                              void** value);
  // The caller supplies only a place for a pointer, not a buffer, so the characters are not its
  // own to free or change.
  OfxStatus (*propGetString)(OfxPropertySetHandle properties, const char* property, int index,
                             char** value);
  OfxStatus (*propGetDouble)(OfxPropertySetHandle properties, const char* property, int index,
                             double* value);
  OfxStatus (*propGetInt)(OfxPropertySetHandle properties, const char* property, int index,
                          int* value);
  OfxStatus (*propGetPointerN)(OfxPropertySetHandle properties, const char* property, int count,
                               void** value);
  OfxStatus (*propGetStringN)(OfxPropertySetHandle properties, const char* property, int count,
                              char** value);
  OfxStatus (*propGetDoubleN)(OfxPropertySetHandle properties, const char* property, int count,
                              double* value);
  OfxStatus (*propGetIntN)(OfxPropertySetHandle properties, const char* property, int count,
                           int* value);
  OfxStatus (*propReset)(OfxPropertySetHandle properties, const char* property);
  // Gives the number of elements, which is what a caller needs to size an array before using the N
  // getters.
  OfxStatus (*propGetDimension)(OfxPropertySetHandle properties, const char* property, int* count);
} OfxPropertySuiteV1;

#ifdef __cplusplus
}
#endif

#endif  // _ofxPropertyHost_h_
