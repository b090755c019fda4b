/*
 * Turns script lines into instruction records plus one run of expression bytes, block3, in three
 * steps that share the ProjectModel. CollectDeclarations has to see the scripts first so that
 * names are known, NumberDeclarations then gives the variables their numbers and compiles initial
 * values, and CompileScript comes last because those numbers go into the byte code. Within a
 * script, each line passes through a LineLexer to Statement, which compiles expressions against
 * the model's names and writes records through Emitter. Targets of if and loop blocks are patched
 * in later, from a stack of open blocks. A faulty line goes to model.errors and the next one is
 * read.
 */
#include "tools/vtasm/script_compiler.h"

#include <cstdlib>
#include <cstring>

#include "tools/vtasm/expression_compiler.h"
#include "tools/vtasm/line_lexer.h"

namespace vtasm {

namespace {


// Callers use the result as a truth value to tell a type word from another word, so kTypeNone has
// to stay zero.
uint8_t TypeFromWord(const std::string& w) {
    if (w == "int") return kTypeInt;
    if (w == "float") return kTypeFloat;
    if (w == "str") return kTypeText;
    return kTypeNone;
}

// The returned function keeps a reference to the model and looks names up when it is called, so
// the model must outlive it. It also copies each variable's number at that moment, which is why
// scripts are compiled only after NumberDeclarations: before that a variable without a fixed
// number still carries -1.
VarResolver MakeResolver(const ProjectModel& model, int script_number) {
    return [&model, script_number](const std::string& spelled, LineLexer& lx) -> VarRef {
        auto FromIndex = [&](int idx) { return VarRef{model.vars[idx].number, model.vars[idx].type}; };
        if (spelled[0] == '@') {
            // A variable spelled by number, as in @1200. A builtin with that number wins over a
            // declared variable, and a number that belongs to neither is accepted as an int, so a
            // script can reach variables it never declares.
            long n = std::strtol(spelled.c_str() + 1, nullptr, 10);
            if (n < 0 || n > 65535) lx.Error("variable numbers run from 0 to 65535");
            if (const BuiltinDef* b = model.builtins.FindNumber(static_cast<int>(n))) return VarRef{b->number, b->type};
            for (const VarDecl& v : model.vars)
                if (v.number == n) return VarRef{v.number, v.type};
            return VarRef{static_cast<int>(n), kTypeInt};
        }
        // Names are tried from the narrowest scope outwards: this script's locals, then the shared
        // names, then the builtins. A local therefore hides a global of the same name.
        auto local = model.local_names.find(script_number);
        if (local != model.local_names.end()) {
            auto it = local->second.find(spelled);
            if (it != local->second.end()) return FromIndex(it->second);
        }
        auto it = model.global_names.find(spelled);
        if (it != model.global_names.end()) return FromIndex(it->second);
        // Builtins are stored without the leading underscore, so $_x is looked up as x. As this
        // comes last, a declared variable named _x hides the builtin.
        if (spelled[0] == '_')
            if (const BuiltinDef* b = model.builtins.FindName(spelled.substr(1))) return VarRef{b->number, b->type};
        lx.Error("unknown variable $" + Cp932ToUtf8Display(spelled));
    };
}

// Enters a variable under its name and appends it to model.vars. The name tables hold indexes, not
// pointers, because vars grows and may move its elements; entries must therefore never be
// reordered or erased. Scope 0, a variable met only in a run-time declaration, shares the table of
// globals. Without fixed_number the number stays as given, usually -1, until NumberDeclarations.
void AddVariable(ProjectModel& model, VarDecl decl, LineLexer& lx, bool fixed_number) {
    if (decl.scope == kScopeLocal) {
        auto& names = model.local_names[decl.script];
        if (names.count(decl.name)) lx.Error("variable $" + Cp932ToUtf8Display(decl.name) + " declared twice");
        // The size before the push_back below is the index the new entry will get.
        names[decl.name] = static_cast<int>(model.vars.size());
    } else {
        if (model.global_names.count(decl.name))
            lx.Error("variable $" + Cp932ToUtf8Display(decl.name) + " declared twice");
        model.global_names[decl.name] = static_cast<int>(model.vars.size());
    }
    if (fixed_number) {
        if (model.used_numbers.count(decl.number))
            lx.Error("variable number " + std::to_string(decl.number) + " is taken");
        model.used_numbers.insert(decl.number);
    }
    model.vars.push_back(decl);
}

// Argument records and expression bytes of the instruction being built.
class Emitter {
public:
    Emitter(CompiledScript& out, uint32_t line) : out_(out), line_(line) {}

    // The reference returned points into the instruction vector and dies at the next Begin.
    // Callers that keep it, such as those that fill in extra, may add records meanwhile but no
    // instruction.
    Instruction& Begin(uint8_t command) {
        Instruction ins;
        ins.command = command;
        ins.line = line_;
        out_.instructions.push_back(ins);
        return out_.instructions.back();
    }
    // The index the next Begin will use. Callers that need an instruction's own index take it
    // before calling Begin.
    uint32_t NextIndex() const { return static_cast<uint32_t>(out_.instructions.size()); }

    // Appends the code to block3 and adds a record that points at it to the newest instruction.
    // With 40 bytes already in block3, a 6-byte expression gets offset 40 and length 6. Begin must
    // have been called first.
    ArgRecord& AddArg(uint8_t id, uint8_t type, uint8_t op, const Bytes& code) {
        ArgRecord r;
        r.id = id;
        r.type = type;
        r.op = op;
        r.length = static_cast<uint32_t>(code.size());
        r.offset = static_cast<uint32_t>(out_.block3.size());
        out_.block3.insert(out_.block3.end(), code.begin(), code.end());
        out_.instructions.back().args.push_back(r);
        return out_.instructions.back().args.back();
    }
    // A record without bytes in block3: its length field carries a plain number instead, such as
    // the instruction index a block jumps to. Targets not yet known are written as 0 and patched
    // later.
    ArgRecord& AddPlain(uint8_t id, uint32_t length) {
        ArgRecord r;
        r.id = id;
        r.length = length;
        out_.instructions.back().args.push_back(r);
        return out_.instructions.back().args.back();
    }

private:
    CompiledScript& out_;
    uint32_t line_;
};

// One open if or loop. Blocks are referred to by instruction index, since references into the
// instruction vector would not survive its growth.
struct Block {
    bool is_loop;
    size_t opener;                  // index of the IF or loop instruction
    // Holds the if or the latest elif until another branch begins; -1 when there is nothing to
    // patch, as in a loop, after else, or after an if whose condition was faulty.
    long pending_else = -1;         // instruction whose record 1 awaits the next ELSE target
    bool else_seen = false;
    SourcePos pos;
};

// Compiles one script in a single pass from top to bottom. Jump targets that lie ahead are left as
// 0 and filled in when the matching word is reached; labels are only collected here, not resolved.
class ScriptCompiler {
public:
    ScriptCompiler(ProjectModel& model, ScriptEntry& script)
        : model_(model), script_(script), resolve_(MakeResolver(model, script.number)) {}

    // A line in error is reported and the next line compiled, so one run
    // names every faulty line of the script.
    void Run() {
        for (size_t i = 0; i < script_.lines.size(); ++i) {
            try {
                Line(i);
            } catch (const AsmError& e) {
                model_.errors.Add(e);
            }
        }
        // Only the innermost open block is named, at the position where it was opened.
        if (!blocks_.empty())
            model_.errors.Add(AsmError(blocks_.back().pos.Describe() + ": " +
                                       (blocks_.back().is_loop ? "loop" : "if") + " without its end"));
    }

    void Line(size_t i) {
        SourcePos pos{script_.Shown(), static_cast<int>(i + 1)};
        LineLexer lx(script_.lines[i], pos);
        // Empty lines return before raw_open_ is cleared, so they may stand between an .instr and
        // its .arg lines.
        if (lx.AtEnd()) return;
        // An .arg line belongs to the .instr above it.
        if (lx.IsPunct(".") && lx.IsIdent("arg", 1)) {
            // raw_open_ also guarantees that the newest instruction is the .instr itself, which
            // RawArg and the count below rely on.
            if (!raw_open_) lx.Error(".arg outside an .instr");
            lx.Next();
            lx.Next();
            RawArg(lx);
            if (Out().instructions.back().args.size() > 255) lx.Error("an instruction holds at most 255 records");
            return;
        }
        // Any other statement ends the run of .arg lines; only a new .instr sets the flag again.
        raw_open_ = false;
        // The size is compared afterwards because some lines, such as labels, add no instruction.
        // Without that, a label after an .instr with 150 records would be blamed for the records
        // of the instruction above it.
        size_t before = Out().instructions.size();
        Statement(lx, static_cast<uint32_t>(i + 1));
        if (Out().instructions.size() > before && !raw_open_ && Out().instructions.back().args.size() > 99)
            lx.Error("an instruction holds at most 99 arguments");
        // Statements read only what they need; whatever they leave on the line is an error here,
        // so they need no check of their own.
        if (!lx.AtEnd()) lx.Error("unexpected '" + lx.Peek().text + "'");
    }

private:
    ProjectModel& model_;
    ScriptEntry& script_;
    VarResolver resolve_;
    // Innermost block last. Only that one may be closed or get a branch, which is what forces ifs
    // and loops to nest properly.
    std::vector<Block> blocks_;
    // The number of open ifs and loops in blocks_, kept apart because each label records both.
    // They must change together with blocks_.
    int if_depth_ = 0, loop_depth_ = 0;
    bool raw_open_ = false;
    uint32_t raw_line_ = 0;

    CompiledScript& Out() { return script_.compiled; }

    CompiledExpr Expr(LineLexer& lx) { return CompileExpression(lx, resolve_); }

    // The condition of an if or a loop: when it is faulty the block is
    // still opened, so its end does not come out as a second error.
    CompiledExpr ExprKeepingBlock(LineLexer& lx, bool is_loop) {
        try {
            return Expr(lx);
        } catch (const AsmError&) {
            // The -1 tells a following elif or else that no earlier branch needs a target.
            blocks_.push_back(Block{is_loop, Out().instructions.size(), -1, false, lx.Pos()});
            (is_loop ? loop_depth_ : if_depth_)++;
            Out().instructions.emplace_back();
            Out().instructions.back().args.resize(3);
            throw;
        }
    }

    // Null for a number the command table does not define; the caller then works without parameter
    // names or kinds. The number must not be negative, which is not tested here.
    const CommandDef* Command(int number) const {
        if (number < static_cast<int>(model_.commands.commands.size()) && model_.commands.commands[number].defined)
            return &model_.commands.commands[number];
        return nullptr;
    }

    // A text value where a number is wanted, or the reverse, is converted
    // in the byte code, as the statement's author means.
    static void Coerce(CompiledExpr& e, bool want_text) {
        // Whole references pass through unchanged, and a number is never turned from int to float
        // or back here: only the step between text and number is made.
        if (e.whole_ref || e.is_text == want_text) return;
        PutU8(e.code, want_text ? 's' : 'i');
        PutU16(e.code, 0);
        e.is_text = want_text;
        // Once a text has been converted, the value is no longer typed as float arithmetic.
        if (!want_text) e.float_arith = false;
    }

    // Keywords are tested before the command table, so a command that shares its name with a
    // keyword can only be reached through the @ form, which goes straight to Generic.
    void Statement(LineLexer& lx, uint32_t line) {
        Emitter em(Out(), line);
        const Token& t = lx.Peek();
        if (t.kind == TokenKind::Punct && t.text == ".") {
            lx.Next();
            Directive(lx, em, line);
            return;
        }
        if (t.kind == TokenKind::Punct && t.text == "@") {
            lx.Next();
            Generic(lx, em);
            return;
        }
        if (t.kind == TokenKind::Punct && (t.text == "$" || t.text == "&" || t.text == "`" || t.text == "#")) {
            Assignment(lx, em);
            return;
        }
        if (t.kind != TokenKind::Ident) lx.Error("a statement starts with a keyword, '$', '&', '@' or '.'");
        std::string word = lx.Next().text;
        if (word == "global" || word == "kept" || word == "local") {
            // Handled in the first pass; the line is skipped here.
            while (!lx.AtEnd()) lx.Next();
        } else if (TypeFromWord(word)) {
            Declare(lx, em, TypeFromWord(word));
        } else if (word == "label") {
            Label(lx, em);
        } else if (word == "if") {
            CompiledExpr c = ExprKeepingBlock(lx, false);
            // Record 0 is the condition, record 1 the target of the next branch and record 2 the
            // closing instruction. For an if at 0 with a one-instruction body, else writes its two
            // instructions at 2 and 3 and record 1 becomes 3; after another one-instruction body,
            // end lands at 5 and record 2 becomes 5.
            size_t at = em.NextIndex();
            em.Begin(44);
            em.AddArg(0, c.ValueType(), 0, c.code);
            em.AddPlain(1, 0);
            em.AddPlain(2, 0);
            blocks_.push_back(Block{false, at, static_cast<long>(at), false, lx.Pos()});
            // The block is already on the stack when the limit is reported, so its end still finds
            // a match.
            if (++if_depth_ > 127) lx.Error("more than 127 open if blocks");
        } else if (word == "elif" || word == "else") {
            if (blocks_.empty() || blocks_.back().is_loop) lx.Error(word + " without its if");
            Block& b = blocks_.back();
            if (b.else_seen) lx.Error(word + " after else");
            // Each branch begins with two instructions. The earlier condition is sent to the
            // second, number 11, while the branch above runs into the first, number 45.
            em.Begin(45);
            uint32_t at = em.NextIndex();
            em.Begin(11);
            if (b.pending_else >= 0) Out().instructions[b.pending_else].args[1].length = at;
            if (word == "elif") {
                CompiledExpr c = Expr(lx);
                em.AddArg(0, c.ValueType(), 0, c.code);
                em.AddPlain(1, 0);
                // Set only after both records exist, since the next branch writes to record 1 of
                // this instruction. If the condition above is faulty, the former index stays, and
                // that one does have a record 1.
                b.pending_else = at;
            } else {
                b.pending_else = -1;
                b.else_seen = true;
            }
        } else if (word == "end" || word == "endif") {
            if (blocks_.empty() || blocks_.back().is_loop) lx.Error(word + " without its if");
            uint32_t at = em.NextIndex();
            em.Begin(48);
            // The end is written only into the opening if. An if or elif that no further branch
            // follows keeps 0 in its record 1.
            Out().instructions[blocks_.back().opener].args[2].length = at;
            blocks_.pop_back();
            --if_depth_;
        } else if (word == "loop") {
            CompiledExpr c;
            // A loop without a count is given the constant -1.
            if (lx.AtEnd()) EmitInteger(c.code, -1);
            else c = ExprKeepingBlock(lx, true);
            Coerce(c, false);
            size_t at = em.NextIndex();
            // Record 0 is the count and record 1 the index of the closing instruction, which
            // endloop fills in.
            em.Begin(55);
            em.AddArg(0, c.ValueType(), 0, c.code);
            em.AddPlain(1, 0);
            blocks_.push_back(Block{true, at, -1, false, lx.Pos()});
            if (++loop_depth_ > 63) lx.Error("more than 63 open loops");
        } else if (word == "endloop") {
            if (blocks_.empty() || !blocks_.back().is_loop) lx.Error("endloop without its loop");
            uint32_t at = em.NextIndex();
            em.Begin(58);
            Out().instructions[blocks_.back().opener].args[1].length = at;
            blocks_.pop_back();
            --loop_depth_;
        } else if (word == "break" || word == "continue" || word == "ifbreak" || word == "ifrepeat") {
            uint8_t cmd = word == "break" ? 56 : word == "continue" ? 57 : word == "ifbreak" ? 46 : 47;
            em.Begin(cmd);
            if (!lx.AtEnd()) {
                CompiledExpr c = Expr(lx);
                em.AddArg(0, c.ValueType(), 0, c.code);
            }
        } else if (word == "jump") {
            CompiledExpr c = LabelName(lx, "a jump");
            em.Begin(42);
            em.AddArg(0, c.ValueType(), 0, c.code);
        } else if (word == "call") {
            CompiledExpr c = LabelName(lx, "a call");
            // The label name takes record id 0, so the value ids start at 1: ints use 1 to 16,
            // floats 17 to 32 and texts 33 to 48. A return has no name and starts at 0, 16 and 32.
            // The reference stays valid because ValueLists adds records but no instruction.
            Instruction& ins = em.Begin(43);
            em.AddArg(0, 3, 0, c.code);
            ins.extra = ValueLists(lx, em, 1, 17, 33);
        } else if (word == "return") {
            Instruction& ins = em.Begin(79);
            ins.extra = ValueLists(lx, em, 0, 16, 32);
        } else if (word == "exists") {
            // With no use given, the name is not put on the list of label uses: asking about a
            // label that does not exist is the point of this statement, not an error.
            CompiledExpr name = LabelName(lx, nullptr);
            CompiledExpr target = Expr(lx);
            if (!target.is_variable) lx.Error("exists needs a variable for its answer");
            em.Begin(52);
            em.AddArg(0, 3, 0, name.code);
            em.AddArg(1, 1, 0, target.code);
            Bytes one;
            EmitInteger(one, 1);
            em.AddArg(2, 1, 0, one);
        } else if (word == "stop") {
            em.Begin(13);
            if (!lx.AtEnd()) {
                CompiledExpr c = Expr(lx);
                em.AddArg(0, c.ValueType(), 0, c.code);
            }
        } else if (word == "textend") {
            uint64_t w1 = 0, w2 = 0;
            if (!lx.AtEnd()) w1 = static_cast<uint64_t>(ExpectField(lx, 32, "textend's first word"));
            if (!lx.AtEnd()) w2 = static_cast<uint64_t>(ExpectField(lx, 32, "textend's second word"));
            em.Begin(81);
            // The text-end command reads its record's first two words as
            // they stand: id, pad, type and operator form word 1.
            ArgRecord& r = em.AddPlain(0, static_cast<uint32_t>(w2));
            // The first word is split from its lowest byte up: 0x04030201 gives id 1, pad 2, type
            // 3 and op 4. The second word went into length above.
            r.id = static_cast<uint8_t>(w1);
            r.pad = static_cast<uint8_t>(w1 >> 8);
            r.type = static_cast<uint8_t>(w1 >> 16);
            r.op = static_cast<uint8_t>(w1 >> 24);
        } else if (word == "append") {
            if (lx.Peek().kind != TokenKind::String) lx.Error("append takes a text in quotes");
            std::string text = lx.Next().text;
            em.Begin(108);
            // The text goes into block3 as bare bytes, not as an expression with a text literal;
            // appendv is the form that takes an expression.
            em.AddArg(0, 3, 0, Bytes(text.begin(), text.end()));
        } else if (word == "appendv") {
            CompiledExpr c = Expr(lx);
            em.Begin(112);
            em.AddArg(0, c.is_text ? 3 : c.float_arith ? 2 : 1, 0, c.code);
        } else {
            int number = model_.commands.Find(word);
            if (number < 0) lx.Error("unknown statement '" + Cp932ToUtf8Display(word) + "'");
            // Puts the word back so that Generic reads the command name itself, as it does after
            // an @.
            lx.Reset(lx.Mark() - 1);
            Generic(lx, em);
        }
    }

    // A label named by a word or a lone text is a constant: a jump or call
    // (`use`) to it is checked against the labels once all are known.
    CompiledExpr LabelName(LineLexer& lx, const char* use) {
        const TokenKind after = lx.Peek(1).kind;
        // A text counts as a constant only if the name ends with it: in `call "a" int(1)` the next
        // token is a word, whereas in `jump "a" + $b` an operator follows and the target is known
        // only at run time.
        const bool constant = lx.Peek().kind == TokenKind::Ident ||
                              (lx.Peek().kind == TokenKind::String && (after == TokenKind::End || after == TokenKind::Ident));
        if (constant && use) model_.label_uses.push_back(LabelUse{lx.Peek().text, lx.Here(), use});
        if (lx.Peek().kind == TokenKind::Ident) {
            CompiledExpr c;
            // A bare word is the label's name itself and is never looked up as a variable; a name
            // held in a variable has to be written with its $.
            EmitTextLiteral(c.code, lx.Next().text, lx.Pos());
            c.is_text = true;
            return c;
        }
        CompiledExpr c = Expr(lx);
        Coerce(c, true);
        return c;
    }

    // int(...) float(...) text(...) lists of call and return. The first
    // ids of each kind differ between the two; an empty position is left
    // out. Gives the extra word that carries the three counts.
    uint16_t ValueLists(LineLexer& lx, Emitter& em, int int_id, int float_id, int text_id) {
        int counts[3] = {0, 0, 0};
        while (!lx.AtEnd()) {
            std::string kind = lx.ExpectIdent();
            int k = kind == "int" ? 0 : kind == "float" ? 1 : kind == "text" ? 2 : -1;
            if (k < 0) lx.Error("expected int(...), float(...) or text(...)");
            if (counts[k]) lx.Error(kind + "(...) given twice");
            lx.Expect("(");
            int position = 0;
            if (!lx.Accept(")")) {
                while (true) {
                    // Positions are counted, not values: int(1,,3) in a call writes ids 1 and 3
                    // and a count of 3. The id thus tells which place a value has, and a trailing
                    // comma adds one more empty place.
                    ++position;
                    if (!lx.IsPunct(",") && !lx.IsPunct(")")) {
                        CompiledExpr c = Expr(lx);
                        Coerce(c, k == 2);
                        int id = (k == 0 ? int_id : k == 1 ? float_id : text_id) + position - 1;
                        uint8_t type = k == 0 ? c.ValueType() : k == 1 ? 2 : c.ValueType();
                        // The limit of 16 is checked only after the closing bracket; until then
                        // this keeps an id beyond a byte from wrapping round to a low one.
                        if (id <= 255) em.AddArg(static_cast<uint8_t>(id), type, 0, c.code);
                    }
                    if (lx.Accept(")")) break;
                    lx.Expect(",");
                }
            }
            if (position > 16) lx.Error("at most 16 values of each kind");
            counts[k] = position;
        }
        int i = counts[0], f = counts[1], t = counts[2];
        // The int count sits in bits 3 to 7 and the text count in bits 9 to 13. The float count is
        // split: its upper bits go to bits 0 to 2 and its low two bits to bits 14 and 15. Two
        // ints, five floats and one text give 16 + 1 + 16384 + 512 = 0x4211. A count of 16 needs
        // five bits, which is why it is the limit.
        return static_cast<uint16_t>((f >> 2) | (i << 3) | (t << 9) | ((f & 3) << 14));
    }

    void Assignment(LineLexer& lx, Emitter& em) {
        CompiledExpr target = Expr(lx);
        if (!target.is_variable) lx.Error("the left side of an assignment must be a variable");
        // The position in this list is the operator byte stored in the record, so the order is
        // part of the output: = is 0, *= is 3, ^= is 8. Generic uses the same order.
        static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
        int op = -1;
        for (int k = 0; k < 9; ++k)
            if (lx.IsPunct(ops[k])) op = k;
        if (op < 0) {
            lx.Peek();
            lx.Error("expected an assignment operator");
        }
        lx.Next();
        CompiledExpr value = Expr(lx);
        // The value follows the declared type of the target, so a text assigned to an int variable
        // gets a conversion. For a target of another type the value stays as written.
        if (target.var_type == kTypeText) Coerce(value, true);
        else if (target.var_type == kTypeInt || target.var_type == kTypeFloat) Coerce(value, false);
        em.Begin(53);
        em.AddArg(0, 1, static_cast<uint8_t>(op), target.code);
        em.AddArg(1, value.ValueType(), 0, value.code);
    }

    // Emits the instruction for a declaration that takes effect when the script runs. The name
    // resolves because CollectDeclarations has already entered it, and the command is chosen by
    // the type word on this line, not by the type in the table.
    void Declare(LineLexer& lx, Emitter& em, uint8_t type) {
        lx.Expect("$");
        std::string name = lx.ExpectIdent();
        VarRef v = resolve_(name, lx);
        Bytes target;
        if (lx.IsPunct("[")) {
            // For an array the size expressions follow the variable directly, one after another,
            // and the closing bracket byte with a zero word ends them: [3][4] gives the code of 3,
            // then that of 4, then the end.
            EmitVariable(target, 'V', '$', v.number);
            int count = 0;
            while (lx.Accept("[")) {
                CompiledExpr size = Expr(lx);
                target.insert(target.end(), size.code.begin(), size.code.end());
                ++count;
                lx.Expect("]");
            }
            if (count > 8) lx.Error("at most 8 dimensions");
            PutU8(target, ')');
            PutU16(target, 0);
        } else {
            EmitVariable(target, 'H', '$', v.number);
        }
        // A declaration without a value still writes a second record, holding 0 or an empty text.
        CompiledExpr value;
        if (lx.Accept("=")) {
            value = Expr(lx);
        } else if (type == kTypeText) {
            EmitTextLiteral(value.code, "", lx.Pos());
            value.is_text = true;
        } else {
            EmitInteger(value.code, 0);
        }
        Coerce(value, type == kTypeText);
        uint8_t command = type == kTypeInt ? 50 : type == kTypeFloat ? 25 : 92;
        em.Begin(command);
        em.AddArg(0, 1, 0, target);
        uint8_t vt = type == kTypeText ? 3 : value.float_arith ? 2 : 1;
        em.AddArg(1, vt, 0, value.code);
    }

    // A label emits nothing: it records the index of the instruction that comes next, together
    // with how many ifs and loops are open around it. A label on the last line gets an index one
    // past the last instruction. The options then replace what was worked out, for scripts that
    // need particular values.
    void Label(LineLexer& lx, Emitter& em) {
        LabelDef def;
        def.name = lx.ExpectIdent();
        if (def.name.size() > 255) lx.Error("a label name has at most 255 bytes");
        def.instruction = em.NextIndex();
        def.script = static_cast<uint16_t>(script_.number);
        def.if_depth = static_cast<uint8_t>(if_depth_);
        def.loop_depth = static_cast<uint8_t>(loop_depth_);
        while (!lx.AtEnd()) {
            std::string key = lx.ExpectIdent();
            lx.Expect("=");
            long long v = ExpectField(lx, key == "if" || key == "loop" ? 8 : key == "script" ? 16 : 32, key + "=");
            if (key == "if") def.if_depth = static_cast<uint8_t>(v);
            else if (key == "loop") def.loop_depth = static_cast<uint8_t>(v);
            else if (key == "index") def.instruction = static_cast<uint32_t>(v);
            else if (key == "script") def.script = static_cast<uint16_t>(v);
            else if (key == "hash") def.hash = static_cast<uint32_t>(v);
            else lx.Error("label options are if=, loop=, index=, script= and hash=");
        }
        // The labels of all scripts compiled so far are searched, so a name must be unique across
        // the whole game. This waits until the options are read because a label with hash= may
        // repeat a name.
        for (const LabelDef& other : model_.labels)
            if (other.name == def.name && !def.hash) lx.Error("label " + Cp932ToUtf8Display(def.name) + " defined twice");
        model_.labels.push_back(def);
    }

    // @name or @number, then parameters: name or id, an optional forced
    // value type (:i :f :s :sf or :<n>), an operator and an expression;
    // a parameter without a value is given the value 1.
    void Generic(LineLexer& lx, Emitter& em) {
        int number;
        if (lx.Peek().kind == TokenKind::Number) {
            number = static_cast<int>(ExpectNumber(lx));
            if (number < 0 || number > 255) lx.Error("a command number is a byte");
        } else {
            std::string name = lx.ExpectIdent();
            number = model_.commands.Find(name);
            if (number < 0) lx.Error("unknown command '" + Cp932ToUtf8Display(name) + "'");
        }
        // Without a definition only numeric parameter ids work, and values are not converted.
        const CommandDef* def = Command(number);
        em.Begin(static_cast<uint8_t>(number));
        while (!lx.AtEnd()) {
            int id;
            if (lx.Peek().kind == TokenKind::Number) {
                id = static_cast<int>(ExpectNumber(lx));
                if (id < 0 || id > 99) lx.Error("parameter ids run from 0 to 99 (.instr and .arg write others)");
            } else {
                std::string pname = lx.ExpectIdent();
                id = def ? def->FindParam(pname) : -1;
                if (id < 0)
                    lx.Error("command " + model_.commands.NameOf(number) + " has no parameter '" +
                             Cp932ToUtf8Display(pname) + "'");
            }
            int forced = -1;
            if (lx.Accept(":")) {
                if (lx.Peek().kind == TokenKind::Number) {
                    forced = static_cast<int>(ExpectNumberIn(lx, 0, 255, "a value type"));
                } else {
                    std::string f = lx.ExpectIdent();
                    forced = f == "i" ? 1 : f == "f" ? 2 : f == "s" ? 3 : f == "sf" ? 4 : -1;
                    if (forced < 0) lx.Error("value types are :i :f :s :sf or a number");
                }
            }
            static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
            int op = -1;
            for (int k = 0; k < 9; ++k)
                if (lx.IsPunct(ops[k])) op = k;
            CompiledExpr value;
            if (op < 0) {
                // Operator 0 is the plain =, so a parameter given by name alone means the same as
                // name=1.
                op = 0;
                EmitInteger(value.code, 1);
            } else {
                lx.Next();
                value = Expr(lx);
            }
            bool known = def && id < static_cast<int>(def->params.size()) && def->params[id].defined;
            if (known && def->params[id].kind == kParamText) Coerce(value, true);
            // A handler that reads the variable it is given gets a text element
            // as it stands: converting it to a number first would stop the
            // script at a text that is not a number (108210).
            if (known && def->params[id].kind == kParamNumber && !(def->params[id].reads_variable && value.is_variable))
                Coerce(value, false);
            // A forced type changes only the type byte of the record; any conversion above still
            // follows the parameter's declared kind. `4:f += 2` writes id 4, type 2 and operator
            // 1.
            uint8_t type = forced >= 0 ? static_cast<uint8_t>(forced) : value.ValueType();
            em.AddArg(static_cast<uint8_t>(id), type, static_cast<uint8_t>(op), value.code);
        }
    }

    // Raw forms, for exact or malformed compiled scripts.
    void Directive(LineLexer& lx, Emitter& em, uint32_t line) {
        std::string word = lx.ExpectIdent();
        if (word == "instr") {
            long long cmd = ExpectNumber(lx);
            if (cmd < 0 || cmd > 255) lx.Error("a command number is a byte");
            Instruction& ins = em.Begin(static_cast<uint8_t>(cmd));
            // Set before the options are read, so that a faulty option does not turn each .arg
            // line below into a further error.
            raw_open_ = true;
            raw_line_ = line;
            while (!lx.AtEnd()) {
                std::string key = lx.ExpectIdent();
                lx.Expect("=");
                long long v = ExpectField(lx, key == "extra" ? 16 : key == "argc" ? 8 : 32, key + "=");
                if (key == "extra") ins.extra = static_cast<uint16_t>(v);
                else if (key == "argc") ins.argc = static_cast<uint8_t>(v);
                else if (key == "line") ins.line = static_cast<uint32_t>(v);
                else lx.Error(".instr options are extra=, argc= and line=");
            }
        } else if (word == "header") {
            ScriptHeaderOverride& h = Out().header;
            while (!lx.AtEnd()) {
                std::string key = lx.ExpectIdent();
                lx.Expect("=");
                uint32_t v = static_cast<uint32_t>(ExpectField(lx, 32, key + "="));
                if (key == "tag") h.tag = v;
                else if (key == "version") h.version = v;
                else if (key == "count") h.count = v;
                else if (key == "b1") h.b1 = v;
                else if (key == "b2") h.b2 = v;
                else if (key == "b3") h.b3 = v;
                else if (key == "b4") h.b4 = v;
                else if (key == "word7") h.word7 = v;
                else lx.Error(".header fields are tag, version, count, b1, b2, b3, b4 and word7");
            }
        } else if (word == "truncate") {
            Out().truncate = static_cast<size_t>(ExpectNumber(lx));
        } else if (word == "rawfile") {
            if (lx.Peek().kind != TokenKind::String) lx.Error(".rawfile takes hexadecimal digits in quotes");
            // Digits are appended, so a long file can be spread over several .rawfile lines.
            AppendHex(lx, lx.Next().text, Out().raw_file);
        } else if (word == "block3") {
            if (lx.Peek().kind != TokenKind::String) lx.Error(".block3 takes hexadecimal digits in quotes");
            // These bytes go in at the current end of block3. Expressions compiled later move up
            // behind them, while offsets already recorded stay right.
            AppendHex(lx, lx.Next().text, Out().block3);
        } else {
            lx.Error("unknown directive ." + word);
        }
    }

    // Spaces are dropped before the digits are paired, so they may stand anywhere: "01 ff" gives
    // the bytes 0x01 and 0xFF.
    static void AppendHex(LineLexer& lx, const std::string& hex, Bytes& out) {
        std::string digits;
        for (char c : hex)
            if (c != ' ') digits += c;
        if (digits.size() % 2) lx.Error("odd number of hexadecimal digits");
        for (size_t i = 0; i < digits.size(); i += 2) {
            char* end;
            std::string two = digits.substr(i, 2);
            long b = std::strtol(two.c_str(), &end, 16);
            if (*end) lx.Error("bad hexadecimal digits '" + two + "'");
            out.push_back(static_cast<uint8_t>(b));
        }
    }

    // Builds one record for the .instr above. The expr=, text= and bytes= fields may be repeated
    // and their bytes follow one another in block3; the record is added only once the whole line
    // has been read.
    void RawArg(LineLexer& lx) {
        ArgRecord r;
        std::optional<uint32_t> len, off;
        size_t start = Out().block3.size();
        bool appended = false;
        while (!lx.AtEnd()) {
            std::string key = lx.ExpectIdent();
            lx.Expect("=");
            if (key == "expr") {
                CompiledExpr c = Expr(lx);
                Out().block3.insert(Out().block3.end(), c.code.begin(), c.code.end());
                appended = true;
                // The expression supplies the type only while it is still 0. A type= on either
                // side of expr= wins over it, except that a type of 0 has to come after.
                if (!r.type) r.type = c.ValueType();
                continue;
            }
            if (key == "text" || key == "bytes") {
                if (lx.Peek().kind != TokenKind::String) lx.Error(key + "= takes a text in quotes");
                std::string s = lx.Next().text;
                if (key == "text") Out().block3.insert(Out().block3.end(), s.begin(), s.end());
                else AppendHex(lx, s, Out().block3);
                appended = true;
                continue;
            }
            long long v = ExpectField(lx, key == "len" || key == "off" ? 32 : 8, key + "=");
            if (key == "id") r.id = static_cast<uint8_t>(v);
            else if (key == "pad") r.pad = static_cast<uint8_t>(v);
            else if (key == "type") r.type = static_cast<uint8_t>(v);
            else if (key == "op") r.op = static_cast<uint8_t>(v);
            else if (key == "len") len = static_cast<uint32_t>(v);
            else if (key == "off") off = static_cast<uint32_t>(v);
            else lx.Error(".arg fields are id, pad, type, op, len, off, expr, text and bytes");
        }
        // Unless off= and len= say otherwise, the record covers just what this line appended. With
        // 40 bytes already in block3, text="abc" gives offset 40 and length 3; adding len=10
        // changes the recorded length, not the three bytes. A line that appends nothing gets
        // offset 0 and length 0.
        r.offset = off ? *off : appended ? static_cast<uint32_t>(start) : 0;
        r.length = len ? *len : static_cast<uint32_t>(Out().block3.size() - start);
        Out().instructions.back().args.push_back(r);
    }
};

}  // namespace

namespace {

// Enters the variable that a line declares, if it declares one, and passes over other lines
// without judging them, since the compiling pass reads them again.
void CollectDeclarationsOfLine(ProjectModel& model, ScriptEntry& script, size_t i) {
    SourcePos pos{script.Shown(), static_cast<int>(i + 1)};
    LineLexer lx(script.lines[i], pos);
    if (lx.AtEnd() || lx.Peek().kind != TokenKind::Ident) return;
    std::string word = lx.Peek().text;
    uint8_t runtime_type = TypeFromWord(word);
    if (runtime_type) {
        lx.Next();
        // No error here: Declare expects the same $ and reports it when the script is compiled.
        if (!lx.Accept("$")) return;
        std::string name = lx.ExpectIdent();
        auto local = model.local_names.find(script.number);
        bool known = model.global_names.count(name) ||
                     (local != model.local_names.end() && local->second.count(name));
        // A run-time declaration may repeat a name, for example to set the variable up again, so a
        // known name is simply left alone.
        if (known) return;
        VarDecl d;
        d.name = name;
        // Marks a number still to be given out; NumberDeclarations looks for negative numbers.
        d.number = -1;
        d.type = runtime_type;
        AddVariable(model, d, lx, false);
        return;
    }
    if (word != "global" && word != "kept" && word != "local") return;
    lx.Next();
    VarDecl d;
    d.scope = word == "global" ? kScopeGlobal : word == "kept" ? kScopeKept : kScopeLocal;
    d.script = script.number;
    d.type = TypeFromWord(lx.ExpectIdent());
    if (!d.type) lx.Error("a variable type is int, float or str");
    lx.Expect("$");
    d.name = lx.ExpectIdent();
    d.number = -1;
    while (lx.Accept("[")) {
        long long size = ExpectNumber(lx);
        if (size < 0 || size > 0xFFFFFFFFll) lx.Error("bad dimension size");
        d.dims.push_back(static_cast<uint32_t>(size));
        lx.Expect("]");
    }
    if (d.dims.size() > 8) lx.Error("at most 8 dimensions");
    bool fixed = false;
    std::string init_source;
    int init_column = 0;
    while (!lx.AtEnd()) {
        if (lx.Accept("@")) {
            long long n = ExpectNumber(lx);
            if (n < 0 || n > 65535) lx.Error("variable numbers run from 0 to 65535");
            d.number = static_cast<int>(n);
            fixed = true;
        } else if (lx.IsIdent("class")) {
            lx.Next();
            lx.Expect("=");
            d.var_class = static_cast<uint8_t>(ExpectField(lx, 8, "class="));
        } else if (lx.Accept("=")) {
            size_t mark = lx.Mark();
            init_column = lx.Here().column;
            while (!lx.AtEnd()) lx.Next();
            init_source = lx.SourceSince(mark);
        } else {
            lx.Error("unexpected '" + lx.Peek().text + "' in a declaration");
        }
    }
    int index = static_cast<int>(model.vars.size());
    // A name first met in a run-time declaration may be declared properly later.
    auto g = model.global_names.find(d.name);
    // The new declaration takes over the old entry's index, so the name table still points at the
    // right place. It applies once: after it the scope is no longer 0, and a second global
    // declaration of the name is a duplicate.
    if (d.scope != kScopeLocal && g != model.global_names.end() && model.vars[g->second].scope == 0 &&
        model.vars[g->second].number < 0) {
        index = g->second;
        model.vars[index] = d;
        if (fixed) {
            if (model.used_numbers.count(d.number)) lx.Error("variable number " + std::to_string(d.number) + " is taken");
            model.used_numbers.insert(d.number);
        }
    } else {
        AddVariable(model, d, lx, fixed);
    }
    // Added even when no value was written. The empty source makes NumberDeclarations store the
    // default, 0 or an empty text, so a variable with a definition entry gets its initial bytes.
    model.pending_inits.push_back(PendingInit{index, init_source, pos.file, pos.line, init_column});
}

}  // namespace

void CollectDeclarations(ProjectModel& model, ScriptEntry& script) {
    for (size_t i = 0; i < script.lines.size(); ++i) {
        try {
            CollectDeclarationsOfLine(model, script, i);
        } catch (const AsmError& e) {
            model.errors.Add(e);
        }
    }
}

// Runs once the declarations of all scripts are collected. Numbers fixed with @ are already taken
// by then, so the others fill the gaps from 1000 upwards: with 1000 and 1002 fixed, the next two
// get 1001 and 1003. Initial values wait for a second loop because a text expression may refer to
// any variable, including one numbered after it.
void NumberDeclarations(ProjectModel& model) {
    for (VarDecl& v : model.vars) {
        if (v.number >= 0) continue;
        v.number = model.NextFreeNumber();
        model.used_numbers.insert(v.number);
    }
    for (const PendingInit& pi : model.pending_inits) {
        SourcePos ppos{pi.file, pi.line, pi.column};
        VarDecl& v = model.vars[pi.var_index];
        v.init.clear();
        LineLexer lx(pi.source, ppos);
        if (v.type == kTypeText) {
            CompiledExpr c;
            if (lx.AtEnd()) {
                EmitTextLiteral(c.code, "", ppos);
            } else {
                // A local's initial value may use the locals of its script. The script number -1
                // keeps the value of a global or kept variable from seeing them, though it may be
                // declared in the same script.
                c = CompileExpression(lx, MakeResolver(model, v.scope == kScopeLocal ? v.script : -1));
                if (!c.is_text) lx.Error("the initial value of a str variable must be a text");
            }
            // The length is stored in front of the code as 16 bits.
            if (c.code.size() > 0xFFFF) lx.Error("initial value too long");
            PutU16(v.init, c.code.size());
            v.init.insert(v.init.end(), c.code.begin(), c.code.end());
        } else {
            bool neg = lx.Accept("-");
            double d = 0;
            long long i = 0;
            bool is_float = false;
            if (!lx.AtEnd()) {
                if (lx.Peek().kind != TokenKind::Number) lx.Error("an initial number must be a constant");
                std::string t = lx.Next().text;
                // The test for 0x keeps hexadecimal digits from looking like an exponent: 0x1E is
                // the whole number 30, while 1e3 is a float.
                is_float = t.find_first_of(".eE") != std::string::npos && t.rfind("0x", 0) != 0;
                if (is_float) d = std::strtod(t.c_str(), nullptr);
                else i = static_cast<long long>(std::strtoull(t.c_str(), nullptr, 0));
                // Negating as unsigned avoids signed overflow, so the lowest 64-bit value,
                // -9223372036854775808, can be written.
                if (neg) d = -d, i = static_cast<long long>(0 - static_cast<unsigned long long>(i));
            }
            if (!lx.AtEnd()) lx.Error("an initial number must be a constant");
            // The variable's type decides the eight bytes, not the way the number is spelled: -2.7
            // for an int is cut to -2, and 3 for a float is stored as 3.0.
            if (v.type == kTypeInt) PutU64(v.init, static_cast<uint64_t>(is_float ? static_cast<long long>(d) : i));
            else PutDouble(v.init, is_float ? d : static_cast<double>(i));
        }
    }
    model.pending_inits.clear();
}

// The script's own output starts afresh, but labels and label uses are added to those in the
// model. Compiling a script twice with the same model would therefore report its labels as defined
// twice.
void CompileScript(ProjectModel& model, ScriptEntry& script) {
    script.compiled = CompiledScript{};
    ScriptCompiler(model, script).Run();
}

}  // namespace vtasm
