// A module for the loader test that exports no MainEntry.
extern "C" __attribute__((visibility("default"))) int NotTheEntry() { return 0; }
