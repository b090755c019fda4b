// Shift-JIS scans run over every path and name the engine touches.
#include <benchmark/benchmark.h>

#include <string>

#include "core/files/paths.h"
#include "core/sjis.h"

namespace {

std::string MixedText(size_t bytes) {
    std::string text;
    // Two trail bytes here look like ASCII: 0x51 is 'Q' and 0x5C is a backslash, so a scan that
    // ignored byte pairs would change or split those characters.
    const char* pieces[] = {"Data\\", "\x83\x51\x81\x5B\x83\x80", "\\Image", "\x95\x5C", "_001.PNG"};
    for (size_t i = 0; text.size() < bytes; ++i) text += pieces[i % 5];
    // For 64 bytes the loop stops at 65 (two rounds of 27, then 5 and 6) and this drops one.
    text.resize(bytes);
    return text;
}

void BM_LowerAsciiSjis(benchmark::State& state) {
    const std::string source = MixedText(static_cast<size_t>(state.range(0)));
    std::string work;
    for (auto _ : state) {
        // Lowering works in place, so each round needs the capitals back; this copy is timed too.
        work = source;
        LowerAsciiSjis(work.data());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LowerAsciiSjis)->Arg(64)->Arg(260)->Arg(4096);

void BM_BuildEnginePaths(benchmark::State& state) {
    // Built before the loop, so assembling the string is not timed.
    const std::string module = "C:\\Program Files\\" + MixedText(180) + "\\Vantor.EXE";
    for (auto _ : state) {
        BuildEnginePaths(module.c_str());
        benchmark::DoNotOptimize(ExeFolder);
    }
}
BENCHMARK(BM_BuildEnginePaths);

}  // namespace
