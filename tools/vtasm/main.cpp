// vtasm: assembles a game's compiled files from a project source folder, or
// lists compiled files for reading. See kUsage for the command line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/pack_names.h"
#include "tools/common/tool_version.h"
#include "tools/common/whole_file.h"
#include "tools/vtasm/vtasm.h"
#include "tools/vtpack/pack_listing.h"
#include "tools/vtpack/pack_writer.h"

namespace {

namespace fs = std::filesystem;

// Parses the command line, then either assembles a project into a folder or prints listings of
// compiled files. Run turns the arguments into options and a list of paths and hands over to
// Assemble or Disassemble, whose return value becomes the exit status. For a listing, Gather
// expands files, folders and packs into one vector of Listed entries held in memory, passing packs
// on to FilesOfPack, and printing starts once all of them have been read. Faults in the arguments
// are thrown as Usage and caught in main; the other failures print their message where they occur
// and come back as a non-zero status.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The options, the exit statuses and the title limit told here are kept by hand, so a change to
// Run, to the kExit constants or to the game checks has to be repeated in this text.
const char kUsage[] =
    "Usage:\n"
    "  vtasm [options] PROJECT.vtp OUTPUT_DIR\n"
    "        assemble a game: its compiled files go to OUTPUT_DIR/vtbin\n"
    "  vtasm --disassemble [options] FILE.vbn|FOLDER|PACK.vpf...\n"
    "        list compiled files: one file, the compiled files of a folder\n"
    "        (of its vtbin folder when it has one), or those inside a pack\n"
    "  vtasm --help | --version\n"
    "\n"
    "Options:\n"
    "  -q, --quiet           print nothing on success (errors still go to stderr)\n"
    "  --key HEX8            the script key, 8 hexadecimal digits; replaces the\n"
    "                        project's key (assembling) or the default (listing)\n"
    "  -d, --disassemble     list compiled files instead of assembling\n"
    "  --commands FILE       listing: the command list that names commands\n"
    "                        (default: the assembler's own commands.txt)\n"
    "  --project PROJECT.vtp listing: assemble this project in memory and show\n"
    "                        its variables by name (built-in ones always are)\n"
    "  -h, --help            this text\n"
    "  --version             the tool's version\n"
    "\n"
    "Sources are UTF-8; names and texts are stored in Shift-JIS (code page 932).\n"
    "Errors name FILE:LINE:COLUMN; one run reports every error it can find.\n"
    "Besides the source's own errors, assembling refuses what the engine would\n"
    "refuse when the game runs: no label SYSTEM_START, a title over 128 bytes,\n"
    "a jump or call to a label that no script defines.\n"
    "\n"
    "Exit status: 0 done, 1 errors in the sources or files that cannot be read\n"
    "or written, 2 wrong usage or a file that is not a compiled file or pack.\n";

// Thrown by Run from any depth of the argument loop, including its value() helper. main catches
// it, adds the hint about --help and returns kExitUsage.
struct Usage {
    std::string message;
};

// Reads the digits in pairs, first pair into byte 0: "0A1B2C3D" gives 0A, 1B, 2C, 3D. On failure
// *key may already hold some of the bytes, so the caller must not use it then.
bool ParseKey(const char* text, std::array<uint8_t, 4>* key) {
    if (std::strlen(text) != 8) return false;
    for (int i = 0; i < 4; ++i) {
        char two[3] = {text[2 * i], text[2 * i + 1], 0};
        char* end;
        long v = std::strtol(two, &end, 16);
        // strtol stops at the first character it can't use: for "1G" it reads 1 and leaves end at
        // the G, which is not the terminator, so the key is refused.
        if (*end) return false;
        (*key)[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// One compiled file ready to list. It owns its bytes, so the text of a whole pack can be released
// once its entries have been copied out.
struct Listed {
    std::string shown;  // path (or "pack: entry") for the listing's heading
    std::string name;   // file name, for the kind of compiled file
    std::vector<uint8_t> bytes;
};

// A pack is known by its first four bytes, not by its file name. The size test comes first because
// memcmp would read past the end of a shorter file.
bool IsPack(const std::string& bytes) { return bytes.size() >= 4 && std::memcmp(bytes.data(), kPackMagic, 4) == 0; }

// The compiled files inside a pack ("vtbin\..." entries).
int FilesOfPack(const std::string& path, const std::string& pack, std::vector<Listed>* out) {
    // A layout that can't be read counts as wrong usage (2), since the file is then no pack; an
    // entry whose data can't be read further down is a failure (1).
    std::vector<vtpack::EntryLayout> layout;
    std::string error;
    if (!vtpack::ReadPackLayout(pack, &layout, &error)) {
        std::fprintf(stderr, "vtasm: %s: not a readable pack: %s\n", path.c_str(), error.c_str());
        return kExitUsage;
    }
    size_t found = 0;
    for (const auto& entry : layout) {
        // For "vtbin\\vtcfg.vbn" this leaves "vtcfg.vbn". A name without a backslash stays whole:
        // find_last_of returns npos, and npos + 1 wraps to 0.
        const std::string file = entry.name.substr(entry.name.find_last_of('\\') + 1);
        if (!vtasm::IsCompiledFileName(file)) continue;
        std::string data;
        if (!vtpack::ReadEntryData(pack, entry, &data, &error)) {
            std::fprintf(stderr, "vtasm: %s: entry %s: %s\n", path.c_str(), entry.name.c_str(), error.c_str());
            return kExitFailure;
        }
        out->push_back({path + ": " + entry.name, file, std::vector<uint8_t>(data.begin(), data.end())});
        ++found;
    }
    // The test uses this pack's own count because *out may already hold files from earlier
    // arguments.
    if (found == 0) {
        std::fprintf(stderr, "vtasm: %s: the pack holds no compiled files\n", path.c_str());
        return kExitUsage;
    }
    return kExitOk;
}

// Gathers what the arguments name; a non-zero exit status on failure.
int Gather(const std::vector<std::string>& paths, std::vector<Listed>* out) {
    for (const std::string& path : paths) {
        std::error_code ec;
        // The error_code form doesn't throw. A path that doesn't exist simply isn't a directory,
        // so it falls through to ReadWholeFile below, which supplies the reason for the message.
        if (fs::is_directory(path, ec)) {
            fs::path dir = path;
            if (fs::is_directory(dir / "vtbin", ec)) dir /= "vtbin";
            std::vector<std::string> found;
            for (const auto& entry : fs::directory_iterator(dir, ec))
                if (vtasm::IsCompiledFileName(entry.path().filename().string())) found.push_back(entry.path().string());
            if (found.empty()) {
                std::fprintf(stderr, "vtasm: %s holds no compiled files (vtcfg.vbn, vtt00000.vbn, ...)\n", dir.c_str());
                return kExitUsage;
            }
            // A directory is iterated in no particular order, so sorting makes the listing
            // repeatable. The zero-padded numbers sort as numbers: vtt00002.vbn comes before
            // vtt00010.vbn.
            std::sort(found.begin(), found.end());
            for (const std::string& file : found) {
                std::string bytes, why;
                if (!vttools::ReadWholeFile(file, &bytes, &why)) {
                    std::fprintf(stderr, "vtasm: cannot read %s: %s\n", file.c_str(), why.c_str());
                    return kExitFailure;
                }
                out->push_back({file, fs::path(file).filename().string(), std::vector<uint8_t>(bytes.begin(), bytes.end())});
            }
            continue;
        }
        std::string bytes, why;
        if (!vttools::ReadWholeFile(path, &bytes, &why)) {
            std::fprintf(stderr, "vtasm: cannot read %s: %s\n", path.c_str(), why.c_str());
            return kExitFailure;
        }
        // Content is looked at before the name, so a pack is accepted under any file name, while a
        // loose file must have the name of a compiled file: the name is what tells the
        // disassembler its kind.
        if (IsPack(bytes)) {
            if (int rc = FilesOfPack(path, bytes, out)) return rc;
            continue;
        }
        const std::string name = fs::path(path).filename().string();
        if (!vtasm::IsCompiledFileName(name)) {
            std::fprintf(stderr,
                         "vtasm: %s is neither a compiled file (vtcfg.vbn, vtt00000.vbn, ...) nor a pack\n",
                         path.c_str());
            return kExitUsage;
        }
        out->push_back({path, name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    return kExitOk;
}

// Takes the options by value because it adds the variable names and the labels to its own copy.
// The project is assembled first, so a broken one ends the command before anything is listed.
int Disassemble(const std::vector<std::string>& paths, vtasm::DisassembleOptions options, const std::string& project) {
    if (!project.empty()) {
        vtasm::AssembleResult r = vtasm::AssembleProject(project);
        if (!r.ok) {
            std::fprintf(stderr, "%s\nvtasm: %s does not assemble; its names are not shown\n", r.error.c_str(),
                         project.c_str());
            return kExitFailure;
        }
        options.variable_names = r.variable_names;
    }
    std::vector<Listed> files;
    if (int rc = Gather(paths, &files)) return rc;
    // The label table places its labels in the scripts listed with it.
    for (const Listed& f : files)
        if (f.name == "vtl.vbn" || f.name == "VTL.VBN") options.labels = vtasm::ReadLabelTable(f.bytes);
    // Printing is a separate pass, so a label table given after the scripts on the command line
    // still serves them. If several tables were gathered, the last one is in use here.
    for (const Listed& f : files) {
        // The heading appears only when there is something to tell apart; a single file is listed
        // without it.
        if (files.size() > 1) std::cout << "// ==== " << f.shown << "\n";
        std::cout << vtasm::Disassemble(f.name, f.bytes, options);
    }
    return kExitOk;
}

// Nothing touches the disk until the whole project has assembled without error. The messages are
// already joined in r.error, and r.errors serves for the count.
int Assemble(const std::string& project, const std::string& output, const vtasm::AssembleOptions& options, bool quiet) {
    vtasm::AssembleResult r = vtasm::AssembleProject(project, options);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        std::fprintf(stderr, "vtasm: %zu error%s; nothing written\n", r.errors.size(), r.errors.size() == 1 ? "" : "s");
        return kExitFailure;
    }
    std::string error;
    if (!vtasm::WriteOutputFiles(r, output, &error)) {
        std::fprintf(stderr, "vtasm: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!quiet)
        std::printf("vtasm: wrote %zu files to %s\n", r.files.size(), (fs::path(output) / "vtbin").c_str());
    return kExitOk;
}

int Run(int argc, char** argv) {
    bool disassemble = false;
    bool quiet = false;
    // Stays empty unless --key is given. Assembling passes that emptiness on, which lets the key
    // set in the project stand.
    std::optional<std::array<uint8_t, 4>> key;
    std::string commands, project;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference and moves it onto the value, so the loop's own ++i then goes
        // past it. For "--key 0A1B2C3D" the digits are never seen as an argument of their own. A
        // value may begin with '-'.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Usage{a + " needs a value"};
            return argv[++i];
        };
        // Returns as soon as it is reached: arguments after --help are not examined, but a wrong
        // one before it has already been reported.
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (a == "--version") {
            std::printf("vtasm %s\n", vttools::kToolsVersion);
            return kExitOk;
        } else if (a == "--disassemble" || a == "-d") {
            disassemble = true;
        } else if (a == "-q" || a == "--quiet") {
            quiet = true;
        } else if (a == "--key") {
            const std::string text = value();
            std::array<uint8_t, 4> k;
            if (!ParseKey(text.c_str(), &k)) throw Usage{"--key takes 8 hexadecimal digits, not '" + text + "'"};
            key = k;
        } else if (a == "--commands") {
            commands = value();
        } else if (a == "--project") {
            project = value();
        } else if (a.size() > 1 && a[0] == '-') {
            throw Usage{"unknown option " + a};
        } else {
            rest.push_back(a);
        }
    }
    if (disassemble) {
        if (rest.empty()) throw Usage{"--disassemble needs a compiled file, a folder or a pack"};
        vtasm::DisassembleOptions o;
        o.key = key ? *key : vtasm::DefaultScriptKey();
        if (!commands.empty()) o.commands_file = commands;
        return Disassemble(rest, o, project);
    }
    // These two options would have no effect when assembling, so they are refused instead of being
    // ignored in silence.
    if (!commands.empty() || !project.empty()) throw Usage{"--commands and --project are for --disassemble"};
    if (rest.size() != 2)
        throw Usage{rest.empty() ? "give PROJECT.vtp and OUTPUT_DIR"
                                 : rest.size() == 1 ? "give OUTPUT_DIR after " + rest[0]
                                                    : "too many arguments: give PROJECT.vtp and OUTPUT_DIR"};
    vtasm::AssembleOptions o;
    o.key = key;
    // Turns on the checks for the start label, the title length and undefined labels, which the
    // assembler makes only on request.
    o.game_checks = true;
    return Assemble(rest[0], rest[1], o, quiet);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const Usage& u) {
        std::fprintf(stderr, "vtasm: %s\nTry 'vtasm --help'.\n", u.message.c_str());
        return kExitUsage;
    }
}
