// Our declaration of the OpenFX C API's ofxOld.h (1.5.1): names the API has deprecated. Names,
// values and layouts are the API's own (checked in ofx_abi_checks.cpp), so the published header can
// be put in its place.
#ifndef _ofxOLD_h_
#define _ofxOLD_h_

#define kOfxImageComponentYUVA "OfxImageComponentYUVA"
#define kOfxImageEffectPropInAnalysis "OfxImageEffectPropInAnalysis"

typedef struct OfxYUVAColourB {
  unsigned char y;
  unsigned char u;
  unsigned char v;
  unsigned char a;
} OfxYUVAColourB;

typedef struct OfxYUVAColourS {
  unsigned short y;
  unsigned short u;
  unsigned short v;
  unsigned short a;
} OfxYUVAColourS;

typedef struct OfxYUVAColourF {
  float y;
  float u;
  float v;
  float a;
} OfxYUVAColourF;

#define kOfxInteractPropViewportSize "OfxInteractPropViewport"
#define kOfxParamDoubleTypeNormalisedX "OfxParamDoubleTypeNormalisedX"
#define kOfxParamDoubleTypeNormalisedY "OfxParamDoubleTypeNormalisedY"
#define kOfxParamDoubleTypeNormalisedXAbsolute "OfxParamDoubleTypeNormalisedXAbsolute"
#define kOfxParamDoubleTypeNormalisedYAbsolute "OfxParamDoubleTypeNormalisedYAbsolute"
#define kOfxParamDoubleTypeNormalisedXY "OfxParamDoubleTypeNormalisedXY"
#define kOfxParamDoubleTypeNormalisedXYAbsolute "OfxParamDoubleTypeNormalisedXYAbsolute"

#endif  // _ofxOLD_h_
