// Standard input, output and error held open from the start: a command run
// with one closed (`2>&-`) would otherwise give that descriptor to the first
// file it opens, and its messages would go into the image it writes.
#pragma once

namespace cli {

// Call first in main: each closed standard descriptor is given /dev/null.
void KeepStandardStreamsOpen();

// True when standard output was closed when the command started.
bool StdoutWasClosed();

}  // namespace cli
