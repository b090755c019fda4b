// The comma-separated scan of command 7 over a 10 MB table, beside a plain
// split of the same bytes at commas and line ends with memchr. Both copy
// every field into a std::string of one shared vector whose pages are
// touched before any timing (so the copy, not the first touch, is measured); the data is the same buffer,
// already in memory. The engine's scan also follows quotes and Shift-JIS
// pairs, which the plain split does not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "script/text_files/text_file_scan.h"

namespace {

const std::string& Table() {
    static const std::string table = [] {
        std::string t;
        int n = 0;
        while (t.size() < 10 * 1024 * 1024) {
            t += "item" + std::to_string(n) + ",\x83\x41\x83\x43\x83\x65\x83\x80," + std::to_string(n * 7) +
                 ",note\r\n";
            ++n;
        }
        return t;
    }();
    return table;
}

// One vector for both, its pages touched before any timing.
std::vector<std::string>& Fields() {
    static std::vector<std::string> fields = [] {
        std::vector<std::string> v(2u << 20);
        v.clear();
        return v;
    }();
    return fields;
}

void BM_EngineCsvScan(benchmark::State& state) {
    const std::string& t = Table();
    std::vector<std::string>& fields = Fields();
    for (auto _ : state) {
        fields.clear();
        ScanCsvFields(reinterpret_cast<const uint8_t*>(t.data()), t.size(),
                      [&](std::string_view f) { fields.emplace_back(f); });
        benchmark::DoNotOptimize(fields.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
    state.counters["fields"] = static_cast<double>(fields.size());
}

void BM_PlainMemchrSplit(benchmark::State& state) {
    const std::string& t = Table();
    std::vector<std::string>& fields = Fields();
    for (auto _ : state) {
        fields.clear();
        const char* p = t.data();
        const char* end = p + t.size();
        while (p < end) {
            const char* line = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (line == nullptr) line = end;
            const char* lineEnd = line > p && line[-1] == '\r' ? line - 1 : line;
            while (true) {
                const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(lineEnd - p)));
                if (comma == nullptr) {
                    fields.emplace_back(p, static_cast<size_t>(lineEnd - p));
                    break;
                }
                fields.emplace_back(p, static_cast<size_t>(comma - p));
                p = comma + 1;
            }
            p = line + 1;
        }
        benchmark::DoNotOptimize(fields.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
    state.counters["fields"] = static_cast<double>(fields.size());
}

}  // namespace

BENCHMARK(BM_EngineCsvScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMemchrSplit)->Unit(benchmark::kMillisecond);
