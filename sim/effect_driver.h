// Drives an effect's entry point through a host the way a host application
// does, and loads effect modules as a host loads them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host.h"
#include "result.h"

namespace sim {

// An effect module opened with the platform's loader (dlopen, LoadLibraryW).
class Module {
 public:
  // A failure naming the file when it cannot be loaded or lacks MainEntry.
  static Result<std::unique_ptr<Module>> Load(const std::string& path);
  ~Module();
  PF_EntryPointFunc Entry() const { return entry_; }

 private:
  Module(void* handle, PF_EntryPointFunc entry) : handle_(handle), entry_(entry) {}
  void* handle_;
  PF_EntryPointFunc entry_;
};

// How a frame is rendered; its time is the host's (Host::SetTime).
struct FrameSettings {
  Depth depth = Depth::k8;
  PF_RationalScale downsampleX{1, 1}, downsampleY{1, 1}, pixelAspect{1, 1};
  PF_Quality quality = PF_Quality_HI;
  // in_data width/height; 0: the layer's size times the downsampling's den / num
  A_long fullWidth = 0, fullHeight = 0;
  std::optional<PF_LRect> request;  // Smart Render request; default: the layer
};

class Effect {
 public:
  Effect(Host& host, PF_EntryPointFunc entry) : host_(host), entry_(entry) {}

  // One command through Host::Send, with its checks.
  PF_Err Call(PF_Cmd cmd, PF_LayerDef* output = nullptr, void* extra = nullptr);
  PF_Err GlobalSetup();
  // Registers afresh: the host forgets earlier registrations first.
  PF_Err ParamsSetup();
  PF_Err UpdateParamsUI();
  // Sent with an empty return_msg; *text is what the effect left there.
  PF_Err About(std::string* text);

  // The renders fill in_data from `settings` and lend the layer to the host
  // for the call only. The layer must be at settings.depth (else
  // PF_Err_BAD_CALLBACK_PARAM and no command is sent).
  //
  // SMART_PRE_RENDER with the request (default: the layer's rect), then, if
  // that succeeded, SMART_RENDER with an output world placed and sized from
  // the effect's result_rect at settings.depth; *output receives that world
  // and *maxResult the effect's max_result_rect.
  PF_Err SmartRender(const World& layer, const FrameSettings& settings, World* output,
                     PF_LRect* maxResult = nullptr);
  // RENDER with the layer as params[0] and an output world of the layer's
  // size at settings.depth, cleared to 0.
  PF_Err ClassicRender(const World& layer, const FrameSettings& settings, World* output);

 private:
  Host& host_;
  PF_EntryPointFunc entry_;
};

}  // namespace sim
