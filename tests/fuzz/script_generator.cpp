/*
 * Turns fuzz input into compiled script images that mostly follow the format, with some damaged on
 * purpose. GenerateScript drives one Writer: Start places a first counted no-op, Definitions
 * builds the variable table, Statements appends instructions until its count, the instruction
 * limit or the input runs out, and Finish lays the parts out as bytes. Choices are drawn from the
 * shared Input, so the order of the draws decides what a given input becomes. Instructions keep
 * their own argument records, while expression bytes go to one pool that the records address by
 * offset. Block targets are instruction indices, filled in once the instruction they name has been
 * emitted.
 */
#include "tests/fuzz/script_generator.h"

#include <cstring>
#include <utility>

#include "script/script_code.h"

namespace fuzz {

namespace {

// Checked before a statement starts, not inside one, so block ends and a subroutine's tail can
// still take the script past 96. Stopping inside a block would leave its end target unpatched.
constexpr size_t kMaxInstructions = 96;
// If and Loop open blocks at depths 0 to 3. At depth 4 Statement writes an Assignment in their
// place, which ends the recursion.
constexpr int kMaxDepth = 4;
// Expressions do not ask Full, so this limit is what ends their recursion. Binary operators alone
// give a Number(0) at most 2^4 = 16 literals; accesses with three subscripts can give 3^4 = 81.
constexpr int kMaxExpressionDepth = 4;

// One list for the whole process. As a static inside the function it is constructed on first use,
// whatever the order in which other statics start.
std::vector<EngineCommandShape>& EngineShapes() {
    static std::vector<EngineCommandShape> shapes;
    return shapes;
}

// One instruction before layout. Its records stay with it until Finish, because the image holds
// all command words first and all records after them, in the same instruction order.
struct Instruction {
    uint8_t command;
    uint16_t extra;
    std::vector<ArgumentRecord> args;
    // When set, Finish writes claimedCount in the count byte in place of args.size(), while the
    // records themselves still go out in full.
    bool countLies = false;
    uint8_t claimedCount = 0;
};

// Builds one script by appending. Start must run before Finish: a label without a definition picks
// its place from nops_, which then has to hold at least one entry.
class Writer {
public:
    explicit Writer(Input& in) : in_(in) {}

    // Layout: a 32-byte header, n command words of 4 bytes, the argument records, the expression
    // pool and n line numbers of 4 bytes. With n = 3 the commands take bytes 32 to 43 and the
    // records start at byte 44.
    GeneratedScript Finish() {
        GeneratedScript out;
        for (int k = 0; k < kGeneratedLabels; ++k) {
            GeneratedLabel label = labels_[k];
            // A label the script does not define stands at a counted no-op
            // somewhere: any way back must spend the harness's budget.
            if (!defined_[k]) label = {"", nops_[in_.Below(static_cast<uint32_t>(nops_.size()))], 0, 0, 0};
            label.name = "L" + std::to_string(k);
            const uint8_t where = in_.Byte();
            // Of the 256 byte values 232 give script 0, 18 give 1 and 6 give 2, for defined and
            // undefined labels alike.
            label.script = where < 232 ? 0 : where < 250 ? 1 : 2;
            out.labels.push_back(label);
        }
        std::string args;
        // Records are copied byte for byte, so the struct's layout in memory is the file format: a
        // changed or added field changes the image.
        for (const Instruction& i : code_)
            for (const ArgumentRecord& r : i.args) args.append(reinterpret_cast<const char*>(&r), sizeof r);
        const uint32_t n = static_cast<uint32_t>(code_.size());
        std::string file(32, '\0');
        // The instruction count, then the byte sizes of commands, records, expressions and line
        // numbers, in the order the sections follow. The first 8 and last 4 header bytes stay 0.
        PutU32(&file, 8, n);
        PutU32(&file, 12, n * 4);
        PutU32(&file, 16, static_cast<uint32_t>(args.size()));
        PutU32(&file, 20, static_cast<uint32_t>(expressions_.size()));
        PutU32(&file, 24, n * 4);
        for (const Instruction& i : code_) {
            file.push_back(static_cast<char>(i.command));
            // No start index is stored: an instruction's records begin after the sum of the counts
            // before it. Counts of 3, 0 and 2 put the third instruction's records at index 3.
            file.push_back(static_cast<char>(i.countLies ? i.claimedCount : i.args.size()));
            file.push_back(static_cast<char>(i.extra));
            file.push_back(static_cast<char>(i.extra >> 8));
        }
        file += args;
        file += expressions_;
        for (uint32_t line = 1; line <= n; ++line) {
            file.append(4, '\0');
            PutU32(&file, file.size() - 4, line);
        }
        out.image.assign(file.begin(), file.end());
        // One false count withdraws the promise for the whole script, even if the claimed number
        // happens to equal the real one.
        out.loopsCounted = !anyCountLies_;
        return out;
    }

    // A counted no-op: where every way back lands.
    void Nop() {
        // Taken before Emit, so it is the index of the no-op itself. Only calls through here are
        // recorded: the plain Emit(0) in Statement adds no landing place.
        nops_.push_back(Position());
        Emit(0);
    }

    // Puts a no-op at index 0, which gives Finish a landing place even when no statement follows.
    void Start() { Nop(); }

    // The variable definitions the compiler writes: global ones made at boot
    // (scopes 1 and 3), a script's own ones (scope 2) when it loads, and
    // classes the reset commands make again. Now and then an entry that
    // does not read.
    std::string Definitions() {
        // Eight zero bytes, a 2-byte entry count, then the entries back to back. An entry carries
        // no length of its own, so the next one is found only by decoding this one's dimensions
        // and initial value.
        std::string d(8, '\0');
        const uint32_t count = in_.Below(6);
        // The count sometimes claims one entry more than is written, so a reader that believes it
        // runs into the end of the data.
        d += Le(count + (in_.Chance(8) ? 1 : 0), 2);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t scope = static_cast<uint8_t>(in_.Chance(240) ? 1 + in_.Below(3) : in_.Byte());
            d.push_back(static_cast<char>(scope));
            d.push_back(static_cast<char>(in_.Below(6)));
            d += Le(in_.Chance(240) ? in_.Below(2) : in_.U16(), 2);
            d += Le(in_.Chance(248) ? kIntScalar + in_.Below(7) : 1000 + in_.Below(32), 2);
            const uint8_t type = static_cast<uint8_t>(in_.Chance(248) ? 1 + in_.Below(3) : in_.Byte());
            // The remainder keeps an odd dimension count at 11 or below, which bounds the sizes
            // written for it to 44 bytes.
            const uint8_t dims = static_cast<uint8_t>(in_.Chance(248) ? in_.Below(4) : in_.Byte() % 12);
            d.push_back(static_cast<char>(type));
            d.push_back(static_cast<char>(dims));
            // Small sizes, or ones the table refuses (none, too many): a
            // legal array of millions of elements is only slow.
            static const uint32_t kOddSizes[] = {0, 4000001, 9};
            for (uint8_t k = 0; k < dims; ++k) d += Le(in_.Chance(240) ? 1 + in_.Below(4) : kOddSizes[in_.Below(3)], 4);
            // The type decides the form of the initial value: type 3 ends with a 2-byte length and
            // that many bytes, the others, odd types included, with 8 fixed bytes.
            if (type == 3) {
                const std::string init = Text(2);
                d += Le(init.size(), 2) + init;
            } else {
                d += Le(in_.U64(), 8);
            }
        }
        // Cuts the table anywhere from nothing to its full size, so the end can fall inside the
        // leading bytes, an entry or a text.
        if (in_.Chance(8)) d.resize(in_.Below(static_cast<uint32_t>(d.size()) + 1));
        return d;
    }

    // Draws the count once, 1 to 24 at the top and 1 to 6 in a block, then stops early when Full.
    // A block's body can therefore come out empty.
    void Statements(int depth) {
        const uint32_t count = 1 + in_.Below(depth == 0 ? 24 : 6);
        for (uint32_t s = 0; s < count && !Full(); ++s) Statement(depth);
    }

private:
    bool Full() const { return code_.size() >= kMaxInstructions || in_.Empty(); }
    uint32_t Position() const { return static_cast<uint32_t>(code_.size()); }

    // Callers keep the returned index across further Emit calls. A reference into code_ could
    // dangle after the next one, when the vector grows.
    size_t Emit(uint8_t command, uint16_t extra = 0) {
        code_.push_back({command, extra, {}});
        return code_.size() - 1;
    }
    // The offset is read before the bytes are appended, so it marks where this expression begins:
    // with 40 bytes in the pool, a 4-byte expression gets Offset 40 and Length 4. The pool only
    // grows, so earlier offsets hold.
    void Arg(size_t at, uint8_t id, uint8_t type, uint8_t op, const std::string& expression) {
        ArgumentRecord r{};
        r.ParamId = id;
        r.ValueType = type;
        r.Operator = op;
        r.Offset = static_cast<uint32_t>(expressions_.size());
        r.Length = static_cast<uint32_t>(expression.size());
        expressions_ += expression;
        code_[at].args.push_back(r);
    }
    // A record whose length field is an instruction index, patched later.
    size_t TargetArg(size_t at, uint8_t id) {
        // The target stays 0 until Patch sets it, and an IF without further branches keeps that 0
        // in its first target. The value returned is the record's index within the instruction,
        // not its id.
        ArgumentRecord r{};
        r.ParamId = id;
        code_[at].args.push_back(r);
        return code_[at].args.size() - 1;
    }
    void Patch(size_t at, size_t arg, uint32_t target) { code_[at].args[arg].Length = target; }

    // An operator byte, the payload's length in two bytes with the low one first, then the
    // payload: SmallInt(3) becomes 'B', 1, 0, 3. Payloads must stay below 65536 bytes, since
    // higher bits of the size are dropped.
    static std::string Token(char op, const std::string& payload) {
        std::string t(1, op);
        t.push_back(static_cast<char>(payload.size()));
        t.push_back(static_cast<char>(payload.size() >> 8));
        t += payload;
        return t;
    }
    // An operand followed by an operator without payload.
    static std::string Then(std::string e, char op) {
        e += Token(op, "");
        return e;
    }
    // Shifting puts the low byte first whatever the host's byte order, and drops what does not
    // fit: Le(300, 2) gives 44, 1.
    static std::string Le(uint64_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    }
    // Keeps one byte, so callers pass -128 to 127; -1 becomes 0xFF.
    std::string SmallInt(int64_t v) { return Token('B', Le(static_cast<uint64_t>(v), 1)); }

    std::string Literal() {
        switch (in_.Below(6)) {
        case 0: return Token('B', Le(in_.Byte(), 1));
        case 1: return Token('W', Le(in_.U16(), 2));
        case 2: return Token('I', Le(in_.U32(), 4));
        case 3: return Token('L', Le(in_.U64(), 8));
        case 4: {
            static const double kValues[] = {0.0, 0.5, -1.25, 3.0, 1e300, -0.0, 2.5e-3, 65536.0};
            double d = kValues[in_.Below(8)];
            uint64_t bits;
            // The double goes out as its bit pattern. memcpy reads it without breaking the
            // aliasing rules, and -0.0 keeps its sign.
            std::memcpy(&bits, &d, 8);
            return Token('F', Le(bits, 8));
        }
        default: return SmallInt(static_cast<int8_t>(in_.Byte() % 6) - 1);
        }
    }

    uint16_t AnyVariable() {
        // Repeats are weights: kIntScalar fills 3 of the 16 places and kIntArray 2. The length has
        // to match the 16 in the draw below.
        static const uint16_t kVariables[] = {kIntArray,  kFloatArray, kTextArray, kIntScalar, kFloatScalar,
                                              kTextScalar, kIntScalar,  kIntArray,  kUndeclared, 8,
                                              50,         51,          52,         70,         1,
                                              kIntScalar};
        // Now and then any built-in: each reads the engine's state its own way.
        if (in_.Chance(16)) return static_cast<uint16_t>(in_.Below(1000));
        return kVariables[in_.Below(16)];
    }
    static uint8_t DimensionsOf(uint16_t v) {
        // 0 covers every other id, also one that Definitions or Declaration gave dimensions, so
        // such an array is often accessed without subscripts.
        return v == kIntArray ? 1 : v == kFloatArray ? 2 : v == kTextArray ? 3 : 0;
    }
    char Sigil() {
        const uint8_t c = in_.Byte();
        return c < 240 ? '$' : c < 248 ? '`' : '#';
    }

    // A variable access: 'H' for element 0 or 'V' with subscripts and ')'.
    std::string Access(uint16_t v, int depth) {
        const std::string payload = std::string(1, Sigil()) + Le(v, 2);
        // The reference built-ins take a reference as their subscript: the
        // variable they reach, mostly of the type each one names.
        if (v >= 50 && v <= 52 && in_.Chance(200)) {
            static const uint16_t kFitting[3][2] = {
                {kIntScalar, kIntArray}, {kFloatScalar, kFloatArray}, {kTextScalar, kTextArray}};
            const uint16_t target = in_.Chance(220) ? kFitting[v - 50][in_.Below(2)] : AnyVariable();
            // A reference is an element read with a sigil other than '$'.
            std::string e = Token('V', payload);
            // The inner access opens inside the outer one, so two ')' follow: the first closes the
            // target, the second the built-in. An int array target gives V, V, subscript, ), ).
            e += Token('V', std::string(1, in_.Chance(128) ? '`' : '#') + Le(target, 2));
            // Arrays of two or three dimensions are referenced without subscripts.
            if (DimensionsOf(target) == 1) e += SmallInt(in_.Below(4));
            e += Token(')', "");
            e += Token(')', "");
            return e;
        }
        const uint8_t dims = DimensionsOf(v);
        // What falls through with no dimensions becomes 'V' and ')' with nothing between them, or
        // with subscripts the variable does not have.
        if (dims == 0 && in_.Chance(200)) return Token('H', payload);
        std::string e = Token('V', payload);
        // Usually the fitting number, otherwise 0 to 3 whatever the variable has. A subscript that
        // is a Number goes one level deeper, which lets Access and Number call each other and
        // still end.
        const uint32_t subscripts = in_.Chance(220) ? dims : in_.Below(4);
        for (uint32_t k = 0; k < subscripts; ++k)
            e += in_.Chance(200) ? SmallInt(in_.Below(3)) : Number(depth + 1);
        return e + Token(')', "");
    }

    // Writes postfix order, operands before their operator: a sum of 1 and 2 is the tokens for 1,
    // 2 and '+'.
    std::string Number(int depth) {
        if (depth >= kMaxExpressionDepth) return Literal();
        switch (in_.Below(10)) {
        case 0:
        case 1: return Literal();
        case 2:
        case 3: return Access(AnyVariable(), depth);
        case 4:
        case 5:
        case 6: {
            static const char kOps[] = "+-*/%<>=!SZ&|AO^";
            // Separate statements make the left operand draw from the input before the right one;
            // calls inside a single + expression have no fixed order.
            std::string e = Number(depth + 1);
            e += Number(depth + 1);
            e += Token(kOps[in_.Below(16)], "");
            return e;
        }
        case 7: return Then(Number(depth + 1), 'R');
        case 8: return Then(Text(depth + 1), 'i');
        default: return Token('v', std::string(1, Sigil()) + Le(AnyVariable(), 2));
        }
    }

    // Texts and numbers nest in each other: 's' follows a Number where a text is wanted, 'i' a
    // Text where a number is wanted. Both sides pass depth + 1, so a mixed chain meets the same
    // limit.
    std::string Text(int depth) {
        if (depth >= kMaxExpressionDepth) return TextLiteral();
        switch (in_.Below(5)) {
        case 0:
        case 1: return TextLiteral();
        case 2: return Then(Number(depth + 1), 's');
        case 3: {
            std::string e = Text(depth + 1);
            e += Text(depth + 1);
            return Then(std::move(e), '+');
        }
        default: return Access(in_.Chance(128) ? kTextArray : kTextScalar, depth);
        }
    }

    std::string TextLiteral() {
        // Some are sums the math command's text mode reads.
        static const char* const kTexts[] = {"",        "abc",      "12",           "-3.5",        "0x1F",        "L3",
                                             "\\n\\\\", "\x82\xa0", "1+2*(3-4)", " -7 / 2 % 3", "((5)", "9*+"};
        // The double quotes are part of the payload, so abc takes 5 bytes. LabelName uses single
        // quotes.
        return Token('M', std::string("\"") + kTexts[in_.Below(12)] + "\"");
    }

    // Draws one number more than there are labels. The extra name, L followed by kGeneratedLabels,
    // is one Finish never lists.
    std::string LabelName() { return Token('M', "'L" + std::to_string(in_.Below(kGeneratedLabels + 1)) + "'"); }

    uint8_t NumberType() { return in_.Chance(200) ? 1 : 2; }

    // The value of a target of variable v: a number for number variables.
    std::string ValueFor(uint16_t v, uint8_t* type) {
        // Picks type and expression together, so that an assignment's two records agree: 3 or 4
        // with a text, 1 or 2 with a number.
        if (v == kTextArray || v == kTextScalar) {
            *type = in_.Chance(200) ? 3 : 4;
            return Text(0);
        }
        *type = v == kFloatArray || v == kFloatScalar ? 2 : NumberType();
        return Number(0);
    }

    // A plain integer's value with one operator and a constant: what the
    // runner reads straight from the variable's record.
    std::string VariableOpConstant() {
        static const char kOps[] = "+-*<>=!";
        const uint16_t v = in_.Chance(200) ? kIntScalar : AnyVariable();
        return Token('H', "$" + Le(v, 2)) + SmallInt(in_.Below(5)) + Token(kOps[in_.Below(7)], "");
    }

    void Assignment() {
        const size_t at = Emit(53);
        const uint16_t v = AnyVariable();
        uint8_t type = 1;
        // The value comes first because it settles the type that the target's record carries too.
        // The records still go out target first.
        const std::string value = ValueFor(v, &type);
        Arg(at, 0, type, static_cast<uint8_t>(in_.Below(9)), in_.Chance(230) ? Access(v, 0) : Number(0));
        Arg(at, 1, type, 0, value);
    }

    void Declaration() {
        static const uint8_t kCommands[3] = {50, 25, 92};
        const uint32_t kind = in_.Below(3);
        const size_t at = Emit(kCommands[kind]);
        // The id is not matched to the command, so a float or text declaration can hit kIntScalar
        // itself.
        const uint16_t v = static_cast<uint16_t>(kIntScalar + in_.Below(6));
        // Sizes are written as the subscripts of an access; without dimensions 'V' is followed
        // directly by ')'.
        std::string target = Token('V', "$" + Le(v, 2));
        const uint32_t dims = in_.Below(4);
        // Sizes stay small or are refused outright: a legal declaration of
        // millions of texts is a malloc per element, seconds under the
        // sanitizers, and shows nothing the small ones do not.
        static const int64_t kOddSizes[] = {0, -1, 4000001, 300, 2147483647};
        for (uint32_t k = 0; k < dims; ++k)
            target += in_.Chance(240) ? SmallInt(1 + in_.Below(4))
                                      : Token('L', Le(static_cast<uint64_t>(kOddSizes[in_.Below(5)]), 8));
        target += Token(')', "");
        Arg(at, 0, 1, 0, target);
        // Kinds 0, 1 and 2 go with value types 1, 2 and 3. Without this record the declaration has
        // no initial value.
        if (in_.Chance(220)) Arg(at, 1, kind == 2 ? 3 : static_cast<uint8_t>(1 + kind), 0, kind == 2 ? Text(0) : Number(0));
    }

    // Links the branches through records patched later: each 11 goes into the branch before it,
    // the closing 48 into the head. With the head at 10 and a body of two instructions, 45 lands
    // at 13 and 11 at 14, so the head's first target becomes 14.
    void If(int depth) {
        const size_t head = Emit(44);
        Arg(head, 0, NumberType(), 0, in_.Chance(64) ? VariableOpConstant() : Number(0));
        const size_t elseArg = TargetArg(head, 1);
        const size_t endArg = TargetArg(head, 2);
        ++ifDepth_;
        Statements(depth + 1);
        size_t previous = head;
        size_t previousArg = elseArg;
        const uint32_t branches = in_.Below(3);
        for (uint32_t b = 0; b < branches && !Full(); ++b) {
            Emit(45);
            const size_t branch = Emit(11);
            Patch(previous, previousArg, static_cast<uint32_t>(branch));
            // Only the last branch can become the else. It gets no records at all, so nothing
            // links onward from it.
            if (b + 1 == branches && in_.Chance(128)) {  // else: no condition
                previous = head;
                previousArg = elseArg;
                Statements(depth + 1);
                break;
            }
            Arg(branch, 0, NumberType(), 0, Number(0));
            previousArg = TargetArg(branch, 1);
            previous = branch;
            Statements(depth + 1);
        }
        // Emitted without asking Full, since the head's end target would otherwise stay 0.
        const uint32_t end = static_cast<uint32_t>(Emit(48));
        Patch(head, endArg, end);
        --ifDepth_;
    }

    void Loop(int depth) {
        const size_t head = Emit(55);
        const uint8_t c = in_.Byte();
        // Bytes below 200 give a count of 0 to 4, 200 to 229 give -1, the rest any number
        // expression: 13 gives 3, 203 gives -1.
        Arg(head, 0, 1, 0, c < 200 ? SmallInt(c % 5) : c < 230 ? SmallInt(-1) : Number(0));
        const size_t endArg = TargetArg(head, 1);
        ++loopDepth_;
        // First in the body, so each pass spends budget even when no other statement follows.
        Nop();
        Statements(depth + 1);
        Patch(head, endArg, static_cast<uint32_t>(Emit(58)));
        --loopDepth_;
    }

    void Count(uint8_t command, int open) {
        const size_t at = Emit(command);
        // Counts of 1 to open stay within the blocks around this point; 0 to 3 can ask for none or
        // too many. The open > 0 test keeps Below from being called with 0.
        if (in_.Chance(200)) Arg(at, 0, 1, 0, SmallInt(in_.Chance(200) && open > 0 ? 1 + in_.Below(open) : in_.Below(4)));
    }

    // Values of a call or return: ints, floats, texts from their first ids.
    void Values(size_t at, uint8_t intId, uint8_t floatId, uint8_t textId) {
        // At most 3 of a kind, so the id groups, which both callers place 16 apart, do not
        // overlap.
        const uint32_t ints = in_.Below(4), floats = in_.Below(3), texts = in_.Below(3);
        for (uint32_t k = 0; k < ints; ++k) Arg(at, static_cast<uint8_t>(intId + k), 1, 0, Number(0));
        for (uint32_t k = 0; k < floats; ++k) Arg(at, static_cast<uint8_t>(floatId + k), 2, 0, Number(0));
        for (uint32_t k = 0; k < texts; ++k) Arg(at, static_cast<uint8_t>(textId + k), 3, 0, Text(0));
        // Mostly the counts given; sometimes more (the rest absent), or any.
        auto claimed = [&](uint32_t given, uint32_t limit) {
            const uint8_t c = in_.Byte();
            return c < 200 ? given : c < 240 ? given + in_.Below(3) : in_.Below(limit);
        };
        const uint32_t f = claimed(floats, 17);
        // The float count is split: its quotient by 4 sits in bits 0 to 2, its remainder in bits
        // 14 and 15. Ints start at bit 3, texts at bit 9. Counts of 5 floats, 3 ints and 2 texts
        // give 1 + 24 + 1024 + 16384 = 17433.
        code_[at].extra = static_cast<uint16_t>((f / 4) | claimed(ints, 32) << 3 | claimed(texts, 32) << 9 | (f % 4) << 14);
    }

    void Call() {
        const size_t at = Emit(43);
        Arg(at, 0, 3, 0, LabelName());
        // Ids start at 1 because 0 holds the label's name; Return has no name and starts at 0.
        Values(at, 1, 17, 33);
    }

    void Return() {
        const size_t at = Emit(79);
        Values(at, 0, 16, 32);
    }

    uint32_t DefineLabel() {
        const uint32_t k = in_.Below(kGeneratedLabels);
        // Taken before the Nop, so the label stands on it. Drawing the same number again moves the
        // label, and earlier jumps by that name then go to the later place. The depths are those
        // of the blocks open here.
        labels_[k] = {"", Position(), 0, static_cast<uint8_t>(ifDepth_), static_cast<uint8_t>(loopDepth_)};
        defined_[k] = true;
        Nop();
        return k;
    }

    // A subroutine that calls itself from inside blocks it leaves open, so
    // that the call stack, the IF frames or the loop frames reach their
    // limits: each level opens up to three blocks.
    void Recursion() {
        const uint32_t k = DefineLabel();
        const uint32_t opens = in_.Below(4);
        struct Open {
            size_t head, endArg;
            bool loop;
        } open[3];
        for (uint32_t b = 0; b < opens; ++b) {
            const bool loop = in_.Chance(100);
            const size_t head = Emit(loop ? 55 : 44);
            Arg(head, 0, 1, 0, SmallInt(loop ? (in_.Chance(128) ? -1 : 2) : 1));
            // Stays 0, as in an If without branches, but has to exist so that the end target keeps
            // its place as the third record.
            if (!loop) TargetArg(head, 1);
            open[b] = {head, TargetArg(head, loop ? 1 : 2), loop};
            if (loop) {
                ++loopDepth_;
                Nop();
            } else {
                ++ifDepth_;
            }
        }
        if (in_.Chance(100)) {
            // Deep enough, jump back to the label: its depths are counted
            // from the calls' depths, past the frames' limits at last.
            const size_t count = Emit(53);
            Arg(count, 0, 1, 0, Token('V', "$" + Le(kIntScalar, 2)) + Token(')', ""));
            Arg(count, 1, 1, 0, Token('H', "$" + Le(kIntScalar, 2)) + SmallInt(1) + Token('+', ""));
            const size_t test = Emit(44);
            // Nothing here resets kIntScalar, so it grows by 1 per pass and the jump waits until
            // it exceeds a limit of 10 to 69.
            Arg(test, 0, 1, 0, Token('H', "$" + Le(kIntScalar, 2)) + SmallInt(10 + in_.Below(60)) + Token('>', ""));
            TargetArg(test, 1);
            const size_t testEnd = TargetArg(test, 2);
            const size_t jump = Emit(42);
            Arg(jump, 0, 3, 0, Token('M', "'L" + std::to_string(in_.Chance(128) ? k : in_.Below(kGeneratedLabels)) + "'"));
            Patch(test, testEnd, static_cast<uint32_t>(Emit(48)));
        }
        const size_t at = Emit(43);
        Arg(at, 0, 3, 0, Token('M', "'L" + std::to_string(k) + "'"));
        Values(at, 1, 17, 33);
        // Closes the innermost block first, so each end matches its own head: three blocks close
        // as 2, 1, 0. Testing before the decrement makes zero blocks do nothing with an unsigned
        // counter.
        for (uint32_t b = opens; b-- > 0;) {
            Patch(open[b].head, open[b].endArg, static_cast<uint32_t>(Emit(open[b].loop ? 58 : 48)));
            --(open[b].loop ? loopDepth_ : ifDepth_);
        }
        Return();
    }

    // The decode-only command: a text, a raw record and numbers checked by
    // range codes 0..29 (parameter k + 2), with values near the bounds.
    void Decoded() {
        const size_t at = Emit(7);
        if (in_.Chance(128)) Arg(at, 0, 3, 0, Text(1));
        if (in_.Chance(64)) Arg(at, 1, 1, 0, Number(1));
        const uint32_t n = 1 + in_.Below(3);
        for (uint32_t k = 0; k < n; ++k) {
            static const int64_t kValues[] = {-1, 0, 1, 2, 3, 4, 255, 256, 16777215, 16777216, 65535, 100000};
            // Drawn afresh each time, so one command can carry the same id twice.
            const uint8_t id = static_cast<uint8_t>(2 + in_.Below(30));
            const std::string value = in_.Chance(200) ? Token('L', Le(static_cast<uint64_t>(kValues[in_.Below(12)]), 8)) : Number(1);
            Arg(at, id, in_.Chance(230) ? 1 : 2, static_cast<uint8_t>(in_.Below(5)), value);
        }
    }

    // An engine command with a few of its parameters: numbers mostly at
    // the ends of the ranges the engine's arithmetic meets (64 and 32 bits,
    // a picture's largest side, hundredths of those), names of the layers,
    // files, sounds and windows the scene holds.
    void EngineCommand() {
        const std::vector<EngineCommandShape>& shapes = EngineShapes();
        // With no list set, a counted no-op takes the command's place and the statement still adds
        // an instruction.
        if (shapes.empty()) return Nop();
        const EngineCommandShape& shape = shapes[in_.Below(static_cast<uint32_t>(shapes.size()))];
        const size_t at = Emit(shape.command);
        const uint32_t n = 1 + in_.Below(6);
        for (uint32_t k = 0; k < n && !shape.params.empty(); ++k) {
            const auto [id, kind] = shape.params[in_.Below(static_cast<uint32_t>(shape.params.size()))];
            if (kind == 't') {
                static const char* const kNames[] = {"bg",      "ui/",     "ui/bg",   "pic.bmp", "tone.wav", "",
                                                     "W0/bg",   "missing", "s",       "S0/s",    "a/b/",     "..\\x"};
                Arg(at, id, 3, 0, in_.Chance(220) ? Token('M', std::string("\"") + kNames[in_.Below(12)] + "\"") : Text(1));
                continue;
            }
            // INT64_MAX / 100 is the largest value that survives multiplication by 100, and
            // INT64_MIN / 100 - 1 the first on the negative side that does not. 819200 and 819300
            // are 100 times 8192 and 8193.
            static const int64_t kValues[] = {INT64_MAX, INT64_MIN, INT64_MAX / 100, INT64_MIN / 100 - 1,
                                              INT32_MAX, INT32_MIN, int64_t{1} << 32,  -(int64_t{1} << 31) - 1,
                                              8192,      8193,      819200,            819300,
                                              -1,        0,         1,                 2,
                                              3,         256,       257,               int64_t{1} << 40};
            const std::string value = in_.Chance(200) ? Token('L', Le(static_cast<uint64_t>(kValues[in_.Below(20)]), 8))
                                                      : Number(1);
            Arg(at, id, in_.Chance(240) ? 1 : 2, static_cast<uint8_t>(in_.Chance(160) ? 0 : in_.Below(5)), value);
        }
    }

    // Records of any kind, any id, any offset: the decoder's checks.
    void Damaged() {
        static const uint8_t kCommands[] = {0, 7, 11, 13, 25, 42, 43, 44, 45, 46, 47, 48,
                                            50, 52, 53, 55, 56, 57, 58, 79, 92, 104, 200};
        // sizeof equals the number of commands only because each entry is one byte.
        const size_t at = Emit(kCommands[in_.Below(sizeof kCommands)], in_.U16());
        const uint32_t n = in_.Below(5);
        for (uint32_t k = 0; k < n; ++k) {
            ArgumentRecord r{};
            r.ParamId = static_cast<uint8_t>(in_.Chance(200) ? in_.Below(6) : in_.Byte());
            r.ValueType = static_cast<uint8_t>(in_.Chance(200) ? 1 + in_.Below(4) : in_.Byte());
            r.Operator = static_cast<uint8_t>(in_.Below(12));
            // Raw bytes need not form tokens, and there may be none, which gives an empty
            // expression.
            const std::string e = in_.Chance(128) ? Number(2) : in_.Bytes(in_.Below(12));
            r.Offset = static_cast<uint32_t>(expressions_.size());
            r.Length = static_cast<uint32_t>(e.size());
            // These changes touch the record only. The expression is still appended whole, so the
            // offsets of later records stay right.
            if (in_.Chance(24)) r.Offset += in_.U16();
            if (in_.Chance(24)) r.Length = in_.U32();
            // An IF's targets lie ahead (or past the end): a way back
            // would skip the counted no-ops.
            if (code_[at].command == 44 && (k == 1 || k == 2) && r.Length <= at)
                r.Length = static_cast<uint32_t>(at + 1 + in_.Below(8));
            expressions_ += e;
            code_[at].args.push_back(r);
        }
        if (in_.Chance(16)) {
            // Every later instruction then reads records not its own, an
            // IF's targets too: the script may loop anywhere.
            anyCountLies_ = true;
            code_[at].countLies = true;
            code_[at].claimedCount = in_.Byte();
        }
        // A damaged loop's body starts here.
        Nop();
    }

    void Statement(int depth) {
        // One byte picks the statement, and the width of its range is its weight: 50 of 256 values
        // give an assignment outright, 248 to 255 damage.
        const uint8_t c = in_.Byte();
        if (c < 50) return Assignment();
        if (c < 70) return Declaration();
        if (c < 95) return depth < kMaxDepth ? If(depth) : Assignment();
        if (c < 115) return depth < kMaxDepth ? Loop(depth) : Assignment();
        if (c < 125) return Count(in_.Chance(128) ? 56 : 57, loopDepth_);
        if (c < 132) return Count(in_.Chance(128) ? 46 : 47, ifDepth_);
        if (c < 148) {
            const size_t at = Emit(104);
            // One parameter or the other, never both: id 0 with 0 to 2, or id 1 with 1 to 40.
            if (in_.Chance(160)) Arg(at, 0, 1, 0, SmallInt(in_.Below(3)));
            else Arg(at, 1, 1, 0, SmallInt(1 + in_.Below(40)));
            return;
        }
        if (c < 160) {
            const size_t at = Emit(42);
            Arg(at, 0, 3, 0, in_.Chance(230) ? LabelName() : Text(1));
            return;
        }
        if (c < 175) return Call();
        if (c < 185) return Return();
        if (c < 195) {
            const size_t at = Emit(52);
            Arg(at, 0, 3, 0, in_.Chance(200) ? LabelName() : Text(1));
            Arg(at, 1, 1, 0, Access(in_.Chance(128) ? kIntScalar : kIntArray, 1));
            Arg(at, 2, 1, 0, SmallInt(1));
            return;
        }
        if (c < 210) {
            DefineLabel();
            return;
        }
        if (c < 215) return Recursion();
        if (c < 220) {
            const size_t at = Emit(13);
            if (in_.Chance(64)) Arg(at, 0, 1, 0, SmallInt(0));
            return;
        }
        if (c < 228) {
            // A no-op, or the end of a message: its text resets at the task's next turn.
            Emit(c < 224 ? 0 : 81);
            return;
        }
        if (c < 234) return Decoded();
        if (c < 248) return EngineCommand();
        return Damaged();
    }

    Input& in_;
    std::vector<Instruction> code_;
    std::string expressions_;
    GeneratedLabel labels_[kGeneratedLabels] = {};
    bool defined_[kGeneratedLabels] = {};
    // Blocks open at the current position. If, Loop and Recursion raise and lower these in pairs;
    // a missed decrement would give later labels wrong depths and Count a wrong bound.
    int ifDepth_ = 0;
    int loopDepth_ = 0;
    std::vector<uint32_t> nops_;
    bool anyCountLies_ = false;
};

}  // namespace

// Replaces the list for every later GenerateScript call. Its size takes part in the draws, so
// changing it changes what the same input generates.
void SetEngineCommands(std::vector<EngineCommandShape> shapes) { EngineShapes() = std::move(shapes); }

GeneratedScript GenerateScript(Input& in) {
    Writer writer(in);
    writer.Start();
    // Drawn before the statements, which may use up the input and leave the table nothing to draw
    // from. Swapping the two would also turn existing inputs into different scripts.
    std::string definitions = writer.Definitions();
    writer.Statements(0);
    GeneratedScript script = writer.Finish();
    script.definitions.assign(definitions.begin(), definitions.end());
    return script;
}

}  // namespace fuzz
