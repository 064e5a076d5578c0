// What the decoder gives up before it reads a file: it dies with the
// command, writes no core file, works in an empty directory it cannot write
// to, and cannot open a file for writing, make a socket, start a program or
// trace one; the thread that reads a video cannot open any file but it.
#pragma once

#include <sys/types.h>

#include <string>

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

// The calling thread, and the threads it starts, can open no file but the
// one at `path`, and that only for reading (Landlock). False when the
// kernel has no Landlock; the other limits still hold.
bool OpenOnly(const std::string& path);

}  // namespace cli::decoder
