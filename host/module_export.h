// Marks the module's one export; everything else in the module stays hidden.
#pragma once

#if defined(_WIN32)
#define SOLVANE_EXPORT __declspec(dllexport)
#else
#define SOLVANE_EXPORT __attribute__((visibility("default")))
#endif
