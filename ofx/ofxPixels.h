// Our declaration of the OpenFX C API's ofxPixels.h (1.5.1): the pixel records. Names, values and
// layouts are the API's own (checked in ofx_abi_checks.cpp), so the published header can be put in
// its place.
#ifndef _ofxPixels_h_
#define _ofxPixels_h_

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OfxRGBAColourB {
  unsigned char r;
  unsigned char g;
  unsigned char b;
  unsigned char a;
} OfxRGBAColourB;

typedef struct OfxRGBAColourS {
  unsigned short r;
  unsigned short g;
  unsigned short b;
  unsigned short a;
} OfxRGBAColourS;

typedef struct OfxRGBAColourF {
  float r;
  float g;
  float b;
  float a;
} OfxRGBAColourF;

typedef struct OfxRGBAColourD {
  double r;
  double g;
  double b;
  double a;
} OfxRGBAColourD;

typedef struct OfxRGBColourB {
  unsigned char r;
  unsigned char g;
  unsigned char b;
} OfxRGBColourB;

typedef struct OfxRGBColourS {
  unsigned short r;
  unsigned short g;
  unsigned short b;
} OfxRGBColourS;

typedef struct OfxRGBColourF {
  float r;
  float g;
  float b;
} OfxRGBColourF;

typedef struct OfxRGBColourD {
  double r;
  double g;
  double b;
} OfxRGBColourD;

#ifdef __cplusplus
}
#endif

#endif  // _ofxPixels_h_
