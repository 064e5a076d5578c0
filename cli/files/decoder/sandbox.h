// What the decoder gives up before it reads a file: it dies with the
// command, writes no core file, works in an empty directory it cannot write
// to, and cannot open a file for writing, make a socket, start a program or
// trace one.
#pragma once

#include <sys/types.h>

namespace cli::decoder {

// Ends the decoder at once when `command` has already ended, and makes it
// end with it from now on.
void DieWith(pid_t command);

void WriteNoCoreFiles();

// A fresh directory, entered and removed: nothing can be made in it.
void EnterEmptyDirectory();

// The system calls that write files, reach the network or start programs
// fail from now on. False when the kernel refuses the filter; the other
// limits still hold.
bool ForbidWritesAndPrograms();

}  // namespace cli::decoder
