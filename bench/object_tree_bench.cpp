// Object trees: every layer, task, sound and menu command creates or finds
// nodes by name, and the task runner and compositor walk child lists.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hash.h"
#include "core/object_tree.h"

namespace {

// The step of 7919 gives distinct names with spread-out numbers: layer0, layer7919, layer15838. At
// the largest count used here, 10000, the last product is 79182081, which still fits an int.
std::vector<std::string> ChildNames(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) names.push_back("layer" + std::to_string(i * 7919));
    return names;
}

// Frees children before their parent. The sibling pointer is read before the recursive call
// because the child is gone afterwards. Recursion goes as deep as the tree.
void FreeTree(ObjectNode* node) {
    for (ObjectNode* child = node->FirstChild; child != nullptr;) {
        ObjectNode* next = child->NextSibling;
        FreeTree(child);
        child = next;
    }
    FreeObjectNode(node);
}

// mixed: priorities cycle through 16 values, so most children are put
// between others; otherwise they ascend and are appended.
ObjectNode* TreeWithChildren(const std::vector<std::string>& names, bool mixed = true) {
    // Zeroed memory gives the root an empty child list and a child count of zero. The caller owns
    // the root and releases it through FreeTree.
    auto* root = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    int64_t priority = 0;
    for (const std::string& name : names) {
        CreateNamedNode(root, name.c_str(), 0, mixed ? priority % 16 : priority);
        ++priority;
    }
    return root;
}

// The names are made before timing starts and the tree is freed while timing is paused, so the
// measured part is the root allocation plus the creation of its children. The second argument
// selects mixed priorities.
void BM_CreateChildren(benchmark::State& state) {
    const std::vector<std::string> names = ChildNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ObjectNode* root = TreeWithChildren(names, state.range(1) != 0);
        benchmark::DoNotOptimize(root->ChildCount);
        state.PauseTiming();
        FreeTree(root);
        state.ResumeTiming();
    }
    // One item is one child, which makes rates comparable between tree sizes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CreateChildren)->ArgsProduct({{100, 4096, 10000}, {0, 1}})->ArgNames({"children", "mixed"});

void BM_FindLeaf(benchmark::State& state) {
    const std::vector<std::string> names = ChildNames(static_cast<int>(state.range(0)));
    ObjectNode* root = TreeWithChildren(names);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindObjectByPath(root, names[i].c_str(), kLookupLeaf));
        // Walks the names in creation order and wraps, so lookups are spread over all children and
        // not repeated on one. With 10 names, index 9 is followed by 0.
        i = (i + 1) % names.size();
    }
    FreeTree(root);
}
BENCHMARK(BM_FindLeaf)->Arg(10)->Arg(100)->Arg(4096)->Arg(10000);

// The reference a leaf lookup is measured against.
void BM_FindInUnorderedMap(benchmark::State& state) {
    const std::vector<std::string> names = ChildNames(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, size_t> map;
    for (size_t k = 0; k < names.size(); ++k) map.emplace(names[k], k);
    size_t i = 0;
    for (auto _ : state) {
        // The map is keyed by std::string, so passing a C string builds a temporary key for each
        // lookup, and that cost is part of the measurement.
        benchmark::DoNotOptimize(map.find(names[i].c_str()));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_FindInUnorderedMap)->Arg(10)->Arg(100)->Arg(4096)->Arg(10000);

// Groups are found through the child list: layer sets and task folders are few.
void BM_FindGroupThroughList(benchmark::State& state) {
    auto* root = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    const std::vector<std::string> names = ChildNames(static_cast<int>(state.range(0)));
    // The third argument is 1 here and 0 in TreeWithChildren, matching the group lookup below and
    // the leaf lookup in BM_FindLeaf. All groups share priority 0.
    for (const std::string& name : names) CreateNamedNode(root, name.c_str(), 1, 0);
    // The pointer stays valid because names is const and outlives the loop. It needs at least one
    // name, which the registered counts of 4 and 32 provide.
    const char* last = names.back().c_str();
    for (auto _ : state) benchmark::DoNotOptimize(FindObjectByPath(root, last, kLookupGroup));
    FreeTree(root);
}
BENCHMARK(BM_FindGroupThroughList)->Arg(4)->Arg(32);

// The argument is an index into the three path forms: a bare name, a relative path with a parent
// step, and one with a leading colon, a dot step and a trailing slash. A new form needs its index
// registered below as well.
void BM_ResolveObjectPath(benchmark::State& state) {
    const char* names[] = {"button", "ui/menu/../button", ":/W0/ui/./button/"};
    const char* name = names[state.range(0)];
    char out[kObjectFolderBytes];
    for (auto _ : state) benchmark::DoNotOptimize(ResolveObjectPath(out, sizeof out, name, "W0/scene", 0));
    state.SetLabel(name);
}
BENCHMARK(BM_ResolveObjectPath)->Arg(0)->Arg(1)->Arg(2);

void BM_MurmurHash2(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(MurmurHash2(text.data(), text.size()));
    // Counting bytes instead of calls lets short and long inputs be compared by throughput, while
    // the short ones still show the fixed cost per call.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MurmurHash2)->Arg(8)->Arg(64)->Arg(1024);

void BM_Crc32(benchmark::State& state) {
    const std::string data(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(Crc32(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(1024)->Arg(65536);

}  // namespace
