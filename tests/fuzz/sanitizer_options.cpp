// AddressSanitizer's defaults for every fuzz target (ASAN_OPTIONS given at
// run time still win). Freed memory waits in a quarantine before it is used
// again, so that a use after free is caught; the default holds 256 MB, so
// every allocation of an input lands on pages the kernel must fault in and
// clear, which cost the targets that boot a game or build a directory per
// input about half their speed. 64 MB, as large fuzzing services use, still
// holds hundreds of inputs' worth of freed memory: a use after free within
// an input or into the next one is caught as before.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }
