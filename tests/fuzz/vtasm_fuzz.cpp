// The assembler and the disassembler over arbitrary input: the first byte
// chooses the victim, the rest is a script source or a compiled file. Bad
// input must give an error or a listing, never a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/vtasm/vtasm.h"

namespace {

const char kCommands[] =
    "0 nop\n13 stop 0:relaunch:n\n42 jump 0:label:r\n43 call 0:label:t 1..16:i:n 17..32:f:r 33..48:s:t\n"
    "79 return 0..15:i:n 16..31:f:r 32..47:s:t\n104 wait 0:frames:n 1:ms:n\n"
    "1 layer 0:name:t 1:suffix:n 4:x:n 46:file:t\n";
const char kBuiltins[] = "48 int loop\n53 int [17] argi\nkeymap identity\n";

const char* const kNames[] = {"vtcfg.vbn", "vte.vbn",  "vtc.vbn",      "vtt.vbn",
                              "vtt_list.vbn", "vtv.vbn", "vtl.vbn", "vtt00000.vbn"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t choice = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (choice < 128) {
        vtasm::AssembleOptions o;
        o.key = std::array<uint8_t, 4>{1, 2, 3, 4};
        o.default_commands = "commands.txt";
        o.default_builtins = "builtins.txt";
        o.default_errors = "";
        bool project = choice & 1;
        o.reader = [&](const std::string& path, std::string& out) {
            if (path == "commands.txt") out = kCommands;
            else if (path == "builtins.txt") out = kBuiltins;
            else if (path == "project.vtp") out = project ? body : "script 0 \"main.vts\"\n";
            else if (path == "main.vts") out = project ? "label SYSTEM_START\nstop\n" : body;
            else return false;
            return true;
        };
        vtasm::AssembleResult r = vtasm::AssembleProject("project.vtp", o);
        // Whatever was assembled must list without faults too.
        for (const vtasm::OutputFile& f : r.files) {
            vtasm::DisassembleOptions d;
            d.key = {1, 2, 3, 4};
            d.commands_file = "";
            (void)vtasm::Disassemble(f.name, f.bytes, d);
        }
        return 0;
    }
    vtasm::DisassembleOptions d;
    d.commands_file = "";
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    // Read as a label table too, whose labels may then stand anywhere in a
    // listed script, past its end included.
    d.labels = vtasm::ReadLabelTable(bytes);
    for (vtasm::LabelPlace& l : d.labels) l.script = 0;
    (void)vtasm::Disassemble(kNames[choice % 8], bytes, d);
    return 0;
}
