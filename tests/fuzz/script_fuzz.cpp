// Runs compiled scripts through the loader's checks, the task runner, the
// argument decoder, the flow commands and the evaluator. Most inputs are
// generated scripts that run (the first byte's two low bits not both 0):
// instructions from the command list with fitting argument records and
// labels, so that jumps, calls, loops, waits and assignments execute. The
// rest is a compiled script image as it stands, for the loader's checks.
// Every instruction's arguments are also evaluated as integers and in one
// other mode each. The engine's layer, image edit, window, sound and movie
// commands run too, with their definitions from the project's command list,
// over a small layer set, a disk in memory and the sound thread's passes, so
// that values at the ends of their ranges reach their arithmetic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/compiled_data/compiled_data_command_table.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/engine_state.h"
#include "core/frame_loop.h"
#include "core/hash.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "image/blend_kernels.h"
#include "image/pixel_kernels.h"
#include "image/processor_level.h"
#include "image/text/font_commands.h"
#include "image/text/font_slots.h"
#include "platform/dialog_api.h"
#include "platform/sound_api.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/dirty_rect.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/flow_commands.h"
#include "script/predecode/argument_plans.h"
#include "script/script_code.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/text/message_text.h"
#include "script/variables.h"
#include "sound/audio_request_queue.h"
#include "sound/movies/theora_movie.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"
#include "sound/sound_thread.h"
#include "tests/core/compiled_file_builder.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fuzz/script_generator.h"

namespace {

// The built-ins end at 999; the generated code uses 1000..1007.
constexpr uint32_t kVariables = 1010;
constexpr int kPasses = 12;

// The commands the scripts use, as the command list defines them:
// <number> <id>[..<last>]:<kind>[:<range>] with kinds n, t, r.
const char* const kCommandSpecs[] = {
    "0",
    "7 0:t 1:r 2..31:n",
    "11 0:r 1:r",
    "13 0:n",
    "25 0:r 1:r",
    "42 0:r",
    "43 0:t 1..16:n 17..32:r 33..48:t",
    "44 0:r 1:r 2:r",
    "45",
    "46 0:n",
    "47 0:n",
    "48",
    "50 0:r 1:r",
    "52 0:t 1:n 2:n",
    "53 0:r 1:r",
    "55 0:r 1:r",
    "56 0:n",
    "57 0:n",
    "58",
    "79 0..15:n 16..31:r 32..47:t",
    "92 0:r 1:r",
    "104 0:n 1:n",
    // Message text and fonts (the fake font list is empty).
    "26 0..1:n 2:t 3..11:n",
    "27 0..16:n 17:t 18:n",
    "81",
    "108 0:r",
    "112 0:r",
};

struct CommandTables {
    std::vector<const char*> names;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> ranges;
};
CommandTables tables[kCommandHandlerSlots];

void DefineCommand(const char* spec) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(spec, &end, 10);
    CommandTables& t = tables[number];
    static const char* const kName = "p";
    while (*end == ' ') {
        const unsigned long first = std::strtoul(end + 1, &end, 10);
        unsigned long last = first;
        if (end[0] == '.' && end[1] == '.') last = std::strtoul(end + 2, &end, 10);
        const char kind = end[1];
        end += 2;
        unsigned long range = 0;
        if (*end == ':') range = std::strtoul(end + 1, &end, 10);
        for (unsigned long id = first; id <= last; ++id) {
            if (t.names.size() <= id) {
                t.names.resize(id + 1, kName);
                t.kinds.resize(id + 1, kParamKindNumber);
                t.ranges.resize(id + 1, 0);
            }
            t.kinds[id] = kind == 't' ? kParamKindText : kind == 'r' ? kParamKindRaw : kParamKindNumber;
            t.ranges[id] = static_cast<uint8_t>(range);
        }
    }
    CommandNames[number] = "cmd";
    ParamCounts[number] = static_cast<uint32_t>(t.names.size());
    ParamNames[number] = t.names.data();
    ParamKinds[number] = t.kinds.data();
    ParamRangeCodes[number] = t.ranges.data();
}

// The engine's commands the scripts call with any values, defined as the
// project's command list defines them: the layer image, image edit, layer
// delete and layer information commands, the window movie commands, the
// sound commands and the window commands.
constexpr uint8_t kEngineCommands[] = {1, 2, 3, 4, 70, 71, 72, 89, 90, 91, 105, 107};

// A command list line "<number> <name> <id>[..<last>]:<name>:<kind>[:<range>] ..."
// as DefineCommand's spec; its parameters go to the generator. Variable
// parameters (v) are numbers to the decoder.
void DefineEngineCommand(const std::string& line, std::vector<fuzz::EngineCommandShape>* shapes) {
    std::istringstream words(line);
    std::string number, name, param;
    words >> number >> name;
    std::string spec = number;
    fuzz::EngineCommandShape shape{static_cast<uint8_t>(std::stoul(number)), {}};
    while (words >> param) {
        const size_t first = param.find(':');
        const size_t second = param.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string ids = param.substr(0, first);
        const char kind = param[second + 1] == 'v' ? 'n' : param[second + 1];
        const std::string range = second + 2 < param.size() ? param.substr(second + 2) : "";
        spec += " " + ids + ":" + kind + range;
        const size_t dots = ids.find("..");
        const unsigned long low = std::stoul(ids.substr(0, dots));
        const unsigned long high = dots == std::string::npos ? low : std::stoul(ids.substr(dots + 2));
        for (unsigned long id = low; id <= high; ++id) shape.params.push_back({static_cast<uint8_t>(id), kind});
    }
    static std::vector<std::string> specs;
    specs.push_back(spec);
    DefineCommand(specs.back().c_str());
    shapes->push_back(std::move(shape));
}

void DefineEngineCommands() {
    std::ifstream in(VT_COMMAND_LIST_FILE);
    std::string line;
    std::vector<fuzz::EngineCommandShape> shapes;
    while (std::getline(in, line)) {
        for (uint8_t command : kEngineCommands)
            if (line.rfind(std::to_string(command) + " ", 0) == 0) DefineEngineCommand(line, &shapes);
    }
    if (shapes.size() != sizeof kEngineCommands) __builtin_trap();
    fuzz::SetEngineCommands(std::move(shapes));
}

// What the engine's commands work on: a 64 x 48 main window whose layer set
// holds what the scripts make, a game folder in memory with a picture and a
// sound, and the sound thread's passes while a command waits for them.
constexpr char kGameFolder[] = "c:\\game\\";

std::string LittleEndian(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

void WriteEngineFiles() {
    ResetFakeDiskInMemory();
    Fake().currentFolder = kGameFolder;
    MakeFakeDiskFolder(kGameFolder);
    std::strcpy(ExeFolder, kGameFolder);
    // A 3 x 2 picture of 32-bit pixels, one of them transparent.
    std::string bmp = "BM" + LittleEndian(54 + 24, 4) + LittleEndian(0, 4) + LittleEndian(54, 4) + LittleEndian(40, 4) +
                      LittleEndian(3, 4) + LittleEndian(2, 4) + LittleEndian(1, 2) + LittleEndian(32, 2) +
                      std::string(24, '\0');
    for (uint32_t i = 0; i < 6; ++i) bmp += LittleEndian(i == 4 ? 0x00123456u : 0xFF000000u | i * 0x203040u, 4);
    WriteFakeDiskFile(std::string(kGameFolder) + "pic.bmp", bmp);
    // A short 8-bit mono tone.
    std::string samples;
    for (int i = 0; i < 800; ++i) samples.push_back(static_cast<char>(i % 16 < 8 ? 0x60 : 0xA0));
    const std::string wav = "RIFF" + LittleEndian(36 + static_cast<uint32_t>(samples.size()), 4) + "WAVEfmt " +
                            LittleEndian(16, 4) + LittleEndian(1, 2) + LittleEndian(1, 2) + LittleEndian(8000, 4) +
                            LittleEndian(8000, 4) + LittleEndian(1, 2) + LittleEndian(8, 2) + "data" +
                            LittleEndian(static_cast<uint32_t>(samples.size()), 4) + samples;
    WriteFakeDiskFile(std::string(kGameFolder) + "tone.wav", wav);
}

ObjectNode* engineTaskRoot = nullptr;
LayerImage screenImage{};

void StartEngineScene() {
    CreateWindowRecords();
    WindowRecords[0].LogicalWidth = 64;
    WindowRecords[0].LogicalHeight = 48;
    WindowRecords[0].Visible = 1;
    CreateSystemObjects();
    engineTaskRoot = TaskRoot;
    screenImage = LayerImage{};
    WindowRecords[0].ScreenImage = &screenImage;
    for (uint8_t& option : CommandOptionBytes) option = 1;
    SoundMode = 1;
    InitAudioRequestQueue();
}

void DiscardStreams(ObjectNode* node) {
    for (; node != nullptr; node = node->NextSibling) {
        if (node->Payload != nullptr && node != SoundRoot) DiscardSoundStream(SoundStreamOf(node));
        DiscardStreams(node->FirstChild);
    }
}

void EndEngineScene() {
    SoundThreadState = 0xFF;
    DiscardStreams(SoundRoot);
    TaskRoot = engineTaskRoot;
    ReleaseSystemObjects();
    CreateWindowRecords();
    CaptureLayer = nullptr;
    OgvLayer = nullptr;
}

// Handlers run through a wrapper that counts instructions, so that a loop
// without end stops the run instead of the fuzzer (the shortcut commands of
// generated scripts excepted: see LoadShortcutHandlers).
CommandHandler realHandlers[kCommandHandlerSlots];
CommandHandler budgetedHandlers[kCommandHandlerSlots];
int64_t instructionBudget = 0;

// A declaration may make up to four million elements, and a text array
// allocates every one: under the sanitizers one such declaration takes over
// ten seconds. An input ends at a declaration of more than
// kMostDeclaredElements (within the engine's limit: larger ones are refused
// before anything is made), and a declaration spends one instruction for
// every kElementsPerInstruction elements it made, so that many smaller ones
// end the input too.
constexpr int64_t kMostDeclaredElements = 65536;
constexpr int64_t kElementsPerInstruction = 256;

// The elements the declaration at the current instruction asks for, its
// target evaluated as the declaration evaluates it (reading the arguments
// moves nothing); -1 when the evaluation failed.
int64_t DeclaredElements(uint8_t command) {
    const ScriptTask* task = CurrentTask;
    if (FetchCommandArguments(command) != 0 || ArgumentSlots.Count < 1 || task == nullptr) return 0;
    if (static_cast<uint64_t>(ArgumentSlots.Offset[1]) + ArgumentSlots.Length[1] > task->Code.ExpressionBytes) return 0;
    Expr.TargetMode = 1;
    EvalNumeric(1, task->Code.Expressions + ArgumentSlots.Offset[1], ArgumentSlots.Length[1]);
    Expr.TargetMode = 0;
    if (HaltFlag != 0) return -1;
    int64_t product = 1;
    for (int k = 0; k < Expr.SubscriptCount && k < kMaxDimensions; ++k)
        product = std::min(product * static_cast<uint32_t>(Expr.Subscripts[k]), kMaxElementCount + 1);
    return product;
}

// How often each command ran, printed at the end of a run when the
// environment has VT_FUZZ_COMMAND_COUNTS (replaying a corpus with -runs=0
// shows which commands it reaches).
uint64_t commandRuns[kCommandHandlerSlots];

void PrintCommandRuns() {
    for (uint8_t command : kEngineCommands)
        std::fprintf(stderr, "command %3u: %llu runs\n", command, static_cast<unsigned long long>(commandRuns[command]));
}

template <size_t C>
int32_t Budgeted() {
    if (--instructionBudget < 0) {
        HaltFlag = 1;
        return 1;
    }
    ++commandRuns[C];
    if constexpr (C == 25 || C == 50 || C == 92) {
        const int64_t elements = DeclaredElements(static_cast<uint8_t>(C));
        if (elements < 0) return -1;
        if (elements > kMostDeclaredElements && elements <= kMaxElementCount) {
            HaltFlag = 1;
            return 1;
        }
        const int32_t result = realHandlers[C]();
        if (const VariableRecord* v = FindVariable(Expr.LastVariable))
            instructionBudget -= v->ElementCount / kElementsPerInstruction;
        return result;
    }
    return realHandlers[C]();
}

template <size_t... C>
void InstallBudgeted(std::index_sequence<C...>) {
    ((CommandHandlerTable[C] = Budgeted<C>), ...);
}

// A decode-only command: what most handlers do first.
int32_t RunDecodeOnly() { return FetchCommandArguments(7) != 0 ? -1 : 0; }

ObjectNode* taskRoot = nullptr;

// The commands the loader plans shortcuts for: a shortcut is only planned
// for the engine's own handler, so generated scripts load them unwrapped.
// Every way back in a generated script (a label, a loop's body, a damaged
// instruction's successor) starts at a counted no-op, so that a loop of
// shortcuts still spends the budget. A raw image can loop anywhere: it
// loads every command wrapped.
constexpr uint8_t kShortcutCommands[] = {42, 44, 48, 53, 58};

void LoadShortcutHandlers(bool own) {
    for (uint8_t c : kShortcutCommands)
        CommandHandlerTable[c] = own ? realHandlers[c] : budgetedHandlers[c];
}

// The other scripts a label may lie in: script 1 is the same code again
// (so that its labels hold), script 2 a file that is missing or whose
// reader reported the fault itself.
std::vector<uint8_t> currentImage;
bool otherScriptReported = false;

int32_t ReadOtherScript(const char* name, uint8_t** data, size_t* size) {
    if (std::strcmp(name, "vtbin\\vtt00001.vbn") != 0) return otherScriptReported ? kScriptReadReported : 1;
    *size = currentImage.size();
    *data = static_cast<uint8_t*>(std::malloc(currentImage.empty() ? 1 : currentImage.size()));
    if (!currentImage.empty()) std::memcpy(*data, currentImage.data(), currentImage.size());
    return 0;
}

void SetUpOnce() {
    ResetCommandHandlerTable();
    for (const char* spec : kCommandSpecs) DefineCommand(spec);
    // The decode-only command checks parameter k + 2 with range code k.
    for (uint8_t code = 0; code < 30; ++code) tables[7].ranges[code + 2] = code;
    const struct {
        uint8_t number;
        CommandHandler handler;
    } handlers[] = {{0, RunNoOperationCommand},   {7, RunDecodeOnly},          {11, RunElseIfCommand},
                    {13, RunStopCommand},         {25, RunDeclareFloatCommand}, {42, RunJumpCommand},
                    {43, RunCallCommand},         {44, RunIfCommand},           {45, RunElseCommand},
                    {46, RunBlockBreakCommand},   {47, RunBlockRepeatCommand},  {48, RunBlockEndCommand},
                    {50, RunDeclareIntCommand},   {52, RunLabelExistsCommand},  {53, RunAssignCommand},
                    {55, RunLoopCommand},         {56, RunLoopBreakCommand},    {57, RunLoopContinueCommand},
                    {58, RunLoopEndCommand},      {79, RunReturnCommand},       {92, RunDeclareStringCommand},
                    {104, RunWaitCommand},        {26, RunFontCommand},         {27, RunFontQueryCommand},
                    {81, RunTextEndCommand},      {108, RunAppendTextCommand},  {112, RunAppendValueTextCommand}};
    for (const auto& h : handlers) CommandHandlerTable[h.number] = h.handler;
    DefineEngineCommands();
    if (std::getenv("VT_FUZZ_COMMAND_COUNTS") != nullptr) std::atexit(PrintCommandRuns);
    for (uint8_t command : kEngineCommands) CommandHandlerTable[command] = EngineCommandHandlers[command].handler;
    InstallPixelKernels(kLevelPlain);
    BuildBlendTables();
    EngineLock = platform::CreateEngineLockObject();
    InitDirectSound();
    WriteEngineFiles();
    // A command waiting for the sound thread sleeps: the thread's pass runs
    // meanwhile.
    Fake().whileSleeping = [](uint32_t) {
        if (SoundThreadState == 0 && HaltFlag == 0) RunSoundPassForTest();
    };
    CommandDefinitionCount = 121;
    for (size_t c = 0; c < kCommandHandlerSlots; ++c) realHandlers[c] = CommandHandlerTable[c];
    InstallBudgeted(std::make_index_sequence<kCommandHandlerSlots>{});
    for (size_t c = 0; c < kCommandHandlerSlots; ++c) budgetedHandlers[c] = CommandHandlerTable[c];
    // Jumps and calls to a label named by a constant are resolved at load,
    // as the engine's boot sets it up.
    SetLoadTimeLabelLookup(FindLabel);
    SetScriptFileReader(ReadOtherScript);
    // The root and its child index live for the whole run; each input adds
    // and removes one task below it.
    taskRoot = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
}

void DeclareVariables() {
    // The table outlives the inputs: making and freeing its thousand records
    // for every input cost a tenth of the time. Each input leaves them
    // zeroed (below), as a new table has them.
    if (VariableCount != kVariables) AllocVariableTable(kVariables);
    const struct {
        uint32_t number;
        uint8_t type;
        int8_t dims;
        uint32_t sizes[3];
    } shapes[] = {{50, 1, 0, {}},
                  {51, 2, 0, {}},
                  {52, 3, 0, {}},
                  {70, 1, 0, {}},
                  {fuzz::kIntArray, 1, 1, {4}},
                  {fuzz::kFloatArray, 2, 2, {2, 3}},
                  {fuzz::kTextArray, 3, 3, {2, 2, 2}},
                  {fuzz::kIntScalar, 1, 0, {}},
                  {fuzz::kFloatScalar, 2, 0, {}},
                  {fuzz::kTextScalar, 3, 0, {}}};
    for (const auto& s : shapes) {
        VariableRecord* v = FindVariable(s.number);
        v->DimensionCount = s.dims;
        std::memcpy(v->Sizes, s.sizes, sizeof s.sizes);
        if (s.type == 1) AllocIntElements(v, 5);
        if (s.type == 2) AllocFloatElements(v, 0.5);
        if (s.type == 3) AllocStringElements(v, "ab", 2);
    }
}

void LoadLabels(const std::vector<fuzz::GeneratedLabel>& labels) {
    // Sorted by hash as the compiler writes them, so the buckets hold.
    std::vector<std::pair<uint32_t, const fuzz::GeneratedLabel*>> byHash;
    for (const auto& l : labels) byHash.emplace_back(MurmurHash2(l.name.data(), l.name.size()), &l);
    std::sort(byHash.begin(), byHash.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    // The file written here, as the compiler lays it out (the test builder
    // writes it a byte at a time and searches the records per bucket: a
    // twentieth of the time). Each top byte's bucket starts at its first
    // record, or at the next bucket's when it has none.
    static std::vector<uint8_t> file;
    file.assign(12 + 4 * 256, 0);
    auto put32 = [](uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); };
    put32(file.data(), 0x6E627476);
    put32(file.data() + 4, 1);
    put32(file.data() + 8, static_cast<uint32_t>(byHash.size()));
    uint32_t k = 0;
    for (uint32_t top = 0; top < 256; ++top) {
        while (k < byHash.size() && (byHash[k].first >> 24) < top) ++k;
        put32(file.data() + 12 + 4 * top, k);
    }
    for (const auto& [hash, l] : byHash) {
        uint8_t record[12];
        put32(record, hash);
        put32(record + 4, l->instruction);
        std::memcpy(record + 8, &l->script, 2);
        record[10] = l->ifDepth;
        record[11] = l->loopDepth;
        file.push_back(static_cast<uint8_t>(l->name.size()));
        file.insert(file.end(), l->name.begin(), l->name.end());
        file.insert(file.end(), record, record + sizeof record);
    }
    ParseLabelTable(file);
}

// What other commands do to the variables the script left: resize the
// arrays (any size, some never valid) and store through the typed entries.
void ExerciseVariableStores(uint8_t choice) {
    HaltFlag = 0;
    static const int32_t kSizes[] = {0, 1, 3, 7, -1, 4000001, 2, 64};
    for (uint16_t v : {fuzz::kIntArray, fuzz::kFloatArray, fuzz::kTextArray, fuzz::kIntScalar, fuzz::kTextScalar}) {
        VariableRecord* record = FindVariable(v);
        if (record == nullptr) continue;
        ResizeArray(record, kSizes[(choice + v) % 8]);
        HaltFlag = 0;
        const int64_t index = static_cast<int64_t>(choice % 5) - 1;
        StoreNumberElement(v, index, choice);
        StoreNumberElementFromFloat(v, index, choice * 0.75);
        StoreStringElement(v, index, "stored");
        HaltFlag = 0;
    }
    // And read them back, the built-ins too, each as every type.
    for (uint32_t v : {50u, 51u, 52u, 70u, 8u, static_cast<uint32_t>(choice) * 4, uint32_t{fuzz::kTextArray}}) {
        const int64_t index = static_cast<int64_t>(choice % 3) - 1;
        GetIntElement(v, index);
        GetFloatElement(v, index);
        GetStringElement(v, index);
        HaltFlag = 0;
    }
}

// A task that returned at depth 0 has freed itself; the others are here.
void FreeTasks(ObjectNode* parent) {
    while (ObjectNode* child = parent->FirstChild) {
        FreeTasks(child);
        FreeScriptTask(static_cast<ScriptTask*>(child->Payload));
        DetachNode(child);
        FreeObjectNode(child);
    }
}

// What an integer evaluation leaves for whatever reads after it.
struct IntegerOutcome {
    int64_t value;
    uint32_t lastVariable;
    int64_t lastElement;
    uint8_t referenceFlag, sigilKind, halt;
    uint32_t through;
    bool operator==(const IntegerOutcome&) const = default;
};

IntegerOutcome Outcome(int64_t value) {
    return {value, Expr.LastVariable, Expr.LastElement, Expr.ReferenceFlag, Expr.SigilKind, HaltFlag,
            Expr.DereferencedThrough};
}

// A record's plan made at load must give what the evaluator gives, from the
// same starting facts.
void ComparePlanWithEvaluator(const PlannedRecord* plan, uint8_t valueType, const uint8_t* e, uint32_t length) {
    if (plan == nullptr || plan->Form == kPlanGeneral) return;
    HaltFlag = 0;
    Expr.LastVariable = 1001;
    Expr.LastElement = 3;
    const IntegerOutcome general = Outcome(EvalNumeric(valueType, e, length));
    HaltFlag = 0;
    Expr.LastVariable = 1001;
    Expr.LastElement = 3;
    const IntegerOutcome planned = Outcome(EvalPlannedNumeric(plan, valueType, e, length));
    if (!(general == planned)) __builtin_trap();
}

void EvaluateEveryArgument(uint32_t mode) {
    const ScriptCodeWords& code = ScriptCodeTable[0]->Code;
    static char text[kExprTextBytes];
    for (uint32_t i = 0; i < code.InstructionCount && i < 256; ++i) {
        for (uint32_t k = 0; k < code.ArgumentCounts[i]; ++k) {
            const ArgumentRecord& r = code.FirstArguments[i][k];
            if (static_cast<uint64_t>(r.Offset) + r.Length > code.ExpressionBytes) continue;
            const uint8_t* e = code.Expressions + r.Offset;
            ComparePlanWithEvaluator(PlannedRecordOf(code, i, k), r.ValueType, e, r.Length);
            HaltFlag = 0;
            // One of the other modes per record, each record its own in
            // turn: every mode still meets every kind of record across the
            // corpus at a quarter of the cost.
            switch ((i + k + mode) % 4) {
            case 0: EvalFloatExpr(e, r.Length); break;
            case 1: EvalStringExprInt(text, e, r.Length); break;
            case 2: EvalStringExprFloat(text, e, r.Length); break;
            default:
                Expr.TargetMode = 1;
                EvalIntExpr(e, r.Length);
                Expr.TargetMode = 0;
            }
            HaltFlag = 0;
            const int64_t value = EvalIntExpr(e, r.Length);
            // The operators commands apply to a decoded value.
            const int64_t current = static_cast<int64_t>(i) * 7 - 100;
            ApplyArgOperator(r.Operator, current, value);
            ApplyArgOperatorClamped(r.Operator, current, value, -50, 50);
            ApplyArgOperatorMin(r.Operator, current, value, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (SetUpOnce(), true);
    (void)once;
    if (size == 0) return 0;
    ResetEngineState();
    ResetErrorReportState();
    // The recording fake keeps every report; an input must not inherit them.
    ResetErrorFake();
    ResetTaskRunnerState();
    // Each input starts from an empty message and fresh font slots.
    ReleaseTextState();
    CreateTextState();
    InitFontList();
    DeclareVariables();
    StartEngineScene();
    std::strcpy(ExeFolder, kGameFolder);
    Fake().currentFolder = kGameFolder;

    fuzz::Input in(data + 1, size - 1);
    const bool generated = (data[0] & 3) != 0;
    // A generated script's two option bytes: the window's activity between
    // frames, how the other scripts fail to load, and where the debug
    // corner check stands (the corners visited in earlier frames, the
    // cursor's corner now, the answer to its question).
    const uint8_t windowOptions = generated ? in.Byte() : 0;
    const uint8_t debugOptions = generated ? in.Byte() : 0;
    // Where the later tasks start (another instruction, another script,
    // inside blocks), which task is the system's, and how the message
    // queue answers while scripts pause.
    const uint8_t taskOptions = generated ? in.Byte() : 0;
    const uint8_t taskStart = generated ? in.Byte() : 0;
    std::vector<uint8_t>& image = currentImage;
    image.clear();
    static std::vector<uint8_t> definitions;
    definitions.clear();
    bool loopsCounted = false;
    if (generated) {
        fuzz::GeneratedScript script = fuzz::GenerateScript(in);
        image = std::move(script.image);
        loopsCounted = script.loopsCounted;
        LoadLabels(script.labels);
        definitions = std::move(script.definitions);
        if (!definitions.empty()) {
            VariableDefinitionData = definitions.data();
            VariableDefinitionSize = definitions.size();
            // What the boot makes of the global ones.
            InitDeclaredVariables(-1);
            HaltFlag = 0;
        }
    } else {
        // [u32 length][label table of that length][script image]
        const uint32_t labels = in.U32();
        const std::string table = in.Bytes(labels);
        ParseLabelTable(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table.data()), table.size()));
        const std::string rest = in.Rest();
        image.assign(rest.begin(), rest.end());
    }
    LoadShortcutHandlers(loopsCounted);
    otherScriptReported = (windowOptions & 2) != 0;
    // Three scripts by name, so that errors name where they stand.
    static const std::vector<uint8_t> kScriptList =
        compiled_test::ScriptListBytes({{0, "main.vts", 0}, {1, "other.vts", 0}, {2, "gone.vts", 0}});
    ParseScriptFileList(kScriptList);
    ScriptCodeTable[0] = static_cast<ScriptCodeRecord*>(std::calloc(1, sizeof(ScriptCodeRecord)));
    auto* copy = static_cast<uint8_t*>(std::malloc(image.empty() ? 1 : image.size()));
    if (!image.empty()) std::memcpy(copy, image.data(), image.size());
    BuildScriptCodeRecord(ScriptCodeTable[0], 0, copy, image.size());

    // The runner's modes from the first byte's upper bits: the debug corner
    // check, the pause while the window is inactive (through the step
    // wrapper), and a rerun pass with its priority marker.
    DebugMode = (data[0] & 0x04) != 0 ? 1 : 0;
    RunWhileInactiveOption = (data[0] & 0x08) != 0 ? 0 : 1;
    InactivePauseFlag = (data[0] & 0x08) != 0 || (debugOptions & 2) != 0 ? 1 : 0;
    RerunPriorityMarker = (data[0] & 0x10) != 0 ? 50 : 0;
    CornerVisitBits = static_cast<uint8_t>(windowOptions >> 4);
    DebugInstructionCounter = 1023 - (debugOptions >> 2);
    static const int32_t kCorners[4][2] = {{0, 0}, {0, 1023}, {1279, 0}, {1279, 1023}};
    Cursor().x = (debugOptions & 1) != 0 ? 400 : kCorners[(windowOptions >> 2) & 3][0];
    Cursor().y = (debugOptions & 1) != 0 ? 300 : kCorners[(windowOptions >> 2) & 3][1];
    QueuedBoxAnswers().clear();
    QueuedBoxAnswers().push_back((windowOptions & 0x40) != 0 ? platform::kAnswerYes : platform::kAnswerNo);

    // Tasks: one at the root, and a group holding two more at other
    // priorities; all start at the script's first instruction.
    TaskRoot = taskRoot;
    const uint8_t tasks = 1 + (data[0] >> 5) % 3;
    bool primed = false;
    for (uint8_t t = 0; t < tasks; ++t) {
        ObjectNode* parent = taskRoot;
        if (t > 0) {
            if (taskRoot->ChildCount < 2) {
                ObjectNode* group = CreateNamedNode(taskRoot, "g", 1, 100);
                AttachScriptPayload(group);
            }
            parent = taskRoot->LastChild;
        }
        static const char* const kNames[3] = {"t", "u", "v"};
        ObjectNode* node = CreateNamedNode(parent, kNames[t], 0, static_cast<int32_t>(10 + 40 * t));
        ScriptTask* task = AttachScriptPayload(node);
        task->SystemTask = (taskOptions & 3) == t + 1 ? 1 : 0;
        if (t == 0 || (taskOptions & 4) == 0) {
            primed = PrimeTaskAt(task, 0, 0, 0, 0) == 0 || primed;
        } else {
            static const uint8_t kDepths[4] = {0, 1, 3, 200};
            const uint16_t script = (taskOptions >> 3) % 3 == 2 ? 1 : 0;
            primed = PrimeTaskAt(task, script, taskStart, kDepths[(taskOptions >> 5) & 3], kDepths[taskOptions >> 6 & 1]) == 0 ||
                     primed;
            HaltFlag = 0;
        }
    }
    Fake().pumpCalls = 0;
    Fake().pumpsBeforeQuit = (taskOptions & 0x80) != 0 ? 3 : 1;
    Fake().messageWaiting = (taskOptions & 0x10) != 0;
    HaltFlag = 0;
    SoundThreadState = 0;
    instructionBudget = 2000;
    if (primed) {
        // Every pass ends at a wait, a stop or the script's end; the clock
        // moves on so that timed waits end too.
        for (int pass = 0; pass < kPasses && HaltFlag == 0 && taskRoot->FirstChild != nullptr; ++pass) {
            RunScriptTasks();
            Fake().clockMs += 16;
            // The frame's input step: the window may lose and regain focus.
            MainWindowActive = (windowOptions & 1) != 0 && pass % 2 == 0 ? 0 : 1;
            UpdateInactivePause();
        }
        EvaluateEveryArgument(data[0] >> 5);
        // The frame's composition of what the commands left: positions and
        // sizes meet the dirty rectangles and the blends.
        HaltFlag = 0;
        if (ObjectNode* set = WindowRecords[0].ShownLayerSet) RecomposeLayer(set);
    }
    if (std::getenv("VT_FUZZ_COMMAND_COUNTS") != nullptr && ErrorDialogShown.load() != 0)
        std::fprintf(stderr, "first report: %s\n", ErrorText);
    DebugMode = 0;
    // What the math command's text mode makes of the texts left.
    for (int64_t k = 0; k < 8; ++k) EvalIntegerExpressionText(GetStringElement(fuzz::kTextArray, k));
    EvalIntegerExpressionText(GetStringElement(fuzz::kTextScalar, 0));
    ExerciseVariableStores(data[0]);
    // The class reset commands make the chosen classes' globals again.
    ReinitVariablesByMask(-1, data[0], data[0] >> 2, data[0] >> 4);
    HaltFlag = 0;
    VariableDefinitionData = nullptr;
    VariableDefinitionSize = 0;

    FreeTasks(taskRoot);
    EndEngineScene();
    TaskRoot = nullptr;
    ReleaseScriptFileList();
    ReleaseScriptCodeTable();
    ClearVariableTable();
    ReleaseLabelTable();
    return 0;
}
