// The project file: configuration, definition files, error texts, the
// scripts, and the directives that damage an output file on purpose.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/hash.h"
#include "tools/common/text_encoding.h"
#include "tools/common/whole_file.h"
#include "tools/vtasm/data_files.h"
#include "tools/vtasm/line_lexer.h"
#include "tools/vtasm/script_compiler.h"
#include "tools/vtasm/vtasm.h"

namespace vtasm {

namespace {

namespace fs = std::filesystem;

// The disk's reason for a failed read, for the message.
thread_local std::string disk_error;

// Turns a project file into a game's compiled files in memory, and writes them to disk as a
// separate step. AssembleProject makes one ProjectAssembler, whose Run calls Stages: the lines go
// through Directive, which records settings, scripts and damage; then definitions and sources are
// loaded, declarations collected and numbered, scripts compiled, and the files built and finally
// damaged. Guard turns a thrown AsmError into an entry in the shared model_.errors, which Stages
// checks between steps and Run turns into the result. Sources come through a replaceable reader;
// ReadDisk is the fallback and leaves its reason in disk_error for Load.
bool ReadDisk(const std::string& path, std::string& out) {
    disk_error.clear();
    return vttools::ReadWholeFile(path, &out, &disk_error);
}

// Sources are UTF-8: a byte that is not gets its line, column and value,
// and a file that reads as Shift-JIS gets the command that converts it.
void RequireUtf8(const std::string& text, const std::string& path) {
    const size_t bad = vttools::FirstNonUtf8(text);
    if (bad == std::string::npos) return;
    SourcePos pos{path, 1, 1};
    size_t line_start = 0;
    for (size_t i = 0; i < bad; ++i)
        if (text[i] == '\n') ++pos.line, line_start = i + 1;
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped. With a two-byte character at the start of the line and the bad byte right after it,
    // the column is 2, not 3.
    for (size_t i = line_start; i < bad; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++pos.column;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[bad]));
    std::string message = std::string("byte ") + byte + " is not UTF-8; sources are UTF-8";
    if (vttools::IsCp932(text))
        message += ". The file looks like Shift-JIS: convert it with\n    iconv -f CP932 -t UTF-8 " + path +
                   " > converted && mv converted " + path;
    Fail(pos, message);
}

// Takes the next token, which must be a string, and returns its text in code page 932 as the lexer
// made it. Sizes measured on the result are therefore Shift-JIS bytes.
std::string Text(LineLexer& lx) {
    if (lx.Peek().kind != TokenKind::String) lx.Error("expected a text in quotes");
    return lx.Next().text;
}

// Spaces are dropped before pairing, so "0A 1B" and "0A1B" both give the bytes 0A, 1B. An empty
// text gives no bytes and no error; a caller that needs a certain length checks it itself, as the
// key directive does.
Bytes Hex(LineLexer& lx, const std::string& hex) {
    Bytes out;
    std::string d;
    for (char c : hex)
        if (c != ' ') d += c;
    if (d.size() % 2) lx.Error("odd number of hexadecimal digits");
    for (size_t i = 0; i < d.size(); i += 2) {
        char* end;
        std::string two = d.substr(i, 2);
        long b = std::strtol(two.c_str(), &end, 16);
        if (*end) lx.Error("bad hexadecimal digits '" + two + "'");
        out.push_back(static_cast<uint8_t>(b));
    }
    return out;
}

// Brings both ways of naming an output file to one form: "vtcfg.vbn", "vtbin/vtcfg.vbn" and
// "vtbin\\vtcfg.vbn" all become "vtbin/vtcfg.vbn". Add, the damage directives and Find all go
// through it, so plain string comparison is enough to match them.
std::string OutputName(std::string file) {
    if (file.rfind("vtbin/", 0) == 0 || file.rfind("vtbin\\", 0) == 0) file = file.substr(6);
    return "vtbin/" + file;
}

// The definition tables of the last project, kept per thread and parsed
// again only when a file's name or text changes: an in-process caller (the
// tests, the fuzz target) assembles project after project over the same
// definition files, and parsing them again cost more than most scripts. A
// text that does not parse throws as before and leaves the kept table be.
template <typename Table, typename Parse>
Table ParseDefinitions(const std::string& text, const std::string& path, Parse parse) {
    // Thread-local variables in a template exist once per instantiation, so the command table and
    // the built-in table each have their own kept copy. The file is still read on every run; only
    // the parsing is saved.
    thread_local std::string keptPath, keptText;
    thread_local Table kept;
    thread_local bool have = false;
    if (!have || path != keptPath || text != keptText) {
        // Parsing comes before the name and text are stored. If it throws, they still describe the
        // table in `kept`, and the next call compares against the right source.
        kept = parse(text, path);
        keptPath = path;
        keptText = text;
        have = true;
    }
    return kept;
}

// One deliberate fault, recorded while the project is read and applied after the files are built.
// `offset` is a position for Patch and the new length for Truncate; `value` and `size` belong to
// Patch, `bytes` to Extend. `pos` is kept because the line's lexer is gone when the damage is
// applied.
struct Damage {
    enum Kind { Patch, Truncate, Omit, Extend } kind;
    std::string file;
    uint64_t offset = 0, value = 0;
    int size = 0;
    Bytes bytes;
    SourcePos pos;
};

// Good for one Run: directives add to the members and nothing resets them, so AssembleProject
// makes a new object for each project.
class ProjectAssembler {
public:
    ProjectAssembler(const std::string& path, const AssembleOptions& o) : path_(path), options_(o) {
        // A bare file name has no parent path, which leaves base_ empty; Resolve then returns
        // relative paths unchanged, to be looked up from the current directory.
        base_ = fs::path(path).parent_path().string();
        reader_ = o.reader ? o.reader : SourceReader(ReadDisk);
        // Set before any directive is read, so a `header "vtt.vbn" version=` line in the project
        // can still replace it.
        headers_["vtt.vbn"].version = 555;
    }

    // Each stage reports every error it finds; a stage runs only when the
    // ones before it found none, so one fault is not reported again as the
    // many it causes later.
    AssembleResult Run() {
        AssembleResult result;
        try {
            // When the error list gives up with TooMany, the exception passes out of Guard and
            // ends all stages here. The messages gathered so far are still reported.
            Stages(result);
        } catch (const ErrorList::TooMany&) {
        }
        result.errors = model_.errors.messages();
        // Overrides whatever Stages left behind. Damage that can't be applied is found after the
        // files are built and before ok is set, so both have to be undone here.
        if (!result.errors.empty()) {
            result.ok = false;
            result.files.clear();
            result.error.clear();
            for (const std::string& e : result.errors) result.error += (result.error.empty() ? "" : "\n") + e;
        }
        return result;
    }

private:
    template <typename F>
    void Guard(F f) {
        // Guards one unit of work, such as a line, a script or a check. An error abandons the rest
        // of that unit, and the caller goes on with the next, which is how one run reports several
        // errors.
        try {
            f();
        } catch (const AsmError& e) {
            model_.errors.Add(e);
        }
    }

    void Stages(AssembleResult& result) {
        std::string text;
        Guard([&] { text = Load(path_, SourcePos{path_, 0}); });
        if (!model_.errors.empty()) return;
        std::vector<std::string> lines = SplitLines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            // The guard is inside the loop, so a bad line costs only itself. Directives need not
            // check for leftover words: any token they don't consume is reported here.
            Guard([&] {
                LineLexer lx(lines[i], SourcePos{path_, static_cast<int>(i + 1)});
                if (lx.AtEnd()) return;
                Directive(lx);
                if (!lx.AtEnd()) lx.Error("unexpected '" + lx.Peek().text + "'");
            });
        }
        if (!model_.errors.empty()) return;
        Guard([&] { LoadDefinitions(); });
        for (ScriptEntry& s : model_.scripts) {
            Guard([&] {
                s.shown_path = Resolve(s.path);
                std::string src = Load(s.shown_path, s.pos_for_messages);
                s.lines = SplitLines(src);
            });
        }
        if (!model_.errors.empty()) return;
        // Declarations of all scripts are collected and numbered before the first script is
        // compiled, so a script can use what a later one declares.
        for (ScriptEntry& s : model_.scripts) CollectDeclarations(model_, s);
        if (!model_.errors.empty()) return;
        // Numbers of built-in variables are entered as used before NumberDeclarations runs, so
        // that it can see which ones are taken.
        for (const BuiltinDef& b : model_.builtins.vars) model_.used_numbers.insert(b.number);
        Guard([&] { NumberDeclarations(model_); });
        if (!model_.errors.empty()) return;
        for (ScriptEntry& s : model_.scripts) CompileScript(model_, s);
        // Runs even when compiling has found errors, so both kinds appear in one report; the test
        // for errors comes after it.
        if (options_.game_checks) GameChecks();
        if (!model_.errors.empty()) return;

        // The caller's key wins over the project's, and the project's over the default.
        std::array<uint8_t, 4> key = options_.key ? *options_.key : key_ ? *key_ : DefaultScriptKey();
        uint32_t highest = 0;
        for (const BuiltinDef& b : model_.builtins.vars) highest = std::max<uint32_t>(highest, b.number);
        for (const VarDecl& v : model_.vars) highest = std::max<uint32_t>(highest, v.number);
        // Replaces the computed number even when it is lower: with built-ins up to 99 and a
        // declared variable 120 the table says 120, but `variables highest=50` makes it 50.
        if (variables_highest_) highest = *variables_highest_;

        std::vector<std::pair<uint32_t, std::string>> errors(error_texts_.begin(), error_texts_.end());
        std::array<uint8_t, 256> keymap = model_.builtins.keymap;
        for (auto [i, v] : keymap_overrides_) keymap[i] = v;
        std::vector<std::string> errnos = DefaultErrnoTexts();
        for (auto& [i, t] : errno_overrides_) {
            // An index past the end of the default texts lengthens the list, and the places in
            // between get empty texts.
            if (i >= errnos.size()) errnos.resize(i + 1);
            errnos[i] = t;
        }

        // headers_ is indexed with [], so a file without a header directive gets a default
        // FileHeader here.
        Add(result, "vtcfg.vbn", WriteConfigFile(config_, headers_["vtcfg.vbn"]));
        Add(result, "vte.vbn", WriteErrorFile(errors, headers_["vte.vbn"]));
        Add(result, "vtc.vbn", WriteCommandFile(model_.commands, errnos, keymap, headers_["vtc.vbn"]));
        Add(result, "vtt.vbn", WriteVariableTableHeader(highest, variable_word_, headers_["vtt.vbn"]));
        Add(result, "vtt_list.vbn", WriteScriptList(model_.scripts, headers_["vtt_list.vbn"]));
        Add(result, "vtv.vbn", WriteVariableDefinitions(model_.builtins, model_.vars, headers_["vtv.vbn"]));
        Add(result, "vtl.vbn", WriteLabelTable(model_.labels, headers_["vtl.vbn"]));
        for (const ScriptEntry& s : model_.scripts) {
            char name[32];
            // Script numbers were limited to 0..65535 when read, so five digits always suffice:
            // script 7 becomes vtt00007.vbn.
            std::snprintf(name, sizeof name, "vtt%05d.vbn", s.number);
            Add(result, name, WriteCompiledScript(s.compiled, key));
        }
        for (const VarDecl& v : model_.vars) result.variable_names[v.number] = v.name;
        // Damage comes last, so its offsets count in the finished bytes of a file, headers and
        // compiled scripts included.
        Guard([&] { ApplyDamage(result); });
        result.ok = true;
    }

    // What the engine would refuse only when the game runs.
    void GameChecks() {
        const SourcePos project{path_, 0};
        // Each check has its own allow flag and its own Guard, so a missing start label doesn't
        // hide a long title or an undefined label.
        if (!allow_no_start_) {
            bool found = false;
            for (const LabelDef& l : model_.labels) found = found || l.name == "SYSTEM_START";
            if (!found)
                Guard([&] {
                    Fail(project, model_.scripts.empty()
                                      ? "the project lists no script; the engine starts at the label SYSTEM_START"
                                      : "no script has the label SYSTEM_START, where the engine starts");
                });
        }
        // Measured in Shift-JIS bytes: 64 two-byte characters make exactly 128 and pass, 65 make
        // 130 and are refused.
        if (!allow_long_title_ && config_.title.size() > kTitleMaxBytes)
            Guard([&] {
                Fail(title_pos_, "the title has " + std::to_string(config_.title.size()) +
                                     " bytes in Shift-JIS; the engine takes at most " +
                                     std::to_string(kTitleMaxBytes));
            });
        if (!allow_undefined_labels_) {
            // All labels of all scripts go into the set before any use is looked up, so the order
            // of scripts doesn't matter. Each bad use is reported at its own position.
            std::set<std::string> defined;
            for (const LabelDef& l : model_.labels) defined.insert(l.name);
            for (const LabelUse& use : model_.label_uses)
                if (!defined.count(use.name))
                    Guard([&] { Fail(use.pos, use.what + " to the label " + Cp932ToUtf8Display(use.name) + ", which no script defines"); });
        }
    }

    static constexpr size_t kTitleMaxBytes = 128;
    bool allow_no_start_ = false, allow_long_title_ = false, allow_undefined_labels_ = false;
    SourcePos title_pos_;

    std::string path_, base_;
    AssembleOptions options_;
    SourceReader reader_;
    ProjectModel model_;
    ConfigFields config_;
    std::map<std::string, FileHeader> headers_;
    std::optional<std::array<uint8_t, 4>> key_;
    std::string commands_path_, builtins_path_, errors_path_;
    // Tells an `errors` directive without a file apart from no directive at all. Both leave
    // errors_path_ empty, but the first means no error file and the second means the default one.
    bool errors_named_ = false;
    std::map<uint32_t, std::string> error_texts_;
    // Kept apart from the texts of the error file, which is loaded later; LoadDefinitions lays
    // these over it, so a text in the project wins wherever its line stands.
    std::map<uint32_t, std::string> inline_errors_;
    std::map<size_t, std::string> errno_overrides_;
    std::map<int, uint8_t> keymap_overrides_;
    std::optional<uint32_t> variables_highest_;
    uint32_t variable_word_ = 0;
    std::vector<Damage> damage_;

    // Paths in a project are relative to the folder of the project file, not to the current
    // directory. The default definition files come from the options and are not passed through
    // here.
    std::string Resolve(const std::string& p) const {
        if (p.empty() || fs::path(p).is_absolute() || base_.empty()) return p;
        return (fs::path(base_) / p).string();
    }

    std::string Load(const std::string& p, const SourcePos& pos) {
        std::string s;
        // A reader supplied by the caller may not set disk_error, so an old reason has to be
        // cleared or it would be added to this failure's message.
        disk_error.clear();
        if (!reader_(p, s)) Fail(pos, "cannot read " + p + (disk_error.empty() ? "" : ": " + disk_error));
        RequireUtf8(s, p);
        return s;
    }

    void Add(AssembleResult& r, const std::string& name, Bytes bytes) {
        r.files.push_back(OutputFile{OutputName(name), std::move(bytes)});
    }

    void LoadDefinitions() {
        std::string cp = commands_path_.empty() ? options_.default_commands : Resolve(commands_path_);
        model_.commands = ParseDefinitions<CommandTable>(Load(cp, SourcePos{path_, 0}), cp, ParseCommandTable);
        std::string bp = builtins_path_.empty() ? options_.default_builtins : Resolve(builtins_path_);
        model_.builtins = ParseDefinitions<BuiltinTable>(Load(bp, SourcePos{path_, 0}), bp, ParseBuiltinTable);
        std::string ep = errors_named_ ? Resolve(errors_path_) : options_.default_errors;
        if (!ep.empty()) {
            std::vector<std::string> lines = SplitLines(Load(ep, SourcePos{path_, 0}));
            for (size_t i = 0; i < lines.size(); ++i) {
                size_t first = lines[i].find_first_not_of(" \t");
                if (first == std::string::npos || lines[i][first] == '#') continue;
                LineLexer lx(lines[i], SourcePos{ep, static_cast<int>(i + 1)});
                if (lx.AtEnd()) continue;
                // Either sign is accepted and stored as 32 bits, so -1 and 4294967295 name the
                // same error code.
                uint32_t code = static_cast<uint32_t>(ExpectField(lx, 32, "an error code"));
                error_texts_[code] = Text(lx);
            }
        }
        // More than the engine's 256 texts are written as given: a fixture
        // may test what the engine does with them.
        for (auto& [code, text] : inline_errors_) error_texts_[code] = text;
    }

    void Directive(LineLexer& lx) {
        std::string word = lx.ExpectIdent();
        if (word == "config") {
            Config(lx);
        } else if (word == "key") {
            std::string hex = Text(lx);
            Bytes b = Hex(lx, hex);
            if (b.size() != 4) lx.Error("a key is 4 bytes: 8 hexadecimal digits");
            // `key` and `titleword` set the same member, so the later line in the project decides.
            key_ = std::array<uint8_t, 4>{b[0], b[1], b[2], b[3]};
        } else if (word == "titleword") {
            key_ = ScriptKeyFromTitleWord(Text(lx));
        } else if (word == "commands") {
            commands_path_ = Text(lx);
        } else if (word == "builtins") {
            builtins_path_ = Text(lx);
        } else if (word == "errors") {
            if (lx.AtEnd()) {
                errors_named_ = true;  // no file: only the project's own texts
                errors_path_.clear();
            } else {
                errors_named_ = true;
                errors_path_ = Text(lx);
            }
        } else if (word == "error") {
            uint32_t code = static_cast<uint32_t>(ExpectField(lx, 32, "an error code"));
            inline_errors_[code] = Text(lx);
        } else if (word == "errno") {
            long long n = ExpectNumber(lx);
            if (n < 0 || n > 255) lx.Error("errno index out of range");
            errno_overrides_[static_cast<size_t>(n)] = Text(lx);
        } else if (word == "keymap") {
            // Takes any number of pairs on one line: `keymap 1=2 3=4` sets entry 1 to 2 and entry
            // 3 to 4. An entry given twice keeps the last value.
            while (!lx.AtEnd()) {
                long long i = ExpectNumber(lx);
                lx.Expect("=");
                long long v = ExpectNumber(lx);
                if (i < 0 || i > 255 || v < 0 || v > 255) lx.Error("keymap entries are <0..255>=<0..255>");
                keymap_overrides_[static_cast<int>(i)] = static_cast<uint8_t>(v);
            }
        } else if (word == "variables") {
            while (!lx.AtEnd()) {
                std::string k = lx.ExpectIdent();
                lx.Expect("=");
                long long v = ExpectField(lx, 32, k);
                if (k == "highest") variables_highest_ = static_cast<uint32_t>(v);
                else if (k == "word") variable_word_ = static_cast<uint32_t>(v);
                else lx.Error("variables takes highest= and word=");
            }
        } else if (word == "script") {
            ScriptEntry s;
            long long n = ExpectNumber(lx);
            if (n < 0 || n > 65535) lx.Error("script numbers run from 0 to 65535");
            s.number = static_cast<int>(n);
            s.path = Text(lx);
            // Without name= the script is known by its path with backslashes, so "sub/a.txt"
            // becomes "sub\\a.txt". A name given by name= is stored as written.
            s.name = s.path;
            for (char& c : s.name)
                if (c == '/') c = '\\';
            s.pos_for_messages = lx.Pos();
            while (!lx.AtEnd()) {
                std::string k = lx.ExpectIdent();
                lx.Expect("=");
                if (k == "name") s.name = Text(lx);
                else if (k == "value") s.value = static_cast<uint32_t>(ExpectField(lx, 32, "a script's value"));
                else lx.Error("script takes name= and value=");
            }
            // The number makes the output file's name, so two scripts with the same number would
            // both become the same vttNNNNN.vbn.
            for (const ScriptEntry& o : model_.scripts)
                if (o.number == s.number) lx.Error("script " + std::to_string(n) + " listed twice");
            model_.scripts.push_back(s);
        } else if (word == "allow") {
            // For fixtures that hold on purpose what the engine refuses.
            if (lx.AtEnd()) lx.Error("allow takes no_start, long_title or undefined_labels");
            while (!lx.AtEnd()) {
                std::string what = lx.ExpectIdent();
                if (what == "no_start") allow_no_start_ = true;
                else if (what == "long_title") allow_long_title_ = true;
                else if (what == "undefined_labels") allow_undefined_labels_ = true;
                else lx.Error("allow takes no_start, long_title or undefined_labels");
            }
        } else if (word == "header") {
            std::string file = Text(lx);
            // Stages looks headers up by bare name, such as "vtcfg.vbn". Several header lines for
            // one file add up, since each changes only the fields it names.
            FileHeader& h = headers_[file];
            while (!lx.AtEnd()) {
                std::string k = lx.ExpectIdent();
                lx.Expect("=");
                uint32_t v = static_cast<uint32_t>(ExpectField(lx, 32, k));
                if (k == "tag") h.tag = v;
                else if (k == "version") h.version = v;
                else if (k == "word4") h.word4 = v;
                else lx.Error("header takes tag=, version= and word4=");
            }
        } else if (word == "patch" || word == "truncate" || word == "omit" || word == "extend") {
            Damage d;
            d.pos = lx.Pos();
            d.file = OutputName(Text(lx));
            if (word == "patch") {
                d.kind = Damage::Patch;
                d.offset = static_cast<uint64_t>(ExpectNumber(lx));
                std::string size = lx.ExpectIdent();
                d.size = size == "u8" ? 1 : size == "u16" ? 2 : size == "u32" ? 4 : size == "u64" ? 8 : 0;
                if (!d.size) lx.Error("patch sizes are u8, u16, u32 and u64");
                // The size word sets the range: u16 takes -32768 to 65535, and -1 is then written
                // as FF FF.
                d.value = static_cast<uint64_t>(ExpectField(lx, 8 * d.size, "the patched value"));
            } else if (word == "truncate") {
                d.kind = Damage::Truncate;
                d.offset = static_cast<uint64_t>(ExpectNumber(lx));
            } else if (word == "omit") {
                d.kind = Damage::Omit;
            } else {
                d.kind = Damage::Extend;
                d.bytes = Hex(lx, Text(lx));
            }
            damage_.push_back(d);
        } else {
            lx.Error("unknown project directive '" + word + "'");
        }
    }

    void Config(LineLexer& lx) {
        while (!lx.AtEnd()) {
            std::string k = lx.ExpectIdent();
            lx.Expect("=");
            if (k == "title") {
                // Taken before Text consumes the token, so it points at the title itself.
                // GameChecks needs it long after this line's lexer is gone.
                title_pos_ = lx.Here();
                config_.title = Text(lx);
                // This limit holds for every project. The engine's lower one is tested in
                // GameChecks, so a fixture can still hold a title between the two.
                if (config_.title.size() > 0xFFFF) lx.Error("the title's length field is 16 bits");
                continue;
            }
            if (k == "images" || k == "sounds") {
                std::vector<uint8_t> codes;
                do codes.push_back(static_cast<uint8_t>(ExpectField(lx, 8, "a format code")));
                while (lx.Accept(","));
                if (k == "images") {
                    if (codes.size() > 8) lx.Error("at most 8 image codes");
                    // Clears the whole order first, so a short list leaves zeros behind it and
                    // nothing of the defaults: `images=3,1` gives 3, 1 and six zeros.
                    config_.image_order.fill(0);
                    std::copy(codes.begin(), codes.end(), config_.image_order.begin());
                } else {
                    if (codes.size() > 4) lx.Error("at most 4 sound codes");
                    config_.sound_order.fill(0);
                    std::copy(codes.begin(), codes.end(), config_.sound_order.begin());
                }
                continue;
            }
            static const std::set<std::string> kNumberFields = {
                "width", "height", "show", "thread", "debug", "sound", "sizable",
                "framed", "option3", "source1", "source2", "reserved", "titlelength"};
            if (!kNumberFields.count(k)) {
                // The name and the "=" have both been taken, so two tokens back is the name. Peek
                // then makes it the token that Error reports, and the column points at the unknown
                // field instead of the "=".
                lx.Reset(lx.Mark() - 2);
                lx.Peek();
                lx.Error("unknown config field '" + k + "'");
            }
            // Read once in both forms: the fields held as int32_t take the signed value and the
            // others the unsigned one. `titlelength` is not compared with the actual title, so a
            // fixture can make the two disagree.
            long long v = ExpectField(lx, 32, k);
            uint32_t u = static_cast<uint32_t>(v);
            if (k == "width") config_.width = static_cast<int32_t>(v);
            else if (k == "height") config_.height = static_cast<int32_t>(v);
            else if (k == "show") config_.show = u;
            else if (k == "thread") config_.thread = static_cast<int32_t>(v);
            else if (k == "debug") config_.debug = u;
            else if (k == "sound") config_.sound = u;
            else if (k == "sizable") config_.sizable = u;
            else if (k == "framed") config_.framed = u;
            else if (k == "option3") config_.option3 = u;
            else if (k == "source1") config_.source1 = u;
            else if (k == "source2") config_.source2 = u;
            else if (k == "reserved") config_.reserved = u;
            else if (k == "titlelength") config_.title_length = u;
            else lx.Error("unknown config field '" + k + "'");
        }
    }

    void ApplyDamage(AssembleResult& r) {
        for (const Damage& d : damage_) {
            // The file is looked up again for each entry, in the order of the project's lines.
            // After an omit, a later line that names the same file is an error.
            auto it = std::find_if(r.files.begin(), r.files.end(), [&](const OutputFile& f) { return f.name == d.file; });
            if (it == r.files.end()) Fail(d.pos, "no output file " + d.file);
            Bytes& b = it->bytes;
            switch (d.kind) {
            case Damage::Patch:
                // Subtracting after the first test avoids the overflow that offset + size could
                // have. In a 12-byte file a u32 at offset 10 fails, since only 2 bytes remain,
                // while a u16 there fits.
                if (d.offset > b.size() || b.size() - d.offset < static_cast<uint64_t>(d.size))
                    Fail(d.pos, "patch beyond the end of " + d.file);
                // Writes the lowest byte first: the u16 value 0x1234 is stored as 34 12.
                for (int i = 0; i < d.size; ++i) b[d.offset + i] = static_cast<uint8_t>(d.value >> (8 * i));
                break;
            case Damage::Truncate:
                // Only ever shortens; a length at or past the end leaves the file as it is.
                if (d.offset < b.size()) b.resize(d.offset);
                break;
            case Damage::Extend: b.insert(b.end(), d.bytes.begin(), d.bytes.end()); break;
            // Erasing invalidates both `it` and `b`, so nothing may use them after this.
            case Damage::Omit: r.files.erase(it); break;
            }
        }
    }
};

}  // namespace

// Accepts a name with or without the vtbin folder. The pointer leads into `files`, so it holds
// only while that vector is unchanged; a missing file gives nullptr.
const OutputFile* AssembleResult::Find(const std::string& name) const {
    std::string full = OutputName(name);
    for (const OutputFile& f : files)
        if (f.name == full) return &f;
    return nullptr;
}

// Errors normally come back inside the result. One thrown outside any Guard is caught here and put
// in both `error` and `errors`, so callers that count the errors still see one.
AssembleResult AssembleProject(const std::string& project_path, const AssembleOptions& options) {
    try {
        return ProjectAssembler(project_path, options).Run();
    } catch (const AsmError& e) {
        AssembleResult r;
        r.error = e.what();
        r.errors = {r.error};
        return r;
    }
}

// Expects a result that succeeded and doesn't check r.ok itself. It stops at the first file that
// fails, leaving those before it written, and sets *error only on failure.
bool WriteOutputFiles(const AssembleResult& result, const std::string& output_dir, std::string* error) {
    std::error_code ec;
    fs::create_directories(fs::path(output_dir) / "vtbin", ec);
    if (ec) {
        *error = "cannot create " + output_dir + "/vtbin: " + ec.message();
        return false;
    }
    for (const OutputFile& f : result.files) {
        fs::path p = fs::path(output_dir) / f.name;
        FILE* out = std::fopen(p.c_str(), "wb");
        bool ok = out && std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        // Saved before fclose, which may change errno and so replace the reason of a failed open
        // or write.
        const int why = errno;
        // fclose writes out what is still buffered, so a full disk may show only here; ignoring
        // its result would report a cut-off file as written.
        if (out && std::fclose(out) != 0) ok = false;
        if (!ok) {
            *error = "cannot write " + p.string() + ": " + std::strerror(why ? why : errno);
            return false;
        }
    }
    return true;
}

// The key is the CRC-32 of the word's bytes, highest byte first: a CRC of 0x12345678 gives 12, 34,
// 56, 78. From the titleword directive the word arrives in code page 932, and those are the bytes
// that count.
std::array<uint8_t, 4> ScriptKeyFromTitleWord(const std::string& word) {
    uint32_t crc = Crc32(word.data(), word.size());
    return {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(crc)};
}

}  // namespace vtasm
