// Entry points for test libraries that stand where the helper libraries are
// expected but lack some of their entries. Each returns its own number, so a
// test can tell which one an ordinal reached.
#include <cstdint>

#define VT_STUB_ENTRY(n) \
    extern "C" int32_t StubEntry##n() { return n; }

VT_STUB_ENTRY(1)
VT_STUB_ENTRY(2)
VT_STUB_ENTRY(3)
VT_STUB_ENTRY(4)
VT_STUB_ENTRY(101)
VT_STUB_ENTRY(121)
VT_STUB_ENTRY(201)
VT_STUB_ENTRY(256)
