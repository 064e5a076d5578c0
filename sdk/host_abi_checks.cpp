// The host's layout on 64-bit Windows, checked at compile time: the size and
// alignment of every record the module exchanges with the host, the offset
// and size of every field, and the values of the constants and suite names.
// Compiled into the module, so a declaration that drifts from the host's (ours
// or a vendor header standing in for ours) stops the build.
// The SDK's headers by search path (see AEGP_SuiteHandler.h).
#include <AE_Effect.h>
#include <AE_EffectCB.h>
#include <AE_EffectCBSuites.h>
#include <AE_EffectPixelFormat.h>
#include <AE_EffectSuites.h>
#include <SPBasic.h>

#include <cstddef>
#include <string_view>
#include <utility>

// Checks a record as a whole. The last assertion has no semicolon, so that each use supplies it
// and reads like a statement; #record puts the record's name into the message.
#define SOLVANE_ABI_RECORD(record, size, align)              \
  static_assert(sizeof(record) == (size), #record ": size"); \
  static_assert(alignof(record) == (align), #record ": alignment")
// The offset ties a field's name to its place: exchanging width and height in PF_LayerDef keeps
// the record's size but turns offset 36 into 40, and the build stops. declval names an object
// without creating one, as sizeof does not evaluate its operand, and an array keeps its full size
// there instead of decaying to a pointer. The type itself is not compared, so a change from signed
// to unsigned of the same width passes.
#define SOLVANE_ABI_FIELD(record, field, offset, size)                               \
  static_assert(offsetof(record, field) == (offset), #record "." #field ": offset"); \
  static_assert(sizeof(std::declval<record&>().field) == (size), #record "." #field ": size")
// Each use writes the value out as a plain number, so the check does not repeat the header's
// expression. #name keeps the constant's own name in the message, even where it is a macro.
#define SOLVANE_ABI_CONSTANT(name, value) static_assert((name) == (value), #name)
// string_view compares the characters at compile time; a plain == on two literals would compare
// addresses.
#define SOLVANE_ABI_NAME(name, text) static_assert(std::string_view(name) == (text), #name)

// Host integer types.
static_assert(sizeof(A_long) == 4 && sizeof(A_u_long) == 4, "A_long");
// PF_ParamDef needs two bytes each: ui_width and ui_height together fill offsets 8 to 12.
static_assert(sizeof(A_short) == 2 && sizeof(A_u_short) == 2, "A_short");
// PF_Boolean is a char, not a bool. PF_PointDef depends on the single byte to place
// restrict_bounds at 11.
static_assert(sizeof(A_char) == 1 && sizeof(PF_Boolean) == 1, "A_char");
static_assert(sizeof(PF_Fixed) == 4 && sizeof(PF_Err) == 4, "PF_Fixed");
// Fails in a 32-bit build, where pointers take four bytes and the fields behind them would move
// forward.
static_assert(sizeof(PF_Handle) == 8 && sizeof(PF_ProgPtr) == 8, "pointers");

// PF_InData (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_InData, 408, 8);
// Embedded by value, not through a pointer: its 22 slots of 8 bytes make the 176 at which utils
// starts. A slot lost from PF_InteractCallbacks would move the rest of PF_InData as well.
SOLVANE_ABI_FIELD(PF_InData, inter, 0, 176);
SOLVANE_ABI_FIELD(PF_InData, utils, 176, 8);
SOLVANE_ABI_FIELD(PF_InData, effect_ref, 184, 8);
SOLVANE_ABI_FIELD(PF_InData, quality, 192, 4);
// Two 16-bit halves in four bytes, which leaves serial_num on a 4-byte boundary.
SOLVANE_ABI_FIELD(PF_InData, version, 196, 4);
SOLVANE_ABI_FIELD(PF_InData, serial_num, 200, 4);
SOLVANE_ABI_FIELD(PF_InData, appl_id, 204, 4);
SOLVANE_ABI_FIELD(PF_InData, num_params, 208, 4);
SOLVANE_ABI_FIELD(PF_InData, reserved, 212, 4);
SOLVANE_ABI_FIELD(PF_InData, what_cpu, 216, 4);
SOLVANE_ABI_FIELD(PF_InData, what_fpu, 220, 4);
SOLVANE_ABI_FIELD(PF_InData, current_time, 224, 4);
SOLVANE_ABI_FIELD(PF_InData, time_step, 228, 4);
SOLVANE_ABI_FIELD(PF_InData, total_time, 232, 4);
SOLVANE_ABI_FIELD(PF_InData, local_time_step, 236, 4);
SOLVANE_ABI_FIELD(PF_InData, time_scale, 240, 4);
SOLVANE_ABI_FIELD(PF_InData, field, 244, 4);
SOLVANE_ABI_FIELD(PF_InData, shutter_angle, 248, 4);
SOLVANE_ABI_FIELD(PF_InData, width, 252, 4);
SOLVANE_ABI_FIELD(PF_InData, height, 256, 4);
// The rectangle only needs 4-byte alignment, so it can start at 260, which is no multiple of 8,
// without padding.
SOLVANE_ABI_FIELD(PF_InData, extent_hint, 260, 16);
SOLVANE_ABI_FIELD(PF_InData, output_origin_x, 276, 4);
SOLVANE_ABI_FIELD(PF_InData, output_origin_y, 280, 4);
// A pair of 32-bit numbers may start at 284. A double in its place would be pushed to 288 and take
// the later fields with it.
SOLVANE_ABI_FIELD(PF_InData, downsample_x, 284, 8);
SOLVANE_ABI_FIELD(PF_InData, downsample_y, 292, 8);
SOLVANE_ABI_FIELD(PF_InData, pixel_aspect_ratio, 300, 8);
SOLVANE_ABI_FIELD(PF_InData, in_flags, 308, 4);
// in_flags ends at 312, already a multiple of 8, so the three handles follow without a gap.
SOLVANE_ABI_FIELD(PF_InData, global_data, 312, 8);
SOLVANE_ABI_FIELD(PF_InData, sequence_data, 320, 8);
SOLVANE_ABI_FIELD(PF_InData, frame_data, 328, 8);
SOLVANE_ABI_FIELD(PF_InData, start_sampL, 336, 4);
SOLVANE_ABI_FIELD(PF_InData, dur_sampL, 340, 4);
SOLVANE_ABI_FIELD(PF_InData, total_sampL, 344, 4);
// total_sampL ends at 348. The sound world holds a double and a pointer and needs 8-byte
// alignment, so it begins at 352 after four bytes of padding.
SOLVANE_ABI_FIELD(PF_InData, src_snd, 352, 32);
SOLVANE_ABI_FIELD(PF_InData, pica_basicP, 384, 8);
SOLVANE_ABI_FIELD(PF_InData, pre_effect_source_origin_x, 392, 4);
SOLVANE_ABI_FIELD(PF_InData, pre_effect_source_origin_y, 396, 4);
// Ends at 404; four bytes of tail padding bring the record to 408, a multiple of its alignment.
SOLVANE_ABI_FIELD(PF_InData, shutter_phase, 400, 4);

// PF_InteractCallbacks (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_InteractCallbacks, 176, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, checkout_param, 0, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, checkin_param, 8, 8);
// The typed callbacks end here. The plain pointers behind them have the same size, which is why a
// slot can go without a signature and still hold its place.
SOLVANE_ABI_FIELD(PF_InteractCallbacks, add_param, 16, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, abort, 24, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, progress, 32, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, register_ui, 40, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, checkout_layer_audio, 48, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, checkin_layer_audio, 56, 8);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, get_audio_data, 64, 8);
// An array is checked as a whole, 3 * 8 = 24 bytes, so a change in its length fails here and at
// the next offset.
SOLVANE_ABI_FIELD(PF_InteractCallbacks, reserved_str, 72, 24);
SOLVANE_ABI_FIELD(PF_InteractCallbacks, reserved, 96, 80);

// PF_UtilCallbacks (AE_EffectCB.h)
SOLVANE_ABI_RECORD(PF_UtilCallbacks, 552, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, begin_sampling, 0, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, subpixel_sample, 8, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, area_sample, 16, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, get_batch_func_is_deprecated, 24, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, end_sampling, 32, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, composite_rect, 40, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, blend, 48, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, convolve, 56, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, copy, 64, 8);
// Nine slots come first, 9 * 8 = 72. With one of them missing, fill would sit at 64, and a call
// would reach the host's copy function with the arguments meant for fill.
SOLVANE_ABI_FIELD(PF_UtilCallbacks, fill, 72, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, gaussian_kernel, 80, 8);
// Two slots behind fill, at 11 * 8 = 88; the untyped gaussian_kernel between them is what keeps
// this distance.
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate, 88, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, premultiply, 96, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, premultiply_color, 104, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, new_world, 112, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, dispose_world, 120, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate_origin, 128, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate_lut, 136, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, transfer_rect, 144, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, transform_world, 152, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, host_new_handle, 160, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, host_lock_handle, 168, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, host_unlock_handle, 176, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, host_dispose_handle, 184, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, get_callback_addr, 192, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, app, 200, 8);
// Nested by value behind 26 pointers, 26 * 8 = 208. Its 160 bytes, tail padding included, put
// colorCB at 368.
SOLVANE_ABI_FIELD(PF_UtilCallbacks, ansi, 208, 160);
// Eight pointers, so the single slots resume at 368 + 64 = 432.
SOLVANE_ABI_FIELD(PF_UtilCallbacks, colorCB, 368, 64);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, get_platform_data, 432, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, host_get_handle_size, 440, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate_origin_non_clip_src, 448, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate_generic, 456, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, host_resize_handle, 464, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, subpixel_sample16, 472, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, area_sample16, 480, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, fill16, 488, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, premultiply_color16, 496, 8);
// Depends on both nested tables as well as on the single slots: 432 + 9 * 8 = 504.
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate16, 504, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate_origin16, 512, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, iterate_origin_non_clip_src16, 520, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, get_pixel_data8, 528, 8);
SOLVANE_ABI_FIELD(PF_UtilCallbacks, get_pixel_data16, 536, 8);
// The one A_long ends at 548, and padding rounds the record up to 552.
SOLVANE_ABI_FIELD(PF_UtilCallbacks, reserved, 544, 4);

// PF_ANSICallbacks (AE_EffectCB.h)
SOLVANE_ABI_RECORD(PF_ANSICallbacks, 160, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, atan, 0, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, atan2, 8, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, ceil, 16, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, cos, 24, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, exp, 32, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, fabs, 40, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, floor, 48, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, fmod, 56, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, hypot, 64, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, log, 72, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, log10, 80, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, pow, 88, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, sin, 96, 8);
// The first typed entry of this table. Thirteen untyped slots ahead of it account for the 104
// bytes.
SOLVANE_ABI_FIELD(PF_ANSICallbacks, sqrt, 104, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, tan, 112, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, sprintf, 120, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, strcpy, 128, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, asin, 136, 8);
SOLVANE_ABI_FIELD(PF_ANSICallbacks, acos, 144, 8);
// Nineteen pointers fill 152 bytes. This A_long ends at 156, and the padding up to 160 also counts
// inside PF_UtilCallbacks.
SOLVANE_ABI_FIELD(PF_ANSICallbacks, ansi_procs, 152, 4);

// PF_OutData (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_OutData, 408, 8);
SOLVANE_ABI_FIELD(PF_OutData, my_version, 0, 4);
// 31 characters and the null make 32 bytes. They end at 36, so the handle behind them waits for
// the next multiple of 8, which is 40.
SOLVANE_ABI_FIELD(PF_OutData, name, 4, 32);
SOLVANE_ABI_FIELD(PF_OutData, global_data, 40, 8);
SOLVANE_ABI_FIELD(PF_OutData, num_params, 48, 4);
// num_params ends at 52, which leaves four unused bytes before this handle. The same happens
// between flat_sdata_size, ending at 68, and frame_data at 72.
SOLVANE_ABI_FIELD(PF_OutData, sequence_data, 56, 8);
SOLVANE_ABI_FIELD(PF_OutData, flat_sdata_size, 64, 4);
SOLVANE_ABI_FIELD(PF_OutData, frame_data, 72, 8);
SOLVANE_ABI_FIELD(PF_OutData, width, 80, 4);
SOLVANE_ABI_FIELD(PF_OutData, height, 84, 4);
SOLVANE_ABI_FIELD(PF_OutData, origin, 88, 8);
SOLVANE_ABI_FIELD(PF_OutData, out_flags, 96, 4);
// 255 characters and the null. The buffer runs from 100 to 356, a multiple of 4, so start_sampL
// follows directly.
SOLVANE_ABI_FIELD(PF_OutData, return_msg, 100, 256);
SOLVANE_ABI_FIELD(PF_OutData, start_sampL, 356, 4);
SOLVANE_ABI_FIELD(PF_OutData, dur_sampL, 360, 4);
// dur_sampL ends at 364; the 8-byte alignment of the sound world moves its start to 368.
SOLVANE_ABI_FIELD(PF_OutData, dest_snd, 368, 32);
// The second flag word lies 304 bytes behind the first, at the end of the record, so the two
// cannot be written as a pair.
SOLVANE_ABI_FIELD(PF_OutData, out_flags2, 400, 4);

// PF_LayerDef (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_LayerDef, 120, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, reserved0, 0, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, reserved1, 8, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, world_flags, 16, 4);
// world_flags ends at 20, and the pointer needs a multiple of 8.
SOLVANE_ABI_FIELD(PF_LayerDef, data, 24, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, rowbytes, 32, 4);
SOLVANE_ABI_FIELD(PF_LayerDef, width, 36, 4);
SOLVANE_ABI_FIELD(PF_LayerDef, height, 40, 4);
SOLVANE_ABI_FIELD(PF_LayerDef, extent_hint, 44, 16);
// The hint before it ends at 60; four bytes of padding lead to 64.
SOLVANE_ABI_FIELD(PF_LayerDef, platform_ref, 64, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, reserved_long1, 72, 4);
SOLVANE_ABI_FIELD(PF_LayerDef, reserved_long4, 80, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, pix_aspect_ratio, 88, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, reserved_long2, 96, 8);
SOLVANE_ABI_FIELD(PF_LayerDef, origin_x, 104, 4);
SOLVANE_ABI_FIELD(PF_LayerDef, origin_y, 108, 4);
SOLVANE_ABI_FIELD(PF_LayerDef, reserved_long3, 112, 4);
// Ends at 120, already a multiple of 8, so there is no tail padding.
SOLVANE_ABI_FIELD(PF_LayerDef, dephault, 116, 4);

// PF_ParamDef (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_ParamDef, 176, 8);
SOLVANE_ABI_FIELD(PF_ParamDef, uu, 0, 4);
SOLVANE_ABI_FIELD(PF_ParamDef, ui_flags, 4, 4);
SOLVANE_ABI_FIELD(PF_ParamDef, ui_width, 8, 2);
SOLVANE_ABI_FIELD(PF_ParamDef, ui_height, 10, 2);
SOLVANE_ABI_FIELD(PF_ParamDef, param_type, 12, 4);
SOLVANE_ABI_FIELD(PF_ParamDef, name, 16, 32);
SOLVANE_ABI_FIELD(PF_ParamDef, flags, 48, 4);
SOLVANE_ABI_FIELD(PF_ParamDef, unused, 52, 4);
// PF_LayerDef's pointers give the union 8-byte alignment, and 56 satisfies it without padding. 56
// + 120 = 176 closes the record.
SOLVANE_ABI_FIELD(PF_ParamDef, u, 56, 120);
// The field argument can be a path through a union, since both offsetof and sizeof accept one.
// Offset 0 here and for change_flags shows that the two names overlap, so storing one overwrites
// the other.
SOLVANE_ABI_FIELD(PF_ParamDef, uu.id, 0, 4);
SOLVANE_ABI_FIELD(PF_ParamDef, uu.change_flags, 0, 4);
SOLVANE_ABI_FIELD(PF_ParamDef, u.ld, 56, 120);
// The union's members share offset 56 and differ only in size: a slider takes 92 of the 120 bytes,
// a colour 8. The rest still belongs to the parameter.
SOLVANE_ABI_FIELD(PF_ParamDef, u.fd, 56, 92);
SOLVANE_ABI_FIELD(PF_ParamDef, u.td, 56, 20);
SOLVANE_ABI_FIELD(PF_ParamDef, u.pd, 56, 16);
SOLVANE_ABI_FIELD(PF_ParamDef, u.bd, 56, 16);
SOLVANE_ABI_FIELD(PF_ParamDef, u.cd, 56, 8);

// PF_FixedSliderDef (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_FixedSliderDef, 92, 4);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, value, 0, 4);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, value_str, 4, 32);
// Two texts of 32 bytes behind a 4-byte value: 4 + 32 + 32 = 68, where the limits begin.
SOLVANE_ABI_FIELD(PF_FixedSliderDef, value_desc, 36, 32);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, valid_min, 68, 4);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, valid_max, 72, 4);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, slider_min, 76, 4);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, slider_max, 80, 4);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, dephault, 84, 4);
SOLVANE_ABI_FIELD(PF_FixedSliderDef, precision, 88, 2);
// Two 16-bit fields end at 92. The alignment is 4, so the size stays 92 and is not rounded to 96.
SOLVANE_ABI_FIELD(PF_FixedSliderDef, display_flags, 90, 2);

// PF_PointDef (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_PointDef, 20, 4);
SOLVANE_ABI_FIELD(PF_PointDef, x_value, 0, 4);
SOLVANE_ABI_FIELD(PF_PointDef, y_value, 4, 4);
SOLVANE_ABI_FIELD(PF_PointDef, reserved, 8, 3);
// The three reserved bytes push the flag to 11, the last byte before the 4-byte boundary at which
// x_dephault starts.
SOLVANE_ABI_FIELD(PF_PointDef, restrict_bounds, 11, 1);
SOLVANE_ABI_FIELD(PF_PointDef, x_dephault, 12, 4);
SOLVANE_ABI_FIELD(PF_PointDef, y_dephault, 16, 4);

// PF_PopupDef (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_PopupDef, 16, 8);
SOLVANE_ABI_FIELD(PF_PopupDef, value, 0, 4);
SOLVANE_ABI_FIELD(PF_PopupDef, num_choices, 4, 2);
SOLVANE_ABI_FIELD(PF_PopupDef, dephault, 6, 2);
// value, num_choices and dephault take 4 + 2 + 2 bytes, so the pointer starts at 8 without
// padding.
SOLVANE_ABI_FIELD(PF_PopupDef, u, 8, 8);
SOLVANE_ABI_FIELD(PF_PopupDef, u.namesptr, 8, 8);

// PF_CheckBoxDef (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_CheckBoxDef, 16, 8);
SOLVANE_ABI_FIELD(PF_CheckBoxDef, value, 0, 4);
SOLVANE_ABI_FIELD(PF_CheckBoxDef, dephault, 4, 1);
SOLVANE_ABI_FIELD(PF_CheckBoxDef, reserved, 5, 1);
// Completes the 8 bytes in front of the pointer: 4 + 1 + 1 + 2. Leaving out the reserved fields
// would keep the offset, but only through padding.
SOLVANE_ABI_FIELD(PF_CheckBoxDef, reserved1, 6, 2);
SOLVANE_ABI_FIELD(PF_CheckBoxDef, u, 8, 8);
SOLVANE_ABI_FIELD(PF_CheckBoxDef, u.nameptr, 8, 8);

// PF_ColorDef (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_ColorDef, 8, 1);
// A pixel of single bytes has alignment 1, and the record inherits it; the current colour and the
// default take four bytes each.
SOLVANE_ABI_FIELD(PF_ColorDef, value, 0, 4);
SOLVANE_ABI_FIELD(PF_ColorDef, dephault, 4, 4);

// PF_SampPB (AE_EffectCB.h)
SOLVANE_ABI_RECORD(PF_SampPB, 104, 8);
SOLVANE_ABI_FIELD(PF_SampPB, x_radius, 0, 4);
SOLVANE_ABI_FIELD(PF_SampPB, y_radius, 4, 4);
SOLVANE_ABI_FIELD(PF_SampPB, area, 8, 4);
// area ends at 12, so four bytes of padding precede the pointer.
SOLVANE_ABI_FIELD(PF_SampPB, src, 16, 8);
SOLVANE_ABI_FIELD(PF_SampPB, samp_behave, 24, 4);
SOLVANE_ABI_FIELD(PF_SampPB, allow_asynch, 28, 4);
SOLVANE_ABI_FIELD(PF_SampPB, motion_blur, 32, 4);
// Takes 12 bytes although its fields use 10. The two padding bytes inside it bring mask0 to 48, a
// multiple of 8.
SOLVANE_ABI_FIELD(PF_SampPB, comp_mode, 36, 12);
SOLVANE_ABI_FIELD(PF_SampPB, mask0, 48, 8);
SOLVANE_ABI_FIELD(PF_SampPB, fcm_table, 56, 8);
SOLVANE_ABI_FIELD(PF_SampPB, fcd_table, 64, 8);
// Eight A_longs, 72 + 32 = 104, with no tail padding.
SOLVANE_ABI_FIELD(PF_SampPB, reserved, 72, 32);

// PF_RenderRequest (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_RenderRequest, 44, 4);
SOLVANE_ABI_FIELD(PF_RenderRequest, rect, 0, 16);
SOLVANE_ABI_FIELD(PF_RenderRequest, field, 16, 4);
SOLVANE_ABI_FIELD(PF_RenderRequest, channel_mask, 20, 4);
SOLVANE_ABI_FIELD(PF_RenderRequest, preserve_rgb_of_zero_alpha, 24, 1);
// Named bytes where padding would otherwise stand: 24 + 1 + 3 = 28, at which the A_longs resume.
SOLVANE_ABI_FIELD(PF_RenderRequest, unused, 25, 3);
SOLVANE_ABI_FIELD(PF_RenderRequest, reserved, 28, 16);

// PF_CheckoutResult (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_CheckoutResult, 76, 4);
SOLVANE_ABI_FIELD(PF_CheckoutResult, result_rect, 0, 16);
SOLVANE_ABI_FIELD(PF_CheckoutResult, max_result_rect, 16, 16);
SOLVANE_ABI_FIELD(PF_CheckoutResult, par, 32, 8);
SOLVANE_ABI_FIELD(PF_CheckoutResult, solid, 40, 1);
// Fills up the word that solid begins, 40 + 1 + 3 = 44.
SOLVANE_ABI_FIELD(PF_CheckoutResult, reservedB, 41, 3);
SOLVANE_ABI_FIELD(PF_CheckoutResult, ref_width, 44, 4);
SOLVANE_ABI_FIELD(PF_CheckoutResult, ref_height, 48, 4);
// Six A_longs end at 76. Without a pointer in the record the alignment is 4, so 76 stands although
// it is no multiple of 8.
SOLVANE_ABI_FIELD(PF_CheckoutResult, reserved, 52, 24);

// PF_PreRenderInput (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_PreRenderInput, 64, 8);
SOLVANE_ABI_FIELD(PF_PreRenderInput, output_request, 0, 44);
// Sits directly behind the 44-byte request. It ends at 46, and two bytes of padding lead to the
// pointer at 48.
SOLVANE_ABI_FIELD(PF_PreRenderInput, bitdepth, 44, 2);
SOLVANE_ABI_FIELD(PF_PreRenderInput, gpu_data, 48, 8);
SOLVANE_ABI_FIELD(PF_PreRenderInput, what_gpu, 56, 4);
SOLVANE_ABI_FIELD(PF_PreRenderInput, device_index, 60, 4);

// PF_PreRenderOutput (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_PreRenderOutput, 56, 8);
SOLVANE_ABI_FIELD(PF_PreRenderOutput, result_rect, 0, 16);
SOLVANE_ABI_FIELD(PF_PreRenderOutput, max_result_rect, 16, 16);
SOLVANE_ABI_FIELD(PF_PreRenderOutput, solid, 32, 1);
SOLVANE_ABI_FIELD(PF_PreRenderOutput, reserved, 33, 1);
// Two one-byte fields come before it, so it starts at 34. It ends at 36, and the pointer behind it
// at 40.
SOLVANE_ABI_FIELD(PF_PreRenderOutput, flags, 34, 2);
SOLVANE_ABI_FIELD(PF_PreRenderOutput, pre_render_data, 40, 8);
// A function pointer takes the same 8 bytes as a data pointer on both platforms.
SOLVANE_ABI_FIELD(PF_PreRenderOutput, delete_pre_render_data_func, 48, 8);

// PF_PreRenderCallbacks (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_PreRenderCallbacks, 16, 8);
SOLVANE_ABI_FIELD(PF_PreRenderCallbacks, checkout_layer, 0, 8);
// Keeps its place without a signature; if it were left out, the record would shrink from 16 bytes
// to 8.
SOLVANE_ABI_FIELD(PF_PreRenderCallbacks, GuidMixInPtr, 8, 8);

// PF_PreRenderExtra (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_PreRenderExtra, 24, 8);
SOLVANE_ABI_FIELD(PF_PreRenderExtra, input, 0, 8);
SOLVANE_ABI_FIELD(PF_PreRenderExtra, output, 8, 8);
// The callbacks are reached through a pointer, so a longer table would move nothing here, unlike
// the embedded table in PF_InData.
SOLVANE_ABI_FIELD(PF_PreRenderExtra, cb, 16, 8);

// PF_SmartRenderInput (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_SmartRenderInput, 72, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderInput, output_request, 0, 44);
SOLVANE_ABI_FIELD(PF_SmartRenderInput, bitdepth, 44, 2);
// Here the record parts from PF_PreRenderInput: this pointer takes offset 48, moves gpu_data from
// 48 to 56 and raises the size from 64 to 72. The two inputs agree only up to bitdepth.
SOLVANE_ABI_FIELD(PF_SmartRenderInput, pre_render_data, 48, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderInput, gpu_data, 56, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderInput, what_gpu, 64, 4);
SOLVANE_ABI_FIELD(PF_SmartRenderInput, device_index, 68, 4);

// PF_SmartRenderCallbacks (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_SmartRenderCallbacks, 24, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderCallbacks, checkout_layer_pixels, 0, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderCallbacks, checkin_layer_pixels, 8, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderCallbacks, checkout_output, 16, 8);

// PF_SmartRenderExtra (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_SmartRenderExtra, 16, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderExtra, input, 0, 8);
SOLVANE_ABI_FIELD(PF_SmartRenderExtra, cb, 8, 8);

// PF_Sampling8Suite1 (AE_EffectCBSuites.h)
SOLVANE_ABI_RECORD(PF_Sampling8Suite1, 24, 8);
SOLVANE_ABI_FIELD(PF_Sampling8Suite1, nn_sample, 0, 8);
// The three sampling suites have the same layout, so these checks cannot tell them apart. A suite
// cast to the wrong type would write pixels of another size: 4 bytes here, 8 in the 16-bit suite,
// 16 in the float one.
SOLVANE_ABI_FIELD(PF_Sampling8Suite1, subpixel_sample, 8, 8);
SOLVANE_ABI_FIELD(PF_Sampling8Suite1, area_sample, 16, 8);

// PF_Sampling16Suite1 (AE_EffectCBSuites.h)
SOLVANE_ABI_RECORD(PF_Sampling16Suite1, 24, 8);
SOLVANE_ABI_FIELD(PF_Sampling16Suite1, nn_sample16, 0, 8);
SOLVANE_ABI_FIELD(PF_Sampling16Suite1, subpixel_sample16, 8, 8);
SOLVANE_ABI_FIELD(PF_Sampling16Suite1, area_sample16, 16, 8);

// PF_SamplingFloatSuite1 (AE_EffectCBSuites.h)
SOLVANE_ABI_RECORD(PF_SamplingFloatSuite1, 24, 8);
SOLVANE_ABI_FIELD(PF_SamplingFloatSuite1, nn_sample_float, 0, 8);
SOLVANE_ABI_FIELD(PF_SamplingFloatSuite1, subpixel_sample_float, 8, 8);
SOLVANE_ABI_FIELD(PF_SamplingFloatSuite1, area_sample_float, 16, 8);

// PF_IterateFloatSuite1 (AE_EffectCBSuites.h)
SOLVANE_ABI_RECORD(PF_IterateFloatSuite1, 24, 8);
// Comes first in its suite, whereas the samplers sit behind an untyped slot.
SOLVANE_ABI_FIELD(PF_IterateFloatSuite1, iterate, 0, 8);
SOLVANE_ABI_FIELD(PF_IterateFloatSuite1, iterate_origin, 8, 8);
SOLVANE_ABI_FIELD(PF_IterateFloatSuite1, iterate_origin_non_clip_src, 16, 8);

// PF_WorldSuite2 (AE_EffectCBSuites.h)
SOLVANE_ABI_RECORD(PF_WorldSuite2, 24, 8);
SOLVANE_ABI_FIELD(PF_WorldSuite2, PF_NewWorld, 0, 8);
SOLVANE_ABI_FIELD(PF_WorldSuite2, PF_DisposeWorld, 8, 8);
// The two untyped slots ahead of it hold it at 16; without them a call would reach the host's
// PF_NewWorld.
SOLVANE_ABI_FIELD(PF_WorldSuite2, PF_GetPixelFormat, 16, 8);

// PF_ColorParamSuite1 (AE_EffectSuites.h)
SOLVANE_ABI_RECORD(PF_ColorParamSuite1, 8, 8);
// The single entry is the whole record, 8 bytes.
SOLVANE_ABI_FIELD(PF_ColorParamSuite1, PF_GetFloatingPointColorFromColorDef, 0, 8);

// PF_ParamUtilsSuite1 (AE_EffectSuitesOld.h)
SOLVANE_ABI_RECORD(PF_ParamUtilsSuite1, 80, 8);
// The typed entry is the first, so the nine pointers behind it do not affect its offset; they only
// make up the 80 bytes.
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_UpdateParamUI, 0, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_GetCurrentStateObsolete, 8, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_HasParamChangedObsolete, 16, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_HaveInputsChangedOverTimeSpanObsolete, 24, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_IsIdenticalCheckout, 32, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_FindKeyframeTime, 40, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_GetKeyframeCount, 48, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_CheckoutKeyframe, 56, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_CheckinKeyframe, 64, 8);
SOLVANE_ABI_FIELD(PF_ParamUtilsSuite1, PF_KeyIndexToTime, 72, 8);

// SPBasicSuite (SPBasic.h)
SOLVANE_ABI_RECORD(SPBasicSuite, 56, 8);
SOLVANE_ABI_FIELD(SPBasicSuite, AcquireSuite, 0, 8);
// The suite handler calls this slot and the one before it. With the two exchanged, a request for a
// suite would run the host's release function instead.
SOLVANE_ABI_FIELD(SPBasicSuite, ReleaseSuite, 8, 8);
SOLVANE_ABI_FIELD(SPBasicSuite, IsEqual, 16, 8);
SOLVANE_ABI_FIELD(SPBasicSuite, AllocateBlock, 24, 8);
SOLVANE_ABI_FIELD(SPBasicSuite, FreeBlock, 32, 8);
SOLVANE_ABI_FIELD(SPBasicSuite, ReallocateBlock, 40, 8);
SOLVANE_ABI_FIELD(SPBasicSuite, Undefined, 48, 8);

// PF_SpecVersion (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_SpecVersion, 4, 2);
// Built from 16-bit fields alone, so the alignment is 2.
SOLVANE_ABI_FIELD(PF_SpecVersion, major, 0, 2);
SOLVANE_ABI_FIELD(PF_SpecVersion, minor, 2, 2);

// PF_RationalScale (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_RationalScale, 8, 4);
SOLVANE_ABI_FIELD(PF_RationalScale, num, 0, 4);
// Only the width is checked here; that den is unsigned while num is signed does not show.
SOLVANE_ABI_FIELD(PF_RationalScale, den, 4, 4);

// PF_LRect (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_LRect, 16, 4);
SOLVANE_ABI_FIELD(PF_LRect, left, 0, 4);
SOLVANE_ABI_FIELD(PF_LRect, top, 4, 4);
// right comes after top, so {0, 0, 1920, 1080} in declaration order is 1920 wide and 1080 high.
SOLVANE_ABI_FIELD(PF_LRect, right, 8, 4);
SOLVANE_ABI_FIELD(PF_LRect, bottom, 12, 4);

// PF_Point (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_Point, 8, 4);
// Horizontal first: {3, 5} means h 3 and v 5.
SOLVANE_ABI_FIELD(PF_Point, h, 0, 4);
SOLVANE_ABI_FIELD(PF_Point, v, 4, 4);

// PF_Pixel (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_Pixel, 4, 1);
// Alpha has the lowest address. When the pixel is read as one 32-bit little-endian number, alpha
// is therefore the lowest byte and blue the highest.
SOLVANE_ABI_FIELD(PF_Pixel, alpha, 0, 1);
SOLVANE_ABI_FIELD(PF_Pixel, red, 1, 1);
SOLVANE_ABI_FIELD(PF_Pixel, green, 2, 1);
SOLVANE_ABI_FIELD(PF_Pixel, blue, 3, 1);

// PF_Pixel16 (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_Pixel16, 8, 2);
SOLVANE_ABI_FIELD(PF_Pixel16, alpha, 0, 2);
SOLVANE_ABI_FIELD(PF_Pixel16, red, 2, 2);
SOLVANE_ABI_FIELD(PF_Pixel16, green, 4, 2);
SOLVANE_ABI_FIELD(PF_Pixel16, blue, 6, 2);

// PF_PixelFloat (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_PixelFloat, 16, 4);
SOLVANE_ABI_FIELD(PF_PixelFloat, alpha, 0, 4);
SOLVANE_ABI_FIELD(PF_PixelFloat, red, 4, 4);
SOLVANE_ABI_FIELD(PF_PixelFloat, green, 8, 4);
// Four floats make 16 bytes, but the alignment is only 4, so a 16-byte vector load may not assume
// an aligned address.
SOLVANE_ABI_FIELD(PF_PixelFloat, blue, 12, 4);

// PF_SoundWorld (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_SoundWorld, 32, 8);
SOLVANE_ABI_FIELD(PF_SoundWorld, fi, 0, 16);
SOLVANE_ABI_FIELD(PF_SoundWorld, num_samples, 16, 4);
// num_samples ends at 20, and four bytes of padding precede the pointer.
SOLVANE_ABI_FIELD(PF_SoundWorld, dataP, 24, 8);

// PF_SoundFormatInfo (AE_Effect.h)
SOLVANE_ABI_RECORD(PF_SoundFormatInfo, 16, 8);
SOLVANE_ABI_FIELD(PF_SoundFormatInfo, rateF, 0, 8);
SOLVANE_ABI_FIELD(PF_SoundFormatInfo, num_channels, 8, 2);
SOLVANE_ABI_FIELD(PF_SoundFormatInfo, format, 10, 2);
// Ends at 14. The double at the front sets the alignment to 8, which rounds the size to 16.
SOLVANE_ABI_FIELD(PF_SoundFormatInfo, sample_size, 12, 2);

// PF_CompositeMode (AE_EffectCB.h)
SOLVANE_ABI_RECORD(PF_CompositeMode, 12, 4);
SOLVANE_ABI_FIELD(PF_CompositeMode, xfer, 0, 4);
SOLVANE_ABI_FIELD(PF_CompositeMode, rand_seed, 4, 4);
SOLVANE_ABI_FIELD(PF_CompositeMode, opacity, 8, 1);
// Ends at 10; the A_longs in front round the record to 12.
SOLVANE_ABI_FIELD(PF_CompositeMode, rgb_only, 9, 1);

// PF_ColorCallbacks (AE_EffectCB.h)
SOLVANE_ABI_RECORD(PF_ColorCallbacks, 64, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, RGBtoHLS, 0, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, HLStoRGB, 8, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, RGBtoYIQ, 16, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, YIQtoRGB, 24, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, Luminance, 32, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, Hue, 40, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, Lightness, 48, 8);
SOLVANE_ABI_FIELD(PF_ColorCallbacks, Saturation, 56, 8);

// Constants and suite names.
SOLVANE_ABI_CONSTANT(PF_Cmd_ABOUT, 0);
// Commands arrive from the host as bare numbers. A wrong value here would still compile elsewhere
// and would only show as the wrong command being handled.
SOLVANE_ABI_CONSTANT(PF_Cmd_GLOBAL_SETUP, 1);
SOLVANE_ABI_CONSTANT(PF_Cmd_UNUSED_0, 2);
SOLVANE_ABI_CONSTANT(PF_Cmd_GLOBAL_SETDOWN, 3);
SOLVANE_ABI_CONSTANT(PF_Cmd_PARAMS_SETUP, 4);
SOLVANE_ABI_CONSTANT(PF_Cmd_SEQUENCE_SETUP, 5);
SOLVANE_ABI_CONSTANT(PF_Cmd_SEQUENCE_RESETUP, 6);
SOLVANE_ABI_CONSTANT(PF_Cmd_SEQUENCE_FLATTEN, 7);
SOLVANE_ABI_CONSTANT(PF_Cmd_SEQUENCE_SETDOWN, 8);
SOLVANE_ABI_CONSTANT(PF_Cmd_DO_DIALOG, 9);
SOLVANE_ABI_CONSTANT(PF_Cmd_FRAME_SETUP, 10);
SOLVANE_ABI_CONSTANT(PF_Cmd_RENDER, 11);
SOLVANE_ABI_CONSTANT(PF_Cmd_FRAME_SETDOWN, 12);
SOLVANE_ABI_CONSTANT(PF_Cmd_USER_CHANGED_PARAM, 13);
SOLVANE_ABI_CONSTANT(PF_Cmd_UPDATE_PARAMS_UI, 14);
SOLVANE_ABI_CONSTANT(PF_Cmd_EVENT, 15);
SOLVANE_ABI_CONSTANT(PF_Cmd_GET_EXTERNAL_DEPENDENCIES, 16);
SOLVANE_ABI_CONSTANT(PF_Cmd_COMPLETELY_GENERAL, 17);
SOLVANE_ABI_CONSTANT(PF_Cmd_QUERY_DYNAMIC_FLAGS, 18);
SOLVANE_ABI_CONSTANT(PF_Cmd_AUDIO_RENDER, 19);
SOLVANE_ABI_CONSTANT(PF_Cmd_AUDIO_SETUP, 20);
SOLVANE_ABI_CONSTANT(PF_Cmd_AUDIO_SETDOWN, 21);
SOLVANE_ABI_CONSTANT(PF_Cmd_ARBITRARY_CALLBACK, 22);
SOLVANE_ABI_CONSTANT(PF_Cmd_SMART_PRE_RENDER, 23);
SOLVANE_ABI_CONSTANT(PF_Cmd_SMART_RENDER, 24);
SOLVANE_ABI_CONSTANT(PF_Err_NONE, 0);
SOLVANE_ABI_CONSTANT(PF_Err_OUT_OF_MEMORY, 4);
SOLVANE_ABI_CONSTANT(PF_Err_INTERNAL_STRUCT_DAMAGED, 512);
SOLVANE_ABI_CONSTANT(PF_Err_INVALID_INDEX, 513);
SOLVANE_ABI_CONSTANT(PF_Err_UNRECOGNIZED_PARAM_TYPE, 514);
SOLVANE_ABI_CONSTANT(PF_Err_INVALID_CALLBACK, 515);
SOLVANE_ABI_CONSTANT(PF_Err_BAD_CALLBACK_PARAM, 516);
SOLVANE_ABI_CONSTANT(PF_Interrupt_CANCEL, 517);
SOLVANE_ABI_CONSTANT(PF_Err_CANNOT_PARSE_KEYFRAME_TEXT, 518);
SOLVANE_ABI_CONSTANT(PF_Param_LAYER, 0);
// These numbers say which member of the parameter union is valid, so a shifted value would make
// the bytes be read as another kind of parameter.
SOLVANE_ABI_CONSTANT(PF_Param_SLIDER, 1);
SOLVANE_ABI_CONSTANT(PF_Param_FIX_SLIDER, 2);
SOLVANE_ABI_CONSTANT(PF_Param_ANGLE, 3);
SOLVANE_ABI_CONSTANT(PF_Param_CHECKBOX, 4);
SOLVANE_ABI_CONSTANT(PF_Param_COLOR, 5);
SOLVANE_ABI_CONSTANT(PF_Param_POINT, 6);
SOLVANE_ABI_CONSTANT(PF_Param_POPUP, 7);
SOLVANE_ABI_CONSTANT(PF_Param_CUSTOM, 8);
SOLVANE_ABI_CONSTANT(PF_Param_NO_DATA, 9);
SOLVANE_ABI_CONSTANT(PF_Param_FLOAT_SLIDER, 10);
SOLVANE_ABI_CONSTANT(PF_Param_ARBITRARY_DATA, 11);
SOLVANE_ABI_CONSTANT(PF_Param_PATH, 12);
// The header writes shifts, the checks their results: 1 << 1 is 2, 1 << 5 is 32 and 1 << 6 is 64.
SOLVANE_ABI_CONSTANT(PF_ParamFlag_CANNOT_TIME_VARY, 2);
SOLVANE_ABI_CONSTANT(PF_ParamFlag_COLLAPSE_TWIRLY, 32);
SOLVANE_ABI_CONSTANT(PF_ParamFlag_SUPERVISE, 64);
SOLVANE_ABI_CONSTANT(PF_PUI_DISABLED, 32);
SOLVANE_ABI_CONSTANT(PF_ValueDisplayFlag_NONE, 0);
SOLVANE_ABI_CONSTANT(PF_OutFlag_DEEP_COLOR_AWARE, 33554432);
// 1 << 26. Combined with the 1 << 25 above it gives 33554432 + 67108864 = 100663296.
SOLVANE_ABI_CONSTANT(PF_OutFlag_SEND_UPDATE_PARAMS_UI, 67108864);
SOLVANE_ABI_CONSTANT(PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS, 64);
SOLVANE_ABI_CONSTANT(PF_OutFlag2_SUPPORTS_SMART_RENDER, 1024);
SOLVANE_ABI_CONSTANT(PF_OutFlag2_FLOAT_COLOR_AWARE, 4096);
SOLVANE_ABI_CONSTANT(PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 134217728);
SOLVANE_ABI_CONSTANT(PF_Stage_DEVELOP, 0);
SOLVANE_ABI_CONSTANT(PF_Stage_ALPHA, 1);
SOLVANE_ABI_CONSTANT(PF_Stage_BETA, 2);
SOLVANE_ABI_CONSTANT(PF_Stage_RELEASE, 3);
SOLVANE_ABI_CONSTANT(PF_Quality_LO, 0);
SOLVANE_ABI_CONSTANT(PF_Quality_HI, 1);
SOLVANE_ABI_CONSTANT(PF_Field_FRAME, 0);
SOLVANE_ABI_CONSTANT(PF_WorldFlag_DEEP, 1);
// 1650946657 is 0x62677261. Its lowest byte, 0x61 or "a", comes first in little-endian memory,
// followed by "r", "g" and "b".
SOLVANE_ABI_CONSTANT(PF_PixelFormat_ARGB32, 1650946657);
SOLVANE_ABI_CONSTANT(PF_PixelFormat_ARGB64, 909206881);
SOLVANE_ABI_CONSTANT(PF_PixelFormat_ARGB128, 842229089);
SOLVANE_ABI_CONSTANT(PF_PixelFormat_INVALID, 1717854562);
SOLVANE_ABI_CONSTANT(PF_MAX_EFFECT_NAME_LEN, 31);
SOLVANE_ABI_CONSTANT(PF_MAX_EFFECT_PARAM_NAME_LEN, 31);
SOLVANE_ABI_CONSTANT(PF_MAX_EFFECT_MSG_LEN, 255);
SOLVANE_ABI_CONSTANT(PF_MAX_PARAM_VALUE_LEN, 31);
SOLVANE_ABI_CONSTANT(PF_MAX_PARAM_DESCRIPTION_LEN, 31);
SOLVANE_ABI_CONSTANT(kPFSampling8SuiteVersion1, 1);
SOLVANE_ABI_CONSTANT(kPFSampling16SuiteVersion1, 1);
SOLVANE_ABI_CONSTANT(kPFSamplingFloatSuiteVersion1, 1);
SOLVANE_ABI_CONSTANT(kPFIterateFloatSuiteVersion1, 1);
// The suite handler has no slot for the world suite, so this check covers a suite that has to be
// acquired another way.
SOLVANE_ABI_CONSTANT(kPFWorldSuiteVersion2, 2);
SOLVANE_ABI_CONSTANT(kPFColorParamSuiteVersion1, 1);
// The value is 2 although the macro's name ends in 1. Changing it to match the name would ask the
// host for another version.
SOLVANE_ABI_CONSTANT(kPFParamUtilsSuiteVersion1, 2);
// Suites are requested by these exact strings, so case and spacing count; "PF iterateFloat Suite"
// has a small i, for example.
SOLVANE_ABI_NAME(kPFSampling8Suite, "PF Sampling8 Suite");
SOLVANE_ABI_NAME(kPFSampling16Suite, "PF Sampling16 Suite");
SOLVANE_ABI_NAME(kPFSamplingFloatSuite, "PF SamplingFloat Suite");
SOLVANE_ABI_NAME(kPFIterateFloatSuite, "PF iterateFloat Suite");
SOLVANE_ABI_NAME(kPFWorldSuite, "PF World Suite");
SOLVANE_ABI_NAME(kPFColorParamSuite, "PF ColorParamSuite");
SOLVANE_ABI_NAME(kPFParamUtilsSuite, "PF Param Utils Suite");
