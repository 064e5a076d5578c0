// The effect's seven parameters, described once. Registration reads this
// table; hosts learn the parameters from what is registered.
#pragma once

#include <cstddef>
#include <iterator>

#include "AE_Effect.h"
#include "fixed_16_16.h"

// Positions in the host's parameter array; each registered parameter's id
// equals its index and never changes, since saved projects refer to it.
enum class ParamIndex : PF_ParamIndex {
  Input = 0,  // the layer, supplied by the host
  Center = 1,
  Intensity = 2,
  RayLength = 3,
  Burst = 4,
  HaloAlpha = 5,
  SetColor = 6,
  Color = 7
};

constexpr PF_ParamIndex ToHost(ParamIndex index) { return static_cast<PF_ParamIndex>(index); }

// The input layer and the seven registered parameters.
inline constexpr A_long kParamCount = 8;

// One registered parameter: every field of its record that is not named here
// is zero. `settings` holds the type's range, default and labels.
struct ParamDescription {
  ParamIndex index;
  A_long id;
  PF_ParamType type;
  const char* name;  // checkboxes show their label instead
  PF_ParamUIFlags uiFlags;
  PF_ParamFlags flags;
  PF_ParamDefUnion settings;
};

// Registration order is index order, 1 to 7.
inline constexpr ParamDescription kParamTable[] = {
    {ParamIndex::Center,
     1,
     PF_Param_POINT,
     "Center",
     0,
     0,
     // Point defaults are percentages of the layer's size: its middle.
     {.td = {.x_value = FixedFromInt(50),
             .y_value = FixedFromInt(50),
             .reserved = {},
             .restrict_bounds = false,
             .x_dephault = FixedFromInt(50),
             .y_dephault = FixedFromInt(50)}}},
    {ParamIndex::Intensity,
     2,
     PF_Param_FIX_SLIDER,
     "Intensity",
     0,
     0,
     {.fd = {.value = FixedFromInt(100),
             .value_str = {},
             .value_desc = {},
             .valid_min = FixedFromInt(0),
             .valid_max = FixedFromInt(30000),
             .slider_min = FixedFromInt(0),
             .slider_max = FixedFromInt(1000),
             .dephault = FixedFromInt(100),
             .precision = 1,
             .display_flags = PF_ValueDisplayFlag_NONE}}},
    {ParamIndex::RayLength,
     3,
     PF_Param_FIX_SLIDER,
     "Ray Length",
     0,
     0,
     {.fd = {.value = FixedFromInt(50),
             .value_str = {},
             .value_desc = {},
             .valid_min = FixedFromInt(-1000),
             .valid_max = FixedFromInt(1000),
             .slider_min = FixedFromInt(-100),
             .slider_max = FixedFromInt(100),
             .dephault = FixedFromInt(50),
             .precision = 1,
             .display_flags = PF_ValueDisplayFlag_NONE}}},
    // Choices count from 1 in the order of the string, so the value is a BurstMode.
    {ParamIndex::Burst,
     4,
     PF_Param_POPUP,
     "Burst",
     0,
     0,
     {.pd = {.value = 2,
             .num_choices = 3,
             .dephault = 2,
             .u = {.namesptr = "Straight|Fade|Center"}}}},
    {ParamIndex::HaloAlpha,
     5,
     PF_Param_CHECKBOX,
     "",
     0,
     0,
     {.bd = {.value = 0,
             .dephault = false,
             .reserved = 0,
             .reserved1 = 0,
             .u = {.nameptr = "Halo Alpha"}}}},
    // Supervised so that Color can follow it; a colour source is not animated.
    {ParamIndex::SetColor,
     6,
     PF_Param_CHECKBOX,
     "",
     0,
     PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY,
     {.bd = {.value = 0,
             .dephault = false,
             .reserved = 0,
             .reserved1 = 0,
             .u = {.nameptr = "Set Color"}}}},
    // Starts disabled, as Set Color starts off.
    {ParamIndex::Color,
     7,
     PF_Param_COLOR,
     "Color",
     PF_PUI_DISABLED,
     PF_ParamFlag_COLLAPSE_TWIRLY,
     {.cd = {.value = {.alpha = 255, .red = 255, .green = 230, .blue = 64},
             .dephault = {.alpha = 255, .red = 255, .green = 230, .blue = 64}}}},
};

constexpr bool RowsInIndexOrderWithIdEqualToIndex() {
  for (std::size_t row = 0; row < std::size(kParamTable); ++row) {
    const auto expected = static_cast<PF_ParamIndex>(row + 1);
    if (ToHost(kParamTable[row].index) != expected || kParamTable[row].id != expected) return false;
  }
  return true;
}
static_assert(std::size(kParamTable) + 1 == kParamCount);
static_assert(RowsInIndexOrderWithIdEqualToIndex());
