// How our host fills the records it hands an effect: every field the effect
// reads gets a real value, every other field the poison pattern (poison.h).
// The functions that take a record fill all of it.
#pragma once

#include "AE_Effect.h"

namespace sim {

// Alpha, red, green and blue requested.
inline constexpr PF_ChannelMask kAllChannels = 0xF;

// API version 13.0, high quality, time 0/1/1, no downsampling, square pixels,
// size 0; callbacks, effect reference and basic suite are the caller's to set.
void FillInData(PF_InData& in_data);
void FillOutData(PF_OutData& out_data);
PF_RenderRequest FullRequest(const PF_LRect& rect);
void FillPreRenderInput(PF_PreRenderInput& input, const PF_LRect& rect);
void FillPreRenderOutput(PF_PreRenderOutput& output);
void FillSmartRenderInput(PF_SmartRenderInput& input, const PF_RenderRequest& request,
                          void* pre_render_data);
// The pixel aspect ratio and the full-resolution size come from in_data.
void FillCheckoutResult(PF_CheckoutResult& result, const PF_LRect& delivered,
                        const PF_LRect& extent, const PF_InData& in_data);
// The fields of a world an effect reads are width, height, rowbytes, data,
// origin and flags; the rest is poisoned.
void PoisonWorldExtras(PF_EffectWorld& world);

}  // namespace sim
