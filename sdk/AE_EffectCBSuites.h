// The callback suites this effect acquires through `in_data->pica_basicP`:
// the samplers, the float iterator and the world suite. Slots the effect
// never calls are plain pointers, kept for the places of the later ones.
#pragma once

#include "AE_EffectCB.h"
#include "AE_EffectPixelFormat.h"

#define kPFSampling8Suite "PF Sampling8 Suite"
#define kPFSampling8SuiteVersion1 1
#define kPFSampling16Suite "PF Sampling16 Suite"
#define kPFSampling16SuiteVersion1 1
#define kPFSamplingFloatSuite "PF SamplingFloat Suite"
#define kPFSamplingFloatSuiteVersion1 1
#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFIterateFloatSuiteVersion1 1
#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2

// Sub-pixel samplers take 16.16 positions in the source world's pixel grid.
typedef struct PF_Sampling8Suite1 {
  void* nn_sample;
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                            PF_Pixel* dst_pixel);
  void* area_sample;
} PF_Sampling8Suite1;

typedef struct PF_Sampling16Suite1 {
  void* nn_sample16;
  PF_Err (*subpixel_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                              const PF_SampPB* params, PF_Pixel16* dst_pixel);
  void* area_sample16;
} PF_Sampling16Suite1;

typedef struct PF_SamplingFloatSuite1 {
  void* nn_sample_float;
  PF_Err (*subpixel_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                  const PF_SampPB* params, PF_PixelFloat* dst_pixel);
  void* area_sample_float;
} PF_SamplingFloatSuite1;

typedef struct PF_IterateFloatSuite1 {
  PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
  void* iterate_origin;
  void* iterate_origin_non_clip_src;
} PF_IterateFloatSuite1;

typedef struct PF_WorldSuite2 {
  void* PF_NewWorld;
  void* PF_DisposeWorld;
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
} PF_WorldSuite2;
