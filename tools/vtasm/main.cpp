// vtasm: assembles a game's compiled files from a project source folder, or
// lists compiled files for debugging.
//
//   vtasm [--key HEX8] PROJECT.vtp OUTPUT_DIR     writes OUTPUT_DIR/vtbin/*.vbn
//   vtasm --disassemble [--key HEX8] [--commands FILE] FILE.vbn|FOLDER...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vtasm/vtasm.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vtasm [--key HEX8] PROJECT.vtp OUTPUT_DIR\n"
                 "       vtasm --disassemble [--key HEX8] [--commands FILE] FILE.vbn|FOLDER...\n");
    return 2;
}

bool ParseKey(const char* text, std::array<uint8_t, 4>* key) {
    if (std::strlen(text) != 8) return false;
    for (int i = 0; i < 4; ++i) {
        char two[3] = {text[2 * i], text[2 * i + 1], 0};
        char* end;
        long v = std::strtol(two, &end, 16);
        if (*end) return false;
        (*key)[i] = static_cast<uint8_t>(v);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool disassemble = false;
    std::optional<std::array<uint8_t, 4>> key;
    std::string commands;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--disassemble" || a == "-d") {
            disassemble = true;
        } else if (a == "--key" && i + 1 < argc) {
            std::array<uint8_t, 4> k;
            if (!ParseKey(argv[++i], &k)) {
                std::fprintf(stderr, "vtasm: a key is 8 hexadecimal digits\n");
                return 2;
            }
            key = k;
        } else if (a == "--commands" && i + 1 < argc) {
            commands = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            rest.push_back(a);
        }
    }
    if (disassemble) {
        if (rest.empty()) return Usage();
        vtasm::DisassembleOptions o;
        o.key = key ? *key : vtasm::DefaultScriptKey();
        if (!commands.empty()) o.commands_file = commands;
        // A folder lists its compiled files (those of its "vtbin" when it has one).
        std::vector<std::string> files;
        for (const std::string& path : rest) {
            std::error_code ec;
            if (!std::filesystem::is_directory(path, ec)) {
                files.push_back(path);
                continue;
            }
            std::filesystem::path dir = path;
            if (std::filesystem::is_directory(dir / "vtbin", ec)) dir /= "vtbin";
            std::vector<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
                if (entry.path().extension() == ".vbn") found.push_back(entry.path().string());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        }
        for (const std::string& path : files) {
            std::ifstream f(path, std::ios::binary);
            if (!f) {
                std::fprintf(stderr, "vtasm: cannot read %s\n", path.c_str());
                return 1;
            }
            std::ostringstream ss;
            ss << f.rdbuf();
            std::string s = ss.str();
            std::string name = path.substr(path.find_last_of("/\\") + 1);
            if (files.size() > 1) std::cout << "// ==== " << path << "\n";
            std::cout << vtasm::Disassemble(name, std::vector<uint8_t>(s.begin(), s.end()), o);
        }
        return 0;
    }
    if (rest.size() != 2) return Usage();
    vtasm::AssembleOptions o;
    o.key = key;
    vtasm::AssembleResult r = vtasm::AssembleProject(rest[0], o);
    if (!r.ok) {
        std::fprintf(stderr, "vtasm: %s\n", r.error.c_str());
        return 1;
    }
    std::string error;
    if (!vtasm::WriteOutputFiles(r, rest[1], &error)) {
        std::fprintf(stderr, "vtasm: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
