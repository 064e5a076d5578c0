/*
 * Routes the host's commands to their handlers and turns whatever they throw into error codes.
 * MainEntry is the exception boundary around Dispatch, which picks the handler by command.
 * Rendering and parameter UI commands run inside a RenderCall that lives just as long as its
 * handler, while set-up and About work directly on the host's structures. The About text is
 * assembled from constants whose combined length is checked at compile time against the buffer.
 */
#include "entry.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <string_view>

#include "AE_EffectCB.h"
#include "effect_identity.h"
#include "params.h"
#include "pre_render.h"
#include "render_call.h"
#include "smart_render.h"

namespace {

// The texts joined at compile time, without their terminators but the last.
template <std::size_t... Sizes>
constexpr auto JoinTexts(const char (&... texts)[Sizes]) {
  // Each size counts a terminator, so these are subtracted and one is added back: "ab" and "c"
  // have sizes 3 and 2, giving 3 + 2 - 2 + 1 = 4. Value initialisation supplies that last zero.
  std::array<char, (Sizes + ...) - sizeof...(Sizes) + 1> joined{};
  std::size_t at = 0;
  for (const std::string_view text : {std::string_view(texts, Sizes - 1)...}) {
    for (const char c : text) joined[at++] = c;
  }
  return joined;
}

constexpr auto kAboutCredits =
    JoinTexts(effect_identity::kCopyright, "\r\r", effect_identity::kDescription);

constexpr char kAboutFormat[] = "%s\r%s, v%d.%d  (%s)\r%s%s";

// The About text is formatted whole, with whatever return_msg held appended,
// before it is cut to the message's length: the working buffer must hold all
// of it, a full return_msg included, since the host's sprintf is unbounded.
constexpr std::size_t kAboutBufferSize = 1280;
// An upper bound: the format's own placeholders and several terminators are counted too, and each
// %d is allowed the longest 32-bit integer. A longer description therefore fails the build before
// it can overrun the buffer.
constexpr std::size_t kLongestAbout = sizeof kAboutFormat + sizeof effect_identity::kPackage +
                                      sizeof effect_identity::kName + 2 * sizeof "-2147483648" +
                                      sizeof effect_identity::kPlatform + kAboutCredits.size() +
                                      sizeof PF_OutData::return_msg;
static_assert(kLongestAbout <= kAboutBufferSize);

// Builds the call on the stack, so it is destroyed when the handler returns and also when it
// throws.
template <typename Handler>
PF_Err WithRenderCall(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                      PF_LayerDef* output, Handler handler) {
  RenderCall call(in_data, out_data, params, output);
  return handler(call);
}

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return About(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(out_data);
    case PF_Cmd_PARAMS_SETUP:
      return SetupParams(in_data, out_data, params);
    case PF_Cmd_RENDER:
      return WithRenderCall(in_data, out_data, params, output, [&](RenderCall& call) {
        // Here the input layer arrives among the parameters, so it is set before rendering; the
        // smart commands below leave this to their own handlers.
        call.input = &params[ToHost(ParamIndex::Input)]->u.ld;
        return RenderByPixelFormat(call);
      });
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI:
      return WithRenderCall(in_data, out_data, params, nullptr, UpdateColorParamUI);
    case PF_Cmd_SMART_PRE_RENDER:
      return WithRenderCall(in_data, out_data, params, nullptr, [&](RenderCall& call) {
        // The type behind extra depends on the command, so each cast is valid only under its own
        // case.
        return PreRender(call, static_cast<PF_PreRenderExtra*>(extra));
      });
    case PF_Cmd_SMART_RENDER:
      return WithRenderCall(in_data, out_data, params, nullptr, [&](RenderCall& call) {
        return SmartRender(call, static_cast<PF_SmartRenderExtra*>(extra));
      });
    default:
      return PF_Err_NONE;
  }
}

}  // namespace

PF_Err GlobalSetup(PF_OutData* out_data) {
  out_data->my_version = effect_identity::kVersion;
  out_data->out_flags |= effect_identity::kOutFlags;
  out_data->out_flags2 |= effect_identity::kOutFlags2;
  return PF_Err_NONE;
}

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
  char text[kAboutBufferSize];
  // Gives "Orvandel 1.8.4", then "Solvane 2.5, v3.4  (Wintel x64)", then the credits and the old
  // message. It goes to a separate buffer because return_msg is also a source here, and sprintf
  // must not write over what it reads.
  in_data->utils->ansi.sprintf(text, kAboutFormat, effect_identity::kPackage,
                               effect_identity::kName, effect_identity::kMajorVersion,
                               effect_identity::kMinorVersion, effect_identity::kPlatform,
                               kAboutCredits.data(), out_data->return_msg);
  // Cuts a long text at the limit; a shorter one already ended at its own terminator and is
  // unaffected.
  text[PF_MAX_EFFECT_MSG_LEN] = '\0';
  // Passing the text through "%s" keeps any percent sign in it from being read as a format.
  in_data->utils->ansi.sprintf(out_data->return_msg, "%s", text);
  return PF_Err_NONE;
}

extern "C" PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                            PF_ParamDef* params[], PF_LayerDef* output, void* extra) noexcept {
  // Every RenderCall has been destroyed, and its suites released, before a
  // handler below runs.
  try {
    return Dispatch(cmd, in_data, out_data, params, output, extra);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (const PF_Err err) {
    // Lets handlers abandon a command from any depth by throwing the code the host should receive.
    return err;
  } catch (...) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
}
