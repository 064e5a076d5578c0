// The effect's identity, written once: the descriptor resource, the global
// set-up and the About text all read it, so they cannot drift apart.
#pragma once

#include "AE_Effect.h"

namespace effect_identity {

inline constexpr char kName[] = "Solvane 2.5";
inline constexpr char kMatchName[] = "Solvane 2.5";
inline constexpr char kCategory[] = "$$$/AE/Effect/Category/Generate=Generate";
inline constexpr char kEntryPoint[] = "MainEntry";
inline constexpr char kPackage[] = "Orvandel 1.8.4";
inline constexpr char kPlatform[] = "Wintel x64";
inline constexpr char kCopyright[] = "Copyright 2026 the Solvane developers.";
inline constexpr char kDescription[] = "Volumetric light rays cast from the layer's own content.";

inline constexpr int kMajorVersion = 3;
inline constexpr int kMinorVersion = 4;
inline constexpr int kBugVersion = 0;
inline constexpr int kStage = PF_Stage_RELEASE;
inline constexpr int kBuildVersion = 0;
inline constexpr A_u_long kVersion =
    PF_VERSION(kMajorVersion, kMinorVersion, kBugVersion, kStage, kBuildVersion);

inline constexpr PF_OutFlags kOutFlags =
    PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr PF_OutFlags2 kOutFlags2 =
    PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS | PF_OutFlag2_SUPPORTS_SMART_RENDER |
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;

// Descriptor versions: the property-list format and the effect API it targets.
inline constexpr int kPiplVersionMajor = 2, kPiplVersionMinor = 0;
inline constexpr int kSpecVersionMajor = 13, kSpecVersionMinor = 0;

static_assert(kVersion == 0x1A0600);
static_assert(kOutFlags == 0x06000000);
static_assert(kOutFlags2 == 0x08001440);

}  // namespace effect_identity
