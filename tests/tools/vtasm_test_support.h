// Shared helpers of the assembler tests: in-memory projects and readers of
// the compiled files' fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/vtasm/vtasm.h"

namespace vtasm_test {

using Bytes = std::vector<uint8_t>;

// A project whose files live in memory; "project.vtp" is the project file.
struct MemoryProject {
    // Maps a path, exactly as the assembler asks for it, to the contents of that file.
    std::map<std::string, std::string> files;

    // Runs the assembler with a reader that serves the map first. A test that passes another key
    // must give the same one to ScriptView to read the result.
    vtasm::AssembleResult Assemble(std::optional<std::array<uint8_t, 4>> key = std::array<uint8_t, 4>{0, 0, 0, 0},
                                   bool game_checks = false) const {
        vtasm::AssembleOptions o;
        o.key = key;
        o.game_checks = game_checks;
        auto files_copy = files;
        // Both captures are copies, so the reader needs neither this object nor the local options
        // to stay alive. The options are copied before o.reader is assigned, so the reader doesn't
        // contain itself.
        o.reader = [files_copy, o](const std::string& path, std::string& out) {
            auto it = files_copy.find(path);
            // Memory comes before disk, so a test can replace a shared definition file by adding
            // an entry under its default path.
            if (it != files_copy.end()) {
                out = it->second;
                return true;
            }
            // The shared definition files come from disk.
            if (path == o.default_commands || path == o.default_builtins || path == o.default_errors) {
                FILE* f = std::fopen(path.c_str(), "rb");
                if (!f) return false;
                char buf[4096];
                size_t n;
                out.clear();
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
                std::fclose(f);
                return true;
            }
            // Other paths count as unreadable, which is how a test provokes a missing script.
            return false;
        };
        return vtasm::AssembleProject("project.vtp", o);
    }
};

// One script project: "script 0 main.vts" with the given body.
inline MemoryProject OneScript(const std::string& body, const std::string& extra_project = "") {
    MemoryProject p;
    p.files["project.vtp"] = "script 0 \"main.vts\"\n" + extra_project;
    p.files["main.vts"] = body;
    return p;
}

// The reference points into r, so r must outlive it. A missing file fails the test and yields a
// static empty vector, which stays valid after the return.
inline const Bytes& FileOf(const vtasm::AssembleResult& r, const std::string& name) {
    static const Bytes empty;
    const vtasm::OutputFile* f = r.Find(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? f->bytes : empty;
}

// Reads little-endian values; at() throws when the file is too short, where [] would read past its
// end.
inline uint32_t U16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
inline uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
// The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
inline uint64_t U64(const Bytes& b, size_t at) { return U32(b, at) | static_cast<uint64_t>(U32(b, at + 4)) << 32; }

// A compiled script read back (key 00000000 unless given).
struct ScriptView {
    struct Arg {
        uint8_t id, pad, type, op;
        // For flow-control targets length holds an instruction index, and code then means nothing.
        uint32_t length, offset;
        Bytes code;  // the block-3 bytes it addresses
    };
    struct Ins {
        uint8_t command, argc;
        uint16_t extra;
        uint32_t line;
        std::vector<Arg> args;
    };
    uint32_t count = 0, sizes[4] = {};
    std::vector<Ins> ins;
    Bytes block3;

    explicit ScriptView(const Bytes& file, std::array<uint8_t, 4> key = {0, 0, 0, 0}) {
        // The header has the count at byte 8 and the four block sizes from byte 12; the blocks
        // follow one another from byte 32.
        count = U32(file, 8);
        for (int i = 0; i < 4; ++i) sizes[i] = U32(file, 12 + 4 * i);
        Bytes blocks[4];
        size_t at = 32;
        for (int b = 0; b < 4; ++b) {
            // The key position restarts with each block, because i counts within the block and not
            // within the file.
            for (uint32_t i = 0; i < sizes[b]; ++i) blocks[b].push_back(file.at(at + i) ^ key[i % 4]);
            at += sizes[b];
        }
        block3 = blocks[2];
        // Records carry no owner, so this index runs on across instructions: after one with argc
        // 3, the next starts at record 3.
        size_t rec = 0;
        for (uint32_t i = 0; i < count; ++i) {
            Ins n{blocks[0][4 * i], blocks[0][4 * i + 1], static_cast<uint16_t>(U16(blocks[0], 4 * i + 2)),
                  U32(blocks[3], 4 * i), {}};
            for (int k = 0; k < n.argc; ++k, ++rec) {
                const uint8_t* a = &blocks[1][12 * rec];
                Arg g{a[0], a[1], a[2], a[3], U32(blocks[1], 12 * rec + 4), U32(blocks[1], 12 * rec + 8), {}};
                // The sum is taken in 64 bits so that a huge offset can't wrap around and pass the
                // check.
                if (static_cast<uint64_t>(g.offset) + g.length <= block3.size())
                    g.code.assign(block3.begin() + g.offset, block3.begin() + g.offset + g.length);
                n.args.push_back(g);
            }
            ins.push_back(n);
        }
    }
};

inline Bytes HexBytes(const std::string& hex) {
    Bytes b;
    std::string d;
    for (char c : hex)
        if (c != ' ') d += c;
    // Takes digits in pairs once spaces are gone; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < d.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(d.substr(i, 2), nullptr, 16)));
    return b;
}

}  // namespace vtasm_test
