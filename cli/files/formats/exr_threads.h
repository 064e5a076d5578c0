// The threads OpenEXR compresses and decompresses a file's blocks on. The
// library's pool is one for the process; a file's bytes do not depend on it.
#pragma once

namespace cli {

// The pool's size for the files opened from now on; 0 works on the caller's
// thread alone.
void SetExrThreads(int threads);

// The pool's size, set to its default at the first use unless set before.
int ExrThreads();

}  // namespace cli
