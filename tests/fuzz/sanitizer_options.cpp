// AddressSanitizer's defaults for every fuzz target (ASAN_OPTIONS given at
// run time still win). Freed memory waits in a quarantine before it is used
// again, so that a use after free is caught. Every allocation an input makes
// takes memory that left the quarantine, that is memory last touched a
// whole quarantine ago: with the default 256 MB, and still with 64 MB, the
// targets spent about a third of their time faulting in and clearing pages
// and missing the cache on allocator records (a pack scan, a directory build
// or an assembly makes tens of thousands of small allocations per second).
// 16 MB still holds dozens of inputs' worth of freed memory for every
// target here: a use after free within an input or into the next one is
// caught as before.
// The allocator also handed its free pages back to the system every few
// seconds, only to fault them in and clear them again for the next inputs
// (a tenth of the assembler's and the image readers' time): a fuzzer's
// memory stays at its peak, which the run's memory limit bounds anyway.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}
