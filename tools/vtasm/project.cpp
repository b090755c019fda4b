// The project file: configuration, definition files, error texts, the
// scripts, and the directives that damage an output file on purpose.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/hash.h"
#include "tools/vtasm/data_files.h"
#include "tools/vtasm/line_lexer.h"
#include "tools/vtasm/script_compiler.h"
#include "tools/vtasm/vtasm.h"

namespace vtasm {

namespace {

namespace fs = std::filesystem;

bool ReadDisk(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

std::string Text(LineLexer& lx) {
    if (lx.Peek().kind != TokenKind::String) lx.Error("expected a text in quotes");
    return lx.Next().text;
}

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

std::string OutputName(std::string file) {
    if (file.rfind("vtbin/", 0) == 0 || file.rfind("vtbin\\", 0) == 0) file = file.substr(6);
    return "vtbin/" + file;
}

struct Damage {
    enum Kind { Patch, Truncate, Omit, Extend } kind;
    std::string file;
    uint64_t offset = 0, value = 0;
    int size = 0;
    Bytes bytes;
    SourcePos pos;
};

class ProjectAssembler {
public:
    ProjectAssembler(const std::string& path, const AssembleOptions& o) : path_(path), options_(o) {
        base_ = fs::path(path).parent_path().string();
        reader_ = o.reader ? o.reader : SourceReader(ReadDisk);
        headers_["vtt.vbn"].version = 555;
    }

    AssembleResult Run() {
        AssembleResult result;
        std::string text = Load(path_, SourcePos{path_, 0});
        std::vector<std::string> lines = SplitLines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            LineLexer lx(lines[i], SourcePos{path_, static_cast<int>(i + 1)});
            if (lx.AtEnd()) continue;
            Directive(lx);
            if (!lx.AtEnd()) lx.Error("unexpected '" + lx.Peek().text + "'");
        }
        LoadDefinitions();
        for (ScriptEntry& s : model_.scripts) {
            std::string src = Load(Resolve(s.path), s.pos_for_messages);
            s.lines = SplitLines(src);
        }
        for (ScriptEntry& s : model_.scripts) CollectDeclarations(model_, s);
        for (const BuiltinDef& b : model_.builtins.vars) model_.used_numbers.insert(b.number);
        NumberDeclarations(model_);
        for (ScriptEntry& s : model_.scripts) CompileScript(model_, s);

        std::array<uint8_t, 4> key = options_.key ? *options_.key : key_ ? *key_ : DefaultScriptKey();
        uint32_t highest = 0;
        for (const BuiltinDef& b : model_.builtins.vars) highest = std::max<uint32_t>(highest, b.number);
        for (const VarDecl& v : model_.vars) highest = std::max<uint32_t>(highest, v.number);
        if (variables_highest_) highest = *variables_highest_;

        std::vector<std::pair<uint32_t, std::string>> errors(error_texts_.begin(), error_texts_.end());
        std::array<uint8_t, 256> keymap = model_.builtins.keymap;
        for (auto [i, v] : keymap_overrides_) keymap[i] = v;
        std::vector<std::string> errnos = DefaultErrnoTexts();
        for (auto& [i, t] : errno_overrides_) {
            if (i >= errnos.size()) errnos.resize(i + 1);
            errnos[i] = t;
        }

        Add(result, "vtcfg.vbn", WriteConfigFile(config_, headers_["vtcfg.vbn"]));
        Add(result, "vte.vbn", WriteErrorFile(errors, headers_["vte.vbn"]));
        Add(result, "vtc.vbn", WriteCommandFile(model_.commands, errnos, keymap, headers_["vtc.vbn"]));
        Add(result, "vtt.vbn", WriteVariableTableHeader(highest, variable_word_, headers_["vtt.vbn"]));
        Add(result, "vtt_list.vbn", WriteScriptList(model_.scripts, headers_["vtt_list.vbn"]));
        Add(result, "vtv.vbn", WriteVariableDefinitions(model_.builtins, model_.vars, headers_["vtv.vbn"]));
        Add(result, "vtl.vbn", WriteLabelTable(model_.labels, headers_["vtl.vbn"]));
        for (const ScriptEntry& s : model_.scripts) {
            char name[32];
            std::snprintf(name, sizeof name, "vtt%05d.vbn", s.number);
            Add(result, name, WriteCompiledScript(s.compiled, key));
        }
        ApplyDamage(result);
        result.ok = true;
        return result;
    }

private:
    std::string path_, base_;
    AssembleOptions options_;
    SourceReader reader_;
    ProjectModel model_;
    ConfigFields config_;
    std::map<std::string, FileHeader> headers_;
    std::optional<std::array<uint8_t, 4>> key_;
    std::string commands_path_, builtins_path_, errors_path_;
    bool errors_named_ = false;
    std::map<uint32_t, std::string> error_texts_;
    std::map<uint32_t, std::string> inline_errors_;
    std::map<size_t, std::string> errno_overrides_;
    std::map<int, uint8_t> keymap_overrides_;
    std::optional<uint32_t> variables_highest_;
    uint32_t variable_word_ = 0;
    std::vector<Damage> damage_;

    std::string Resolve(const std::string& p) const {
        if (p.empty() || fs::path(p).is_absolute() || base_.empty()) return p;
        return (fs::path(base_) / p).string();
    }

    std::string Load(const std::string& p, const SourcePos& pos) {
        std::string s;
        if (!reader_(p, s)) Fail(pos, "cannot read " + p);
        return s;
    }

    void Add(AssembleResult& r, const std::string& name, Bytes bytes) {
        r.files.push_back(OutputFile{OutputName(name), std::move(bytes)});
    }

    void LoadDefinitions() {
        std::string cp = commands_path_.empty() ? options_.default_commands : Resolve(commands_path_);
        model_.commands = ParseCommandTable(Load(cp, SourcePos{path_, 0}), cp);
        std::string bp = builtins_path_.empty() ? options_.default_builtins : Resolve(builtins_path_);
        model_.builtins = ParseBuiltinTable(Load(bp, SourcePos{path_, 0}), bp);
        std::string ep = errors_named_ ? Resolve(errors_path_) : options_.default_errors;
        if (!ep.empty()) {
            std::vector<std::string> lines = SplitLines(Load(ep, SourcePos{path_, 0}));
            for (size_t i = 0; i < lines.size(); ++i) {
                size_t first = lines[i].find_first_not_of(" \t");
                if (first == std::string::npos || lines[i][first] == '#') continue;
                LineLexer lx(lines[i], SourcePos{ep, static_cast<int>(i + 1)});
                if (lx.AtEnd()) continue;
                uint32_t code = static_cast<uint32_t>(ExpectNumber(lx));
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
            uint32_t code = static_cast<uint32_t>(ExpectNumber(lx));
            inline_errors_[code] = Text(lx);
        } else if (word == "errno") {
            long long n = ExpectNumber(lx);
            if (n < 0 || n > 255) lx.Error("errno index out of range");
            errno_overrides_[static_cast<size_t>(n)] = Text(lx);
        } else if (word == "keymap") {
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
                long long v = ExpectNumber(lx);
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
            s.name = s.path;
            for (char& c : s.name)
                if (c == '/') c = '\\';
            s.pos_for_messages = lx.Pos();
            while (!lx.AtEnd()) {
                std::string k = lx.ExpectIdent();
                lx.Expect("=");
                if (k == "name") s.name = Text(lx);
                else if (k == "value") s.value = static_cast<uint32_t>(ExpectNumber(lx));
                else lx.Error("script takes name= and value=");
            }
            for (const ScriptEntry& o : model_.scripts)
                if (o.number == s.number) lx.Error("script " + std::to_string(n) + " listed twice");
            model_.scripts.push_back(s);
        } else if (word == "header") {
            std::string file = Text(lx);
            FileHeader& h = headers_[file];
            while (!lx.AtEnd()) {
                std::string k = lx.ExpectIdent();
                lx.Expect("=");
                uint32_t v = static_cast<uint32_t>(ExpectNumber(lx));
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
                d.value = static_cast<uint64_t>(ExpectNumber(lx));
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
                config_.title = Text(lx);
                if (config_.title.size() > 0xFFFF) lx.Error("the title's length field is 16 bits");
                continue;
            }
            if (k == "images" || k == "sounds") {
                std::vector<uint8_t> codes;
                do codes.push_back(static_cast<uint8_t>(ExpectNumber(lx)));
                while (lx.Accept(","));
                if (k == "images") {
                    if (codes.size() > 8) lx.Error("at most 8 image codes");
                    config_.image_order.fill(0);
                    std::copy(codes.begin(), codes.end(), config_.image_order.begin());
                } else {
                    if (codes.size() > 4) lx.Error("at most 4 sound codes");
                    config_.sound_order.fill(0);
                    std::copy(codes.begin(), codes.end(), config_.sound_order.begin());
                }
                continue;
            }
            long long v = ExpectNumber(lx);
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
            auto it = std::find_if(r.files.begin(), r.files.end(), [&](const OutputFile& f) { return f.name == d.file; });
            if (it == r.files.end()) Fail(d.pos, "no output file " + d.file);
            Bytes& b = it->bytes;
            switch (d.kind) {
            case Damage::Patch:
                if (d.offset > b.size() || b.size() - d.offset < static_cast<uint64_t>(d.size))
                    Fail(d.pos, "patch beyond the end of " + d.file);
                for (int i = 0; i < d.size; ++i) b[d.offset + i] = static_cast<uint8_t>(d.value >> (8 * i));
                break;
            case Damage::Truncate:
                if (d.offset < b.size()) b.resize(d.offset);
                break;
            case Damage::Extend: b.insert(b.end(), d.bytes.begin(), d.bytes.end()); break;
            case Damage::Omit: r.files.erase(it); break;
            }
        }
    }
};

}  // namespace

const OutputFile* AssembleResult::Find(const std::string& name) const {
    std::string full = OutputName(name);
    for (const OutputFile& f : files)
        if (f.name == full) return &f;
    return nullptr;
}

AssembleResult AssembleProject(const std::string& project_path, const AssembleOptions& options) {
    try {
        return ProjectAssembler(project_path, options).Run();
    } catch (const AsmError& e) {
        AssembleResult r;
        r.error = e.what();
        return r;
    }
}

bool WriteOutputFiles(const AssembleResult& result, const std::string& output_dir, std::string* error) {
    std::error_code ec;
    fs::create_directories(fs::path(output_dir) / "vtbin", ec);
    if (ec) {
        *error = "cannot create " + output_dir + "/vtbin: " + ec.message();
        return false;
    }
    for (const OutputFile& f : result.files) {
        fs::path p = fs::path(output_dir) / f.name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        if (!out) {
            *error = "cannot write " + p.string();
            return false;
        }
    }
    return true;
}

std::array<uint8_t, 4> ScriptKeyFromTitleWord(const std::string& word) {
    uint32_t crc = Crc32(word.data(), word.size());
    return {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(crc)};
}

}  // namespace vtasm
