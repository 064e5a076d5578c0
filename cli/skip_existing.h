// Reruns of a sequence: frames whose OUTPUT file is already there are left
// alone. Outputs appear under their final name only once complete, so an
// existing file is a finished frame.
#pragma once

#include "frame_sequence.h"

namespace cli {

// Keeps the jobs whose OUTPUT is not yet a file, in order. Notes on stderr
// which frames were skipped, when any were.
void SkipExistingOutputs(FramePlan& plan);

}  // namespace cli
