/*
 * Turns the text of the command list and of the built-in variables into tables, and looks entries
 * up in them. Both parsers go line by line: they cut the # comment, skip a line that is then
 * empty, read the rest as tokens and check it before storing it. Commands and their parameters sit
 * at the index that is their number, so a gap stays as an undefined entry, while built-ins are
 * kept in reading order and searched. The parsers use the same lookups to refuse duplicates, so
 * each check has to come before the new entry is added.
 */
#include "tools/vtasm/definition_tables.h"

#include <cstdlib>

#include "tools/vtasm/line_lexer.h"

namespace vtasm {

namespace {

std::string StripHashComment(const std::string& line) {
    bool in_text = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // A quote after a backslash does not open or close a text, so a # inside "a\"#b" is kept.
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) in_text = !in_text;
        if (line[i] == '#' && !in_text) return line.substr(0, i);
    }
    return line;
}

// Kind v gives the same code as n and differs only in the flag, which is why the flag is returned
// apart from the kind. The digits 0, 1 and 2 are accepted too, as the codes themselves.
uint8_t ParseKind(LineLexer& lx, bool* reads_variable) {
    Token t = lx.Next();
    *reads_variable = t.text == "v";
    if (t.text == "n" || t.text == "v" || t.text == "0") return kParamNumber;
    if (t.text == "t" || t.text == "1") return kParamText;
    if (t.text == "r" || t.text == "2") return kParamRaw;
    lx.Error("a parameter kind is n (number), v (variable), t (text) or r (raw)");
}

}  // namespace

// Gaps are skipped, so a placeholder's empty name cannot match. Parameter names are not checked
// for duplicates when parsed; the lowest id wins.
int CommandDef::FindParam(const std::string& param_name) const {
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].defined && params[i].name == param_name) return static_cast<int>(i);
    return -1;
}

int CommandTable::Find(const std::string& name) const {
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].defined && commands[i].name == name) return static_cast<int>(i);
    return -1;
}

// Works for any number, also one outside the table or in a gap: 300 gives "#300".
std::string CommandTable::NameOf(int number) const {
    if (number >= 0 && number < static_cast<int>(commands.size()) && commands[number].defined)
        return commands[number].name;
    return "#" + std::to_string(number);
}

const BuiltinDef* BuiltinTable::FindNumber(int number) const {
    for (const BuiltinDef& b : vars)
        if (b.number == number) return &b;
    return nullptr;
}

// Unnamed built-ins are passed over, so an empty name finds nothing. The pointer leads into vars
// and is void once an entry is added there.
const BuiltinDef* BuiltinTable::FindName(const std::string& name) const {
    for (const BuiltinDef& b : vars)
        if (!b.name.empty() && b.name == name) return &b;
    return nullptr;
}

// Line: <number> <name> <param>...; param: <id>[..<last>]:<name>:<kind>[:<range>].
// A range of ids numbers the names: 1..16:i:n gives i1 to i16.
CommandTable ParseCommandTable(const std::string& text, const std::string& file) {
    CommandTable table;
    std::vector<std::string> lines = SplitLines(text);
    for (size_t ln = 0; ln < lines.size(); ++ln) {
        SourcePos pos{file, static_cast<int>(ln + 1)};
        LineLexer lx(StripHashComment(lines[ln]), pos);
        if (lx.AtEnd()) continue;
        long long number = ExpectNumber(lx);
        if (number < 0 || number > 255) lx.Error("a command number runs from 0 to 255");
        CommandDef def;
        def.defined = true;
        def.name = lx.ExpectIdent();
        while (!lx.AtEnd()) {
            // A single id is a range of one: last starts equal to first and changes only if ".."
            // follows.
            long long first = ExpectNumber(lx), last = first;
            if (lx.Accept("..")) last = ExpectNumber(lx);
            // The record's parameter count is a byte.
            if (first < 0 || last < first || last > 254) lx.Error("bad parameter id");
            lx.Expect(":");
            std::string name = lx.ExpectIdent();
            lx.Expect(":");
            bool reads_variable = false;
            uint8_t kind = ParseKind(lx, &reads_variable);
            uint8_t range = 0;
            if (lx.Accept(":")) {
                long long r = ExpectNumber(lx);
                if (r < 0 || r > 255) lx.Error("a range code is a byte");
                range = static_cast<uint8_t>(r);
            }
            for (long long id = first; id <= last; ++id) {
                // The list grows only as far as the highest id seen. Ids 0 and 3 alone give four
                // entries, with 1 and 2 left undefined.
                if (def.params.size() <= static_cast<size_t>(id)) def.params.resize(id + 1);
                ParamDef& p = def.params[id];
                if (p.defined) lx.Error("parameter id " + std::to_string(id) + " defined twice");
                p.defined = true;
                // The suffix counts from 1 whatever the first id is: 3..5:i:n names ids 3, 4 and 5
                // as i1, i2 and i3.
                p.name = first == last ? name : name + std::to_string(id - first + 1);
                p.kind = kind;
                p.range = range;
                p.reads_variable = reads_variable;
            }
        }
        if (table.commands.size() <= static_cast<size_t>(number)) table.commands.resize(number + 1);
        if (table.commands[number].defined) lx.Error("command " + std::to_string(number) + " defined twice");
        // The name is looked up before the command is stored, or it would find itself.
        if (table.Find(def.name) >= 0) lx.Error("command name " + def.name + " used twice");
        table.commands[number] = def;
    }
    return table;
}

// Line: <number> int|float|str [size]... [name]; "keymap identity" or
// "keymap <index>=<slot> ..." fills the key index map.
BuiltinTable ParseBuiltinTable(const std::string& text, const std::string& file) {
    BuiltinTable table;
    std::vector<std::string> lines = SplitLines(text);
    for (size_t ln = 0; ln < lines.size(); ++ln) {
        SourcePos pos{file, static_cast<int>(ln + 1)};
        LineLexer lx(StripHashComment(lines[ln]), pos);
        if (lx.AtEnd()) continue;
        if (lx.IsIdent("keymap")) {
            lx.Next();
            while (!lx.AtEnd()) {
                if (lx.IsIdent("identity")) {
                    lx.Next();
                    // Entries on a line apply from left to right, so "identity" sets all 256 slots
                    // and a later entry can replace some of them. Without it, indexes that are not
                    // mentioned stay at slot 0.
                    for (int i = 0; i < 256; ++i) table.keymap[i] = static_cast<uint8_t>(i);
                    continue;
                }
                long long first = ExpectNumber(lx), last = first;
                if (lx.Accept("..")) last = ExpectNumber(lx);
                lx.Expect("=");
                long long v = ExpectNumber(lx);
                if (first < 0 || last > 255 || last < first || v < 0 || v > 255)
                    lx.Error("keymap entries are <index 0..255>=<slot 0..255>");
                // A range maps to consecutive slots: 65..67=10 sets 65 to 10, 66 to 11 and 67 to
                // 12.
                for (long long i = first; i <= last; ++i) table.keymap[i] = static_cast<uint8_t>(v + (i - first));
            }
            continue;
        }
        long long first = ExpectNumber(lx), last = first;
        if (lx.Accept("..")) last = ExpectNumber(lx);
        if (first < 0 || last > 999 || last < first) lx.Error("built-in numbers run from 0 to 999");
        std::string type = lx.ExpectIdent();
        BuiltinDef def;
        if (type == "int") def.type = kTypeInt;
        else if (type == "float") def.type = kTypeFloat;
        else if (type == "str") def.type = kTypeText;
        else lx.Error("a built-in type is int, float or str");
        while (lx.Accept("[")) {
            long long size = ExpectNumber(lx);
            if (size < 1 || size > 4000000) lx.Error("bad dimension size");
            def.dims.push_back(static_cast<uint32_t>(size));
            lx.Expect("]");
        }
        if (def.dims.size() > 8) lx.Error("at most 8 dimensions");
        if (!lx.AtEnd()) def.name = lx.ExpectIdent();
        if (!lx.AtEnd()) lx.Error("unexpected text after the built-in's name");
        for (long long n = first; n <= last; ++n) {
            // Checked for each number of the range, so a range may not overlap an earlier line
            // either.
            if (table.FindNumber(static_cast<int>(n))) lx.Error("built-in " + std::to_string(n) + " defined twice");
            BuiltinDef d = def;
            d.number = static_cast<int>(n);
            // Here the suffix counts from 0, unlike that of command parameters: 10..12 with the
            // name k gives k0, k1 and k2.
            if (first != last && !d.name.empty()) d.name += std::to_string(n - first);
            if (!d.name.empty() && table.FindName(d.name)) lx.Error("built-in name " + d.name + " used twice");
            table.vars.push_back(d);
        }
    }
    return table;
}

}  // namespace vtasm
