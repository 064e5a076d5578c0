// Host-free output bounds: how far the rays reach beyond the input layer.
// Rectangles are in the input layer's pixel coordinates as the host reports
// them; right and bottom lie outside.
#pragma once

#include "AE_Effect.h"
#include "burst_mode.h"

// Checkout ids of the pre-render: a one-pixel probe whose pixels are never
// retrieved, and the whole input, which Smart Render retrieves.
constexpr A_long ProbeCheckoutId = 9999;
constexpr A_long InputCheckoutId = 0;

PF_LRect ExpandBounds(const PF_LRect& layerRect, const PF_LRect& inputRect, double centerX,
                      double centerY, double rayLength, BurstMode burst);

// The part of `request` the effect produces; an empty `bounds` is returned as is.
PF_LRect ClampToBounds(const PF_LRect& request, const PF_LRect& bounds);
