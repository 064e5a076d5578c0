// Renders the frames of one command: each layer read, handed to the module
// through our host with Smart Render (or the classic render) and written.
// For a sequence the next frame is read and the last one written while the
// module renders.
#pragma once

#include "effect_session.h"
#include "effect_settings.h"
#include "frame_renderer.h"
#include "frame_sequence.h"
#include "video/video_layers.h"

namespace cli {

// Checks the jobs before anything is rendered: inputs exist, outputs can be
// written, none overwrites an input and every frame's time fits the clock
// (a very long range: its first frames, the others as they come). Then sends
// UPDATE_PARAMS_UI and renders. Errors are command errors; frames written
// before one stay. With skipExisting the frames whose OUTPUT exists are
// passed over as the render reaches them, and nothing is read or checked
// for them. With a video `source` the jobs' frames are its frames, each
// read while the one before renders.
void RenderFrames(EffectSession& session, const EffectSettings& values,
                  const RenderSettings& settings, const FramePlan& plan,
                  VideoLayers* source = nullptr);

}  // namespace cli
