// The compiled data that is read while scripts run: the label lookup that
// jumps and calls use when their label is built from a variable, and, for
// scale, how long the largest tables take to load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_commands.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/hash.h"
#include "tests/core/compiled_file_builder.h"

namespace {

std::vector<uint8_t> LabelFile(int count) {
    std::vector<compiled_test::LabelEntry> labels;
    for (int k = 0; k < count; ++k) labels.push_back({"LABEL_" + std::to_string(k), static_cast<uint32_t>(k), 0, 0, 0});
    // Sorted by hash as a compiler writes them, so that the buckets work.
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) {
        return MurmurHash2(a.name.data(), a.name.size()) < MurmurHash2(b.name.data(), b.name.size());
    });
    return compiled_test::LabelTableBytes(labels);
}

void BM_FindLabel(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ParseLabelTable(LabelFile(count));
    std::vector<std::string> names;
    for (int k = 0; k < 64; ++k) names.push_back("LABEL_" + std::to_string(k * count / 64));
    size_t i = 0;
    for (auto _ : state) {
        const std::string& name = names[i++ & 63];
        benchmark::DoNotOptimize(FindLabel(name.data(), static_cast<uint32_t>(name.size())));
    }
    ReleaseLabelTable();
}
BENCHMARK(BM_FindLabel)->Arg(100)->Arg(10000)->Arg(100000);

void BM_FindMissingLabel(benchmark::State& state) {
    ParseLabelTable(LabelFile(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(FindLabel("NOT_A_LABEL", 11));
    ReleaseLabelTable();
}
BENCHMARK(BM_FindMissingLabel)->Arg(100)->Arg(10000)->Arg(100000);

void BM_LoadLabelTable(benchmark::State& state) {
    const std::vector<uint8_t> file = LabelFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ParseLabelTable(file));
    ReleaseLabelTable();
}
BENCHMARK(BM_LoadLabelTable)->Arg(10000)->Arg(100000);

void BM_LoadCommandList(benchmark::State& state) {
    std::vector<compiled_test::CommandDef> commands(121);
    for (auto& c : commands) {
        c.name = "command";
        for (int p = 0; p < 60; ++p) c.params.push_back({"param" + std::to_string(p), 0, 0});
    }
    const std::vector<uint8_t> file = compiled_test::CommandListBytes(commands);
    for (auto _ : state) benchmark::DoNotOptimize(ParseCommandDefinitions(std::vector<uint8_t>(file)));
    ReleaseCommandDefinitions();
}
BENCHMARK(BM_LoadCommandList);

}  // namespace
