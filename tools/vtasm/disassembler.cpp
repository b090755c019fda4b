// Listings of the compiled files. A compiled script is listed in the raw
// source form (.header, .block3, .instr, .arg) so that assembling the
// listing gives the same bytes; the expressions are shown beside it.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/hash.h"
#include "tools/vtasm/byte_writer.h"
#include "tools/vtasm/definition_tables.h"
#include "tools/vtasm/expression_compiler.h"
#include "tools/vtasm/line_lexer.h"
#include "tools/vtasm/vtasm.h"

namespace vtasm {

namespace {

// Declared apart from its body to carry the attribute, which has the compiler check the arguments
// against the format.
std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* f, ...) {
    // Output past 511 characters is cut, so names, titles and other texts from the files are
    // joined on with + instead of going through a %s.
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Bounds-checked reading of a file's bytes.
class Reader {
public:
    // Only a reference is kept: the bytes must outlive the reader.
    Reader(const std::vector<uint8_t>& b) : b_(b) {}
    bool Has(size_t n) const { return pos_ + n <= b_.size(); }
    size_t Pos() const { return pos_; }
    void Seek(size_t p) { pos_ = p; }
    // A read that does not fit returns 0, sets bad_ and leaves the position alone. The flag is
    // never cleared, so callers can read a whole record and ask Bad() once afterwards.
    uint32_t U8() { return Has(1) ? b_[pos_++] : (bad_ = true, 0); }
    uint32_t U16() {
        if (!Has(2)) return bad_ = true, 0;
        uint32_t v = GetU16(&b_[pos_]);
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return bad_ = true, 0;
        uint32_t v = GetU32(&b_[pos_]);
        pos_ += 4;
        return v;
    }
    uint64_t U64() {
        if (!Has(8)) return bad_ = true, 0;
        uint64_t v = GetU64(&b_[pos_]);
        pos_ += 8;
        return v;
    }
    // If fewer than n bytes are left, returns those and marks the reader bad. A damaged length
    // therefore cannot read past the end, and the listing still shows what was there.
    std::string Bytes(size_t n) {
        if (!Has(n)) {
            bad_ = true;
            n = b_.size() - pos_;
        }
        std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    // Reads up to a zero byte and steps over it. With no zero before the end, the rest of the file
    // is returned and the reader is bad.
    std::string TextZ() {
        size_t start = pos_;
        while (pos_ < b_.size() && b_[pos_]) ++pos_;
        if (pos_ >= b_.size()) {
            bad_ = true;
            return std::string(reinterpret_cast<const char*>(b_.data() + start), b_.size() - start);
        }
        std::string s(reinterpret_cast<const char*>(b_.data() + start), pos_ - start);
        ++pos_;
        return s;
    }
    bool Bad() const { return bad_; }
    size_t Size() const { return b_.size(); }

private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    bool bad_ = false;
};

// For display only: the CP932 bytes are converted, so lengths and hashes must be taken from the
// original string.
std::string Quote(const std::string& cp932) { return "\"" + Cp932ToUtf8Display(cp932) + "\""; }

// Two upper-case digits a byte; a dump of raw data is long, so no formatter
// call per byte.
std::string Hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        s[2 * i] = kDigits[p[i] >> 4];
        s[2 * i + 1] = kDigits[p[i] & 15];
    }
    return s;
}

// Added last to a listing, once the reads are done, so that everything read before the early end
// is still shown.
std::string Cut(Reader& r) { return r.Bad() ? Fmt("// !! the file ends early (%zu bytes)\n", r.Size()) : ""; }

std::string Config(Reader& r) {
    std::string o = Fmt("// project configuration: tag %u version %u count %u word4 %u\n", r.U32(), r.U32(), r.U32(),
                        r.U32());
    int32_t w = static_cast<int32_t>(r.U32()), h = static_cast<int32_t>(r.U32());
    uint32_t show = r.U32();
    std::string images, sounds;
    for (int i = 0; i < 8; ++i) images += (i ? "," : "") + std::to_string(r.U8());
    for (int i = 0; i < 4; ++i) sounds += (i ? "," : "") + std::to_string(r.U8());
    int32_t thread = static_cast<int32_t>(r.U32());
    uint32_t f[8];
    for (uint32_t& x : f) x = r.U32();
    uint32_t len = r.U16();
    std::string title = r.Bytes(len);
    o += Fmt("config width=%d height=%d show=%u images=%s sounds=%s thread=%d\n", w, h, show, images.c_str(),
             sounds.c_str(), thread);
    o += Fmt("config debug=%u sound=%u sizable=%u framed=%u option3=%u source1=%u source2=%u reserved=%u\n", f[0], f[1],
             f[2], f[3], f[4], f[5], f[6], f[7]);
    // The length is listed only when it differs from the title read, which happens when it asks
    // for more bytes than the file has left.
    o += "config title=" + Quote(title) + (len != title.size() ? Fmt(" titlelength=%u", len) : "") + "\n";
    return o + Cut(r);
}

std::string Errors(Reader& r) {
    r.U32();
    r.U32();
    uint32_t n = r.U32();
    r.U32();
    std::string o = Fmt("// error texts: %u\n", n);
    // The count comes from the file and may be far too large; the test of Bad() ends the loop soon
    // after the bytes run out. The other listings guard their loops in the same way.
    for (uint32_t i = 0; i < n && !r.Bad(); ++i) {
        uint32_t code = r.U32();
        std::string t = r.TextZ();
        o += Fmt("error %u ", code) + Quote(t) + "\n";
    }
    return o + Cut(r);
}

std::string Commands(Reader& r) {
    r.U32();
    r.U32();
    uint32_t m = r.U32();
    r.U32();
    std::string o = Fmt("# command list: %u commands\n", m);
    static const char kKinds[] = "ntr";
    // The file stores no command numbers: a command's place in the list is its number, and
    // likewise for the parameter ids below.
    for (uint32_t c = 0; c < m && !r.Bad(); ++c) {
        std::string name = r.TextZ();
        uint32_t a = r.U8();
        o += Fmt("%u ", c) + Cp932ToUtf8Display(name);
        for (uint32_t id = 0; id < a && !r.Bad(); ++id) {
            std::string p = r.TextZ();
            uint32_t kind = r.U8(), range = r.U8();
            // A kind above 2 has no letter and is written as its number. Kind v cannot be told
            // from n here, as both have the code 0.
            o += Fmt(" %u:", id) + Cp932ToUtf8Display(p) + ":" +
                 (kind < 3 ? std::string(1, kKinds[kind]) : std::to_string(kind)) + ":" + std::to_string(range);
        }
        o += "\n";
    }
    for (int i = 0; i < 37 && !r.Bad(); ++i) o += Fmt("errno %d ", i) + Quote(r.TextZ()) + "\n";
    o += "keymap";
    for (int i = 0; i < 256 && !r.Bad(); ++i) o += Fmt(" %d=%u", i, r.U8());
    o += "\n";
    if (!r.Bad() && r.Pos() != r.Size()) o += Fmt("// !! %zu bytes after the key map\n", r.Size() - r.Pos());
    return o + Cut(r);
}

std::string VariableHeader(Reader& r) {
    // Each value is read by its own declarator, so the four reads happen in file order.
    uint32_t tag = r.U32(), version = r.U32(), n = r.U32(), word = r.U32();
    return Fmt("// variable table: tag %u version %u%s\nvariables highest=%u word=%u\n", tag, version,
               version == 555 ? "" : " (!! the engine wants 555)", n, word) +
           Cut(r);
}

std::string ScriptList(Reader& r) {
    r.U32();
    r.U32();
    uint32_t s = r.U32();
    std::string o = Fmt("// script list: %u scripts\n", s);
    for (uint32_t i = 0; i < s && !r.Bad(); ++i) {
        uint32_t k = r.U32(), len = r.U32();
        std::string name = r.Bytes(len);
        // These 16 bytes are read only to reach the value behind them; the listing does not show
        // them.
        std::string skipped = r.Bytes(16);
        uint32_t value = r.U32();
        o += Fmt("script %u ", k) + Quote(name) + Fmt(" value=%u", value) + (k >= s ? "  // !! number >= count" : "") +
             "\n";
    }
    return o + Cut(r);
}

std::string Definitions(Reader& r) {
    r.U32();
    r.U32();
    // The count is 16 bits wide here, not 32 as in the other tables, so the first definition
    // starts at byte 10.
    uint32_t n = r.U16();
    std::string o = Fmt("// variable definitions: %u\n", n);
    static const char* const kScopes[] = {"?0", "global", "local", "kept"};
    static const char* const kTypes[] = {"none", "int", "float", "str"};
    for (uint32_t i = 0; i < n && !r.Bad(); ++i) {
        uint32_t scope = r.U8(), cls = r.U8(), script = r.U16(), number = r.U16(), type = r.U8(), d = r.U8();
        std::string dims;
        for (uint32_t k = 0; k < d; ++k) dims += Fmt("[%u]", r.U32());
        std::string init;
        // A text variable starts from compiled expression code with a 16-bit length in front. The
        // other types hold a fixed 8 bytes, so the type decides how far the reader moves.
        if (type == 3) {
            uint32_t len = r.U16();
            std::string code = r.Bytes(len);
            init = DescribeExpression(reinterpret_cast<const uint8_t*>(code.data()), code.size());
        } else {
            uint64_t v = r.U64();
            double dv;
            // The same 8 bytes are a double for type 2 and a signed integer otherwise; the copy
            // takes over the bits without converting the value.
            std::memcpy(&dv, &v, 8);
            init = type == 2 ? Fmt("%.17g", dv) : Fmt("%lld", static_cast<long long>(v));
        }
        o += Fmt("%s %s #%u%s class=%u", scope < 4 ? kScopes[scope] : "?", type < 4 ? kTypes[type] : "?", number,
                 dims.c_str(), cls);
        if (scope == 2) o += Fmt(" script=%u", script);
        o += " = " + init + "\n";
    }
    return o + Cut(r);
}

std::string Labels(Reader& r) {
    r.U32();
    r.U32();
    uint32_t n = r.U32();
    std::string o = Fmt("// label table: %u labels\n// bucket starts:", n);
    uint32_t starts[256];
    for (int i = 0; i < 256; ++i) starts[i] = r.U32();
    // Only starts that differ from the one before are listed: 0, 0, 2, 2, 5 comes out as 0:0 2:2
    // 4:5.
    for (int i = 0; i < 256; ++i)
        if (i == 0 || starts[i] != starts[i - 1]) o += Fmt(" %d:%u", i, starts[i]);
    o += "\n";
    for (uint32_t i = 0; i < n && !r.Bad(); ++i) {
        uint32_t len = r.U8();
        std::string name = r.Bytes(len);
        uint32_t hash = r.U32(), index = r.U32(), script = r.U16(), ifd = r.U8(), loopd = r.U8();
        // The hash runs over the name's stored bytes with seed 0, not over the converted text. It
        // is compared with the stored hash, and a difference is listed.
        uint32_t real = MurmurHash2(name.data(), name.size(), 0);
        o += "label " + Cp932ToUtf8Display(name) + Fmt(" index=%u script=%u if=%u loop=%u", index, script, ifd, loopd);
        if (hash != real) o += Fmt(" hash=%u  // !! the name hashes to %u", hash, real);
        o += Fmt("  // hash %08X\n", hash);
    }
    return o + Cut(r);
}

// What a script's listing shows beside the bytes: names of variables and
// commands, and the labels that stand in it.
struct ListingContext {
    const CommandTable& commands;
    VariableNamer name;
    std::vector<LabelPlace> labels;  // of this script
};

std::string Instructions(uint32_t n, const std::vector<uint8_t>* block, const ListingContext& context);

// A file that cannot be opened gives an empty text, the same as an empty file. The parsers make an
// empty table of that, and commands are then listed as "#n".
std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::string();
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string LabelLine(const LabelPlace& l) {
    std::string o = "label " + Cp932ToUtf8Display(l.name);
    if (l.if_depth) o += Fmt(" if=%u", l.if_depth);
    if (l.loop_depth) o += Fmt(" loop=%u", l.loop_depth);
    return o + "\n";
}

// Splits a script into its four blocks and lists them. Block 1 has 4 bytes per instruction, block
// 2 has 12 per argument, block 3 holds the data that arguments point into by offset and length,
// and block 4 has a 32-bit line number per instruction.
std::string Script(const std::vector<uint8_t>& bytes, const DisassembleOptions& opt, const ListingContext& context) {
    Reader r(bytes);
    uint32_t tag = r.U32(), version = r.U32(), n = r.U32();
    uint32_t sizes[4];
    for (uint32_t& s : sizes) s = r.U32();
    uint32_t word7 = r.U32();
    if (r.Bad()) return "// !! shorter than the 32-byte header\n";
    std::string o = Fmt("// compiled script: %u instructions, blocks of %u, %u, %u and %u bytes\n", n, sizes[0],
                        sizes[1], sizes[2], sizes[3]);
    // Each block is unscrambled on its own; blocks past the end are cut.
    std::vector<uint8_t> block[4];
    size_t at = 32;
    bool cut = false;
    for (int b = 0; b < 4; ++b) {
        // Sizes are taken as signed, and a negative one counts as an empty block: 0xFFFFFFF0 is
        // -16 and becomes 0.
        int32_t sz = static_cast<int32_t>(sizes[b]);
        size_t want = sz > 0 ? static_cast<size_t>(sz) : 0;
        size_t have = at < bytes.size() ? std::min(want, bytes.size() - at) : 0;
        if (have < want) cut = true;
        // i counts from the start of the block, so each block begins with the first key byte
        // again, whatever the size of the block before it.
        for (size_t i = 0; i < have; ++i) block[b].push_back(bytes[at + i] ^ opt.key[i % 4]);
        at += have;
    }
    if (cut) o += "// !! the file ends inside its blocks\n";
    if (at < bytes.size()) o += Fmt("// !! %zu bytes after block 4\n", bytes.size() - at);
    // Only words that are not zero are written, and with all three at zero there is no .header
    // line at all.
    std::string header;
    if (tag) header += Fmt(" tag=%u", tag);
    if (version) header += Fmt(" version=%u", version);
    if (word7) header += Fmt(" word7=%u", word7);
    // A file whose counts, sizes and length agree is listed as source;
    // any other is listed as comments and kept whole by .rawfile, so that
    // its listing still assembles to the same bytes.
    uint64_t argsum = 0;
    // The second byte of each instruction record is its argument count.
    for (size_t i = 0; i + 4 <= block[0].size(); i += 4) argsum += block[0][i + 1];
    // For 3 instructions with 1, 0 and 2 arguments, blocks 1, 2 and 4 must have 12, 36 and 12
    // bytes. The products are made in 64 bits, so a huge count cannot wrap round to a matching
    // size.
    bool consistent = !cut && at == bytes.size() && sizes[0] == 4ull * n && sizes[1] == 12 * argsum &&
                      sizes[3] == 4ull * n;
    std::string body;
    if (!header.empty()) body += ".header" + header + "\n";
    for (size_t i = 0; i < block[2].size(); i += 32)
        body += ".block3 \"" + Hex(block[2].data() + i, std::min<size_t>(32, block[2].size() - i)) + "\"\n";
    body += Instructions(n, block, context);
    if (consistent) return o + body;
    o += "// !! counts, sizes and length disagree: the listing is a comment, .rawfile keeps the bytes\n";
    size_t start = 0;
    while (start < body.size()) {
        // Every line of the body ends in a line break, so the search always finds one.
        size_t end = body.find('\n', start);
        o += "// " + body.substr(start, end - start) + "\n";
        start = end + 1;
    }
    // Dumps the file's own bytes, header included and still scrambled, not the decoded blocks.
    for (size_t i = 0; i < bytes.size(); i += 32)
        o += ".rawfile \"" + Hex(bytes.data() + i, std::min<size_t>(32, bytes.size() - i)) + "\"\n";
    return o;
}

// Walks blocks 1 and 2 side by side. Instruction records do not say where their arguments start,
// so rec adds up the counts of all instructions before this one.
std::string Instructions(uint32_t n, const std::vector<uint8_t>* block, const ListingContext& context) {
    const CommandTable& commands = context.commands;
    std::string o;
    size_t rec = 0;
    uint32_t i = 0;
    // Captures i by reference, so each call lists the labels of the instruction the loop has
    // reached.
    auto Labels = [&] {
        for (const LabelPlace& l : context.labels)
            if (l.instruction == i) o += LabelLine(l);
    };
    for (; i < n; ++i) {
        Labels();
        if (4ull * i + 4 > block[0].size()) {
            o += Fmt("// !! block 1 ends before instruction %u\n", i);
            break;
        }
        const uint8_t* e = block[0].data() + 4 * i;
        uint32_t cmd = e[0], argc = e[1], extra = GetU16(e + 2);
        // A line number missing from a short block 4 is listed as 0, and the listing goes on.
        uint32_t line = 4ull * i + 4 <= block[3].size() ? GetU32(block[3].data() + 4 * i) : 0;
        o += Fmt(".instr %u extra=%u line=%u", cmd, extra, line);
        // Counts how many of the argument records really lie in block 2. argc is written out only
        // if that is fewer than the instruction claims.
        size_t present = 0;
        while (present < argc && (rec + present + 1) * 12 <= block[1].size()) ++present;
        if (present != argc) o += Fmt(" argc=%u", argc);
        o += "  // " + Fmt("%u: ", i) + Cp932ToUtf8Display(commands.NameOf(static_cast<int>(cmd))) + "\n";
        for (size_t k = 0; k < present; ++k) {
            const uint8_t* a = block[1].data() + (rec + k) * 12;
            uint32_t len = GetU32(a + 4), off = GetU32(a + 8);
            o += Fmt(".arg id=%u pad=%u type=%u op=%u len=%u off=%u", a[0], a[1], a[2], a[3], len, off);
            std::string note;
            // Added in 64 bits: an offset of 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits
            // and seem to fit.
            bool inside = static_cast<uint64_t>(off) + len <= block[2].size();
            // Some arguments use the length word as a plain value rather than a size, so these
            // cases must be tested before the record is treated as an expression in block 3.
            if (cmd == 81 && k == 0) note = Fmt("words %u %u", GetU32(a), len);
            else if (cmd == 108 && inside) note = "text " + Quote(std::string(reinterpret_cast<const char*>(block[2].data() + off), len));
            else if ((cmd == 44 && k > 0) || (cmd == 55 && k == 1) || (cmd == 11 && k == 1)) note = Fmt("target %u", len);
            else if (cmd == 42 && k == 0 && len >= (1u << 28)) note = Fmt("label index %u", len - (1u << 28));
            else if (inside) note = DescribeExpression(len ? block[2].data() + off : nullptr, len, context.name);
            else note = "!! outside block 3";
            o += "  // " + note + "\n";
        }
        if (present != argc) o += Fmt("// !! block 2 ends inside instruction %u's records\n", i);
        // Moves on by the claimed count, not by the records present, so that a short block does
        // not shift the arguments of later instructions.
        rec += argc;
    }
    // Labels at the end of the script, or past it (a damaged table).
    for (const LabelPlace& l : context.labels)
        if (l.instruction >= i) o += LabelLine(l);
    return o;
}

// Listing many scripts (a whole game, or every cut of a damaged file) would
// parse the same definition files once per script: keep the last parse of
// each (per thread, so a listing's tables stay put while it runs), and parse
// again only when the file's text has changed.
template <typename Table, typename Parse>
const Table& CachedTable(const std::string& path, Parse parse) {
    // Each table type gets its own set of these variables, so commands and built-ins do not push
    // each other out. There is room for one path only: a call with another path replaces the table
    // behind a reference returned earlier on this thread.
    thread_local std::string cached_path, cached_text;
    thread_local Table cached;
    thread_local bool have = false;
    std::string text = ReadText(path);
    if (!have || path != cached_path || text != cached_text) {
        // Emptied first, so that a file that fails to parse leaves an empty table, not the
        // previous one. The text is remembered even then, and the broken file is not parsed again
        // until it changes.
        cached = Table{};
        try {
            cached = parse(text, path);
        } catch (const AsmError&) {
        }
        cached_path = path;
        cached_text = std::move(text);
        have = true;
    }
    return cached;
}

const CommandTable& CachedCommandTable(const std::string& path) {
    return CachedTable<CommandTable>(path, ParseCommandTable);
}

const BuiltinTable& CachedBuiltinTable(const std::string& path) {
    return CachedTable<BuiltinTable>(path, ParseBuiltinTable);
}

}  // namespace

// Chooses the listing by file name alone, ignoring folder and case. Without a separator,
// find_last_of returns npos, and adding 1 makes that 0, so the whole name is kept.
std::string Disassemble(const std::string& file_name, const std::vector<uint8_t>& bytes,
                        const DisassembleOptions& options) {
    std::string name;
    for (char c : file_name.substr(file_name.find_last_of("/\\") + 1)) name += static_cast<char>(std::tolower(c));
    Reader r(bytes);
    if (name == "vtcfg.vbn") return Config(r);
    if (name == "vte.vbn") return Errors(r);
    if (name == "vtc.vbn") return Commands(r);
    if (name == "vtt.vbn") return VariableHeader(r);
    // Has to be tested before the script names below: it also has 12 characters and starts with
    // "vtt".
    if (name == "vtt_list.vbn") return ScriptList(r);
    if (name == "vtv.vbn") return Definitions(r);
    if (name == "vtl.vbn") return Labels(r);
    if (name.size() == 12 && name.rfind("vtt", 0) == 0) {
        const CommandTable& commands = CachedCommandTable(options.commands_file);
        const BuiltinTable& builtins = CachedBuiltinTable(options.builtins_file);
        ListingContext context{commands, {}, {}};
        // The project's own names win over the built-in ones, which get a "_" in front. A number
        // known to neither gives an empty string.
        context.name = [&](int number) -> std::string {
            auto own = options.variable_names.find(number);
            if (own != options.variable_names.end()) return Cp932ToUtf8Display(own->second);
            if (const BuiltinDef* b = builtins.FindNumber(number)) return "_" + Cp932ToUtf8Display(b->name);
            return std::string();
        };
        // Reads the digits after "vtt" and stops at the dot: vtt00012.vbn is script 12. Base 10
        // keeps the leading zeros from meaning octal.
        const uint32_t script = static_cast<uint32_t>(std::strtoul(name.c_str() + 3, nullptr, 10));
        for (const LabelPlace& l : options.labels)
            if (l.script == script) context.labels.push_back(l);
        // Stable, so labels on the same instruction keep their order from the label table.
        std::stable_sort(context.labels.begin(), context.labels.end(),
                         [](const LabelPlace& a, const LabelPlace& b) { return a.instruction < b.instruction; });
        return Script(bytes, options, context);
    }
    return "// " + file_name + ": not a compiled file name this tool knows\n";
}

// Stricter than the script test in Disassemble: after "vtt" there must be exactly five digits and
// then ".vbn".
bool IsCompiledFileName(const std::string& file_name) {
    std::string name;
    for (char c : file_name.substr(file_name.find_last_of("/\\") + 1)) name += static_cast<char>(std::tolower(c));
    static const char* const kFixed[] = {"vtcfg.vbn", "vte.vbn", "vtc.vbn", "vtt.vbn", "vtt_list.vbn", "vtv.vbn", "vtl.vbn"};
    for (const char* fixed : kFixed)
        if (name == fixed) return true;
    if (name.size() != 12 || name.rfind("vtt", 0) != 0 || name.compare(8, 4, ".vbn") != 0) return false;
    for (size_t i = 3; i < 8; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Reads the same layout as Labels, but skips the bucket starts and hashes and returns the places
// in file order. Disassemble takes them through its options and does the filtering by script and
// the sorting.
std::vector<LabelPlace> ReadLabelTable(const std::vector<uint8_t>& bytes) {
    Reader r(bytes);
    r.U32();
    r.U32();
    const uint32_t n = r.U32();
    for (int i = 0; i < 256; ++i) r.U32();
    std::vector<LabelPlace> labels;
    for (uint32_t i = 0; i < n && !r.Bad(); ++i) {
        LabelPlace l;
        l.name = r.Bytes(r.U8());
        r.U32();
        l.instruction = r.U32();
        l.script = r.U16();
        l.if_depth = r.U8();
        l.loop_depth = r.U8();
        // An entry cut off by the end of the file is dropped, since its missing fields would read
        // as 0 and put the label in the wrong place.
        if (!r.Bad()) labels.push_back(l);
    }
    return labels;
}

}  // namespace vtasm
