// A loadable library that is no effect module: it lacks MainEntry.
extern "C" __attribute__((visibility("default"))) int NotAnEffect() { return 0; }
