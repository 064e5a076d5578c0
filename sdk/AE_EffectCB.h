// The host's utility callbacks, reached through `in_data->utils`, and the
// sampling parameter block the samplers read.
#pragma once

#include "AE_Effect.h"

// Called for each pixel of an iteration, with in and out pointing at that pixel in the source and
// the destination. refcon is the iterator's own argument passed on, which is how the function
// reaches its caller's state. The three types differ only in the pixel type, so the function must
// match the depth of the worlds.
typedef PF_Err (*PF_IteratePixel8Func)(void* refcon, A_long x, A_long y, PF_Pixel* in,
                                       PF_Pixel* out);
typedef PF_Err (*PF_IteratePixel16Func)(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                        PF_Pixel16* out);
typedef PF_Err (*PF_IteratePixelFloatFunc)(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                           PF_PixelFloat* out);

typedef A_long PF_TransferMode;
typedef A_long PF_SampleEdgeBehav;

typedef struct {
  PF_TransferMode xfer;
  A_long rand_seed;
  A_u_char opacity;
  PF_Boolean rgb_only;
} PF_CompositeMode;

// Sampling parameter block; the samplers read the input world from `src`.
typedef struct {
  PF_Fixed x_radius;
  PF_Fixed y_radius;
  PF_Fixed area;
  // The sub-pixel samplers have no world argument, so this has to be set before the first sample
  // is taken.
  PF_EffectWorld* src;
  PF_SampleEdgeBehav samp_behave;
  A_long allow_asynch;
  A_long motion_blur;
  PF_CompositeMode comp_mode;
  PF_PixelPtr mask0;
  A_u_char* fcm_table;
  A_u_char* fcd_table;
  A_long reserved[8];
} PF_SampPB;

// Slots the effect never calls are plain pointers, kept for the places of the
// later ones.
typedef struct {
  void* atan;
  void* atan2;
  void* ceil;
  void* cos;
  void* exp;
  void* fabs;
  void* floor;
  void* fmod;
  void* hypot;
  void* log;
  void* log10;
  void* pow;
  void* sin;
  PF_FpLong (*sqrt)(PF_FpLong);
  void* tan;
  // Takes no buffer size, so the caller must provide room for the longest result;
  // PF_OutData::return_msg, for one, holds 255 characters and the null.
  A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char* dst, const A_char* src);
  void* asin;
  void* acos;
  A_long ansi_procs[1];
} PF_ANSICallbacks;

typedef struct {
  void* RGBtoHLS;
  void* HLStoRGB;
  void* RGBtoYIQ;
  void* YIQtoRGB;
  void* Luminance;
  void* Hue;
  void* Lightness;
  void* Saturation;
} PF_ColorCallbacks;

typedef struct _PF_UtilCallbacks {
  void* begin_sampling;
  void* subpixel_sample;
  void* area_sample;
  void* get_batch_func_is_deprecated;
  void* end_sampling;
  void* composite_rect;
  void* blend;
  void* convolve;
  void* copy;
  // Takes an 8-bit colour; the 16-bit fill has its own slot, fill16, further down.
  PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
                 PF_EffectWorld* world);
  void* gaussian_kernel;
  // For 8-bit worlds only: iterate16 serves 16-bit ones, and the float iterator is not in this
  // table but in a suite.
  PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
  void* premultiply;
  void* premultiply_color;
  void* new_world;
  void* dispose_world;
  void* iterate_origin;
  void* iterate_lut;
  void* transfer_rect;
  void* transform_world;
  void* host_new_handle;
  void* host_lock_handle;
  void* host_unlock_handle;
  void* host_dispose_handle;
  void* get_callback_addr;
  void* app;
  PF_ANSICallbacks ansi;
  PF_ColorCallbacks colorCB;
  void* get_platform_data;
  void* host_get_handle_size;
  void* iterate_origin_non_clip_src;
  void* iterate_generic;
  void* host_resize_handle;
  void* subpixel_sample16;
  void* area_sample16;
  void* fill16;
  void* premultiply_color16;
  // The arguments are those of iterate except for the pixel function; both worlds must hold 16-bit
  // pixels.
  PF_Err (*iterate16)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
  void* iterate_origin16;
  void* iterate_origin_non_clip_src16;
  void* get_pixel_data8;
  void* get_pixel_data16;
  A_long reserved[1];
} PF_UtilCallbacks;
