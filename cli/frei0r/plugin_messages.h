// What the plug-in says to the user: one line on standard error, which
// belongs to the host, so nothing else is done with it.
#pragma once

#include <string_view>

namespace cli::frei0r {

// "solvane (frei0r): TEXT" and a newline; safe from any thread.
void SayToHost(std::string_view text);

// The same, unless the same text was said since the host last ended the
// plug-in: a host makes several instances of one filter (melt builds its
// graph twice, once to find the profile, and sets every value on each
// frame) and retries what failed, and each word is worth saying once.
void SayOnceToHost(std::string_view text);
// Forgets what was said (f0r_deinit).
void ForgetWhatWasSaid();

}  // namespace cli::frei0r
