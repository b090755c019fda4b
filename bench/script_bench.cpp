// Instructions per second of the script machine: a tight loop of
// assignment, comparison and jump, and a loop of heavier expressions. The
// two commands are small stand-ins built on the engine's own decoder and
// element stores, so the numbers measure dispatch, decoding and evaluation.
// Lua 5.4, embedded, runs the same loops in the same program: the same
// rounds, the same arithmetic, a compare at the end of each round and a
// jump back, with its variable as a local and as a global.
#include <benchmark/benchmark.h>

#if VT_HAVE_LUA
#include <lua.hpp>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_labels.h"
#include "core/engine_state.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "script/arguments.h"
#include "script/assign_command.h"
#include "script/flow_commands.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/script_code.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kSet = 20;   // p0 target element, p1 value
constexpr uint8_t kLoop = 21;  // p0 condition: nonzero jumps to instruction 0, else ends the turn
constexpr uint8_t kYield = 22; // ends the turn and starts the script again next time

int32_t RunYield() {
    CurrentTask->NextInstruction = 0;
    return 1;
}

int32_t RunSet() {
    if (FetchCommandArguments(kSet) != 0) return -1;
    const uint8_t t = ArgumentSlotById[0];
    StoreNumberElement(ArgumentSlots.Variable[t], ArgumentSlots.Element[t], ArgValue(1, 0));
    return 0;
}

int32_t RunLoop() {
    if (FetchCommandArguments(kLoop) != 0) return -1;
    if (ArgValue(0, 0) != 0) {
        CurrentTask->NextInstruction = 0;
        return 0;
    }
    CurrentTask->NextInstruction = 0;
    return 1;
}

class Tokens {
public:
    Tokens& N(int32_t v) { return Put('I', &v, 4); }
    Tokens& H(uint16_t var) {
        const uint8_t p[3] = {'$', static_cast<uint8_t>(var), static_cast<uint8_t>(var >> 8)};
        return Put('H', p, 3);
    }
    Tokens& V(uint16_t var) {
        const uint8_t p[3] = {'$', static_cast<uint8_t>(var), static_cast<uint8_t>(var >> 8)};
        return Put('V', p, 3);
    }
    Tokens& Op(char c) { return Put(c, nullptr, 0); }
    std::vector<uint8_t> bytes;

private:
    Tokens& Put(char op, const void* p, uint16_t n) {
        bytes.push_back(static_cast<uint8_t>(op));
        bytes.push_back(static_cast<uint8_t>(n));
        bytes.push_back(static_cast<uint8_t>(n >> 8));
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

struct Arg {
    uint8_t id;
    Tokens expr;
    uint8_t op = 0;
    uint32_t lengthOverride = 0;  // an instruction index in place of the length
};
struct Ins {
    uint8_t command;
    std::vector<Arg> args;
};

std::vector<uint8_t> Assemble(const std::vector<Ins>& code) {
    std::vector<uint8_t> b1, b2, b3, b4;
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    for (size_t i = 0; i < code.size(); ++i) {
        b1.insert(b1.end(), {code[i].command, static_cast<uint8_t>(code[i].args.size()), 0, 0});
        for (const Arg& a : code[i].args) {
            b2.insert(b2.end(), {a.id, 0, 1, a.op});
            put32(b2, a.lengthOverride != 0 ? a.lengthOverride : static_cast<uint32_t>(a.expr.bytes.size()));
            put32(b2, static_cast<uint32_t>(b3.size()));
            b3.insert(b3.end(), a.expr.bytes.begin(), a.expr.bytes.end());
        }
        put32(b4, static_cast<uint32_t>(i + 1));
    }
    std::vector<uint8_t> file;
    put32(file, 0);
    put32(file, 555);
    put32(file, static_cast<uint32_t>(code.size()));
    for (auto* b : {&b1, &b2, &b3, &b4}) put32(file, static_cast<uint32_t>(b->size()));
    put32(file, 0);
    for (auto* b : {&b1, &b2, &b3, &b4})
        for (size_t i = 0; i < b->size(); ++i) file.push_back((*b)[i] ^ ScriptKey[i & 3]);
    return file;
}

const uint8_t kKinds[2] = {kParamKindNumber, kParamKindNumber};
const uint8_t kRanges[2] = {0, 0};
const char* const kNames[2] = {"a", "b"};
const uint8_t kRawKinds[2] = {kParamKindRaw, kParamKindRaw};
// The one label the engine-command loops jump to: instruction 0 of script 0.
const LabelRecord kTopLabel[1] = {{"top", 3, 0, 0, 0, 0, 0}};

// Runs the script as one task until it ends its turn, `iterations` times round.
struct Machine {
    ObjectNode* root = nullptr;
    ScriptTask* task = nullptr;

    explicit Machine(const std::vector<Ins>& code) {
        ResetEngineState();
        AllocVariableTable(1100);
        for (uint32_t v : {1000u, 1001u, 1002u}) {
            VariableRecord* r = FindVariable(v);
            r->DimensionCount = 0;
            AllocIntElements(r, 0);
        }
        CommandHandlerTable[kSet] = RunSet;
        CommandHandlerTable[kLoop] = RunLoop;
        CommandHandlerTable[kYield] = RunYield;
        CommandHandlerTable[kCommandAssign] = RunAssignCommand;
        CommandHandlerTable[kCommandLoop] = RunLoopCommand;
        CommandHandlerTable[kCommandLoopEnd] = RunLoopEndCommand;
        CommandHandlerTable[kCommandIf] = RunIfCommand;
        CommandHandlerTable[kCommandBlockEnd] = RunBlockEndCommand;
        CommandHandlerTable[kCommandJump] = RunJumpCommand;
        LabelTable = kTopLabel;
        LabelCount = 1;
        CommandNames[kCommandLoop] = "loop";
        ParamCounts[kCommandLoop] = 2;
        ParamNames[kCommandLoop] = kNames;
        ParamKinds[kCommandLoop] = kRawKinds;
        ParamRangeCodes[kCommandLoop] = kRanges;
        for (uint8_t c : {kSet, kLoop}) {
            CommandNames[c] = "bench";
            ParamCounts[c] = 2;
            ParamNames[c] = kNames;
            ParamKinds[c] = kKinds;
            ParamRangeCodes[c] = kRanges;
        }
        CommandDefinitionCount = 121;
        AllocScriptCodeTable(1);
        ScriptCodeTable[0] = static_cast<ScriptCodeRecord*>(std::calloc(1, sizeof(ScriptCodeRecord)));
        std::vector<uint8_t> file = Assemble(code);
        auto* data = static_cast<uint8_t*>(std::malloc(file.size()));
        std::memcpy(data, file.data(), file.size());
        BuildScriptCodeRecord(ScriptCodeTable[0], 0, data, file.size());
        root = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
        TaskRoot = root;
        ObjectNode* node = CreateNamedNode(root, "bench", 0, 1);
        task = AttachScriptPayload(node);
        PrimeTaskAt(task, 0, 0, 0, 0);
    }
    ~Machine() {
        ObjectNode* node = root->FirstChild;
        FreeScriptTask(task);
        DetachNode(node);
        FreeObjectNode(node);
        FreeObjectNode(root);
        TaskRoot = nullptr;
        LabelTable = nullptr;
        LabelCount = 0;
        ReleaseScriptCodeTable();
        ReleaseVariableTable();
        ClearCommandDefinitions();
        ResetCommandHandlerTable();
    }
    void Run() {
        StoreNumberElement(1000, 0, 0);
        RunScriptTasks();
    }
};

constexpr int32_t kIterations = 100000;

// Runs the machine's loop once per iteration, checks that it counted to N,
// and reports instructions and rounds per second.
void RunRounds(benchmark::State& state, Machine& m, double instructionsPerRound) {
    for (auto _ : state) {
        m.Run();
        if (GetIntElement(1000, 0) != kIterations) state.SkipWithError("wrong count");
    }
    state.counters["instructions/s"] =
        benchmark::Counter(instructionsPerRound * kIterations, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rounds/s"] = benchmark::Counter(kIterations, benchmark::Counter::kIsIterationInvariantRate);
}

// The expression loop's two long values: (($i * 3 + 7) % 11 + $i / 2) * 2 - $b
// and ($a ^ $i) & 255 | 1.
Tokens FirstExpression() {
    return Tokens().H(1000).N(3).Op('*').N(7).Op('+').N(11).Op('%').H(1000).N(2).Op('/').Op('+').N(2).Op('*')
        .H(1002).Op('-');
}
Tokens SecondExpression() { return Tokens().H(1001).H(1000).Op('^').N(255).Op('A').N(1).Op('O'); }

// $i = $i + 1; loop while $i < N  (2 instructions per round)
void BM_TightLoop(benchmark::State& state) {
    Machine m({
        {kSet, {{0, Tokens().H(1000)}, {1, Tokens().H(1000).N(1).Op('+')}}},
        {kLoop, {{0, Tokens().H(1000).N(kIterations).Op('<')}}},
    });
    RunRounds(state, m, 2.0);
}
BENCHMARK(BM_TightLoop)->Unit(benchmark::kMillisecond);

// $i += 1; $a = (($i * 3 + 7) % 11 + $i / 2) * 2 - $b; $b = ($a ^ $i) & 255 | 1; loop while $i < N
void BM_ExpressionLoop(benchmark::State& state) {
    Machine m({
        {kSet, {{0, Tokens().H(1000)}, {1, Tokens().H(1000).N(1).Op('+')}}},
        {kSet, {{0, Tokens().H(1001)}, {1, FirstExpression()}}},
        {kSet, {{0, Tokens().H(1002)}, {1, SecondExpression()}}},
        {kLoop, {{0, Tokens().H(1000).N(kIterations).Op('<')}}},
    });
    RunRounds(state, m, 4.0);
}
BENCHMARK(BM_ExpressionLoop)->Unit(benchmark::kMillisecond);

#if VT_HAVE_LUA
// The chunk is compiled once; each iteration calls it and checks its result.
void RunLua(benchmark::State& state, const char* source, lua_Integer expected) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushinteger(L, kIterations);
    lua_setglobal(L, "N");
    if (luaL_loadstring(L, source) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_call(L, 0, 1);
        if (lua_tointeger(L, -1) != expected) state.SkipWithError("wrong count");
        lua_pop(L, 1);
    }
    lua_close(L);
    state.counters["rounds/s"] = benchmark::Counter(kIterations, benchmark::Counter::kIsIterationInvariantRate);
}

// i = i + 1 until i < N fails: the tight loop's two instructions.
void BM_LuaTightLoopLocal(benchmark::State& state) {
    RunLua(state, "local n = N local i = 0 repeat i = i + 1 until not (i < n) return i", kIterations);
}
BENCHMARK(BM_LuaTightLoopLocal)->Unit(benchmark::kMillisecond);

void BM_LuaTightLoopGlobal(benchmark::State& state) {
    RunLua(state, "i = 0 repeat i = i + 1 until not (i < N) return i", kIterations);
}
BENCHMARK(BM_LuaTightLoopGlobal)->Unit(benchmark::kMillisecond);

// The expression loop's rounds in locals (the values stay positive where
// Lua's floor division and remainder would differ from truncation).
void BM_LuaExpressionLoop(benchmark::State& state) {
    RunLua(state,
           "local n = N local i, a, b = 0, 0, 0 "
           "repeat i = i + 1 a = ((i * 3 + 7) % 11 + i // 2) * 2 - b b = (a ~ i) & 255 | 1 "
           "until not (i < n) return i",
           kIterations);
}
BENCHMARK(BM_LuaExpressionLoop)->Unit(benchmark::kMillisecond);
#endif

// The engine's own commands: loop N { $i += 1 } (2 instructions per round:
// the assignment and the loop END).
void BM_EngineLoopCommands(benchmark::State& state) {
    Arg count{0, Tokens().N(kIterations)};
    Arg end{1, Tokens(), 0, 2};
    Arg target{0, Tokens().H(1000), 1};
    Machine m({
        {kCommandLoop, {count, end}},
        {kCommandAssign, {target, {1, Tokens().N(1)}}},
        {kCommandLoopEnd, {}},
        {kYield, {}},
    });
    for (auto _ : state) {
        m.Run();
        if (GetIntElement(1000, 0) != kIterations) state.SkipWithError("wrong count");
    }
    state.counters["instructions/s"] =
        benchmark::Counter(2.0 * kIterations, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EngineLoopCommands)->Unit(benchmark::kMillisecond);

// The tight loop in the engine's own commands, as a script writes it:
//   *top  $i = $i + 1   IF $i < N  jump *top  END
// (3 instructions per round: the assignment, the IF and the jump).
void BM_EngineTightLoop(benchmark::State& state) {
    Arg target{0, Tokens().H(1000)};
    Arg noElse{1, Tokens()};
    Arg end{2, Tokens(), 0, 3};
    Arg top{0, Tokens(), 0, kResolvedLabelBit};
    Machine m({
        {kCommandAssign, {target, {1, Tokens().H(1000).N(1).Op('+')}}},
        {kCommandIf, {{0, Tokens().H(1000).N(kIterations).Op('<')}, noElse, end}},
        {kCommandJump, {top}},
        {kCommandBlockEnd, {}},
        {kYield, {}},
    });
    RunRounds(state, m, 3.0);
}
BENCHMARK(BM_EngineTightLoop)->Unit(benchmark::kMillisecond);

// The expression loop in the engine's own commands:
//   *top  $i += 1  $a = (($i * 3 + 7) % 11 + $i / 2) * 2 - $b  $b = ($a ^ $i) & 255 | 1
//         IF $i < N  jump *top  END
// (5 instructions per round).
void BM_EngineExpressionLoop(benchmark::State& state) {
    Arg noElse{1, Tokens()};
    Arg end{2, Tokens(), 0, 5};
    Arg top{0, Tokens(), 0, kResolvedLabelBit};
    Machine m({
        {kCommandAssign, {{0, Tokens().H(1000), 1}, {1, Tokens().N(1)}}},
        {kCommandAssign, {{0, Tokens().H(1001)}, {1, FirstExpression()}}},
        {kCommandAssign, {{0, Tokens().H(1002)}, {1, SecondExpression()}}},
        {kCommandIf, {{0, Tokens().H(1000).N(kIterations).Op('<')}, noElse, end}},
        {kCommandJump, {top}},
        {kCommandBlockEnd, {}},
        {kYield, {}},
    });
    RunRounds(state, m, 5.0);
}
BENCHMARK(BM_EngineExpressionLoop)->Unit(benchmark::kMillisecond);

void BM_EvaluateFiveTokens(benchmark::State& state) {
    ResetEngineState();
    const Tokens t = Tokens().N(7).N(3).Op('*').N(2).Op('+');
    for (auto _ : state) benchmark::DoNotOptimize(EvalIntExpr(t.bytes.data(), static_cast<uint32_t>(t.bytes.size())));
}
BENCHMARK(BM_EvaluateFiveTokens);

// One pass over N sibling tasks that are all disabled: the cost of finding
// each child by its position (the sibling list is walked for every one).
void BM_PassOverDisabledTasks(benchmark::State& state) {
    ResetEngineState();
    auto* root = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    TaskRoot = root;
    const int n = static_cast<int>(state.range(0));
    std::vector<ObjectNode*> nodes;
    for (int i = 0; i < n; ++i) {
        const std::string name = "t" + std::to_string(i);
        ObjectNode* node = CreateNamedNode(root, name.c_str(), 0, i);
        AttachScriptPayload(node)->Enable1 = 0;
        nodes.push_back(node);
    }
    for (auto _ : state) RunScriptTasks();
    state.SetItemsProcessed(state.iterations() * n);
    for (ObjectNode* node : nodes) {
        FreeScriptTask(static_cast<ScriptTask*>(node->Payload));
        DetachNode(node);
        FreeObjectNode(node);
    }
    FreeObjectNode(root);
    TaskRoot = nullptr;
}
BENCHMARK(BM_PassOverDisabledTasks)->Arg(10)->Arg(100)->Arg(1000)->Arg(4096);

}  // namespace
