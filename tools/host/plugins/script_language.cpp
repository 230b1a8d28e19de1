/*
 * Turns handler source into a list of statements in one forward pass, then executes that list
 * against a variable map. The parsing methods share one cursor: each reads its piece there, leaves
 * the cursor just past it, and returns false on failure so that the outermost loop can report the
 * reason with the current line. Compiling empties the program first and again on failure, so no
 * partial handler is left to run. Running folds each statement's operands to one value and stores
 * the result before the next statement reads its variables.
 */
#include "plugins/script_language.h"

namespace host {

namespace {

bool is_name_start(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(uint8_t c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '.';
}

// The final test rejects digits too large for the base: 'b' gives 11, which passes for base 16 but
// becomes -1 for base 10.
int digit_value(uint8_t c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

class Parser {
public:
    Parser(const uint8_t *code, uint32_t length) : code_(code), length_(length) {}

    bool parse(ScriptProgram *program, std::string *error) {
        while (true) {
            skip_blank();
            if (at_end()) {
                return true;
            }
            if (peek() == ';' || peek() == '\n') {
                separator();
                continue;
            }
            ScriptStatement statement;
            if (!statement_of(&statement)) {
                if (error != nullptr) {
                    *error = "line " + std::to_string(line_) + ": " + why_;
                }
                return false;
            }
            program->statements.push_back(std::move(statement));
        }
    }

private:
    bool at_end() const { return pos_ >= length_; }
    uint8_t peek() const { return code_[pos_]; }

    // Keeps only the pointer, so the text must outlive the parse; the callers pass string
    // literals.
    bool fail(const char *why) {
        why_ = why;
        return false;
    }

    // Needs the cursor on a separator. Lines are counted only here, since comments and statements
    // stop in front of a line break and leave it to parse().
    void separator() {
        if (peek() == '\n') {
            ++line_;
        }
        ++pos_;
    }

    // Spaces and comments; never a line break, which ends a statement.
    void skip_blank() {
        while (!at_end()) {
            const uint8_t c = peek();
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                while (!at_end() && peek() != '\n') {
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    // Leaves the cursor and the failure text untouched when no name starts here, so the caller
    // words the error.
    bool name(std::string *out) {
        if (at_end() || !is_name_start(peek())) {
            return false;
        }
        const uint32_t start = pos_;
        while (!at_end() && is_name_char(peek())) {
            ++pos_;
        }
        out->assign(reinterpret_cast<const char *>(code_ + start), pos_ - start);
        return true;
    }

    bool number(uint32_t *out) {
        int base = 10;
        if (length_ - pos_ >= 2 && peek() == '0' && (code_[pos_ + 1] == 'x' || code_[pos_ + 1] == 'X')) {
            base = 16;
            pos_ += 2;
        }
        uint64_t value = 0;
        uint32_t digits = 0;
        int d = 0;
        while (!at_end() && (d = digit_value(peek(), base)) >= 0) {
            value = value * base + static_cast<uint64_t>(d);
            // Tested after each digit, before the 64-bit value itself could overflow: 4294967295
            // passes, 4294967296 fails.
            if (value > UINT32_MAX) {
                return fail("number does not fit 32 bits");
            }
            ++pos_;
            ++digits;
        }
        // Catches a bare 0x, and digits that run into name characters, such as 12ab or 1.5.
        if (digits == 0 || (!at_end() && is_name_char(peek()))) {
            return fail("malformed number");
        }
        *out = static_cast<uint32_t>(value);
        return true;
    }

    bool operand(ScriptOperand *out) {
        skip_blank();
        // Each '-' flips the sign that statement_of() preset from the joining operator: in 5 - -3
        // it goes from true back to false, so 3 is added.
        while (!at_end() && peek() == '-') {
            out->negative = !out->negative;
            ++pos_;
            skip_blank();
        }
        if (at_end()) {
            return fail("expected a value");
        }
        const uint8_t c = peek();
        if (c >= '0' && c <= '9') {
            out->kind = ScriptOperand::Kind::Number;
            return number(&out->value);
        }
        if (c == '@') {
            ++pos_;
            std::string arg;
            // A name's position here becomes the index into ScriptArguments::values, so the two
            // must keep the same order.
            static const char *const kArguments[] = {"key", "a", "b", "c", "d", "e"};
            if (name(&arg)) {
                for (uint32_t i = 0; i < 6; ++i) {
                    if (arg == kArguments[i]) {
                        out->kind = ScriptOperand::Kind::Argument;
                        out->value = i;
                        return true;
                    }
                }
            }
            return fail("unknown argument (@key, @a to @e)");
        }
        out->kind = ScriptOperand::Kind::Variable;
        return name(&out->name) || fail("expected a value");
    }

    bool statement_of(ScriptStatement *statement) {
        if (!name(&statement->target)) {
            return fail("expected a variable name");
        }
        skip_blank();
        if (!at_end() && peek() == '=') {
            statement->op = ScriptStatement::Op::Assign;
            ++pos_;
        } else if (length_ - pos_ >= 2 && (peek() == '+' || peek() == '-') && code_[pos_ + 1] == '=') {
            statement->op = peek() == '+' ? ScriptStatement::Op::Add : ScriptStatement::Op::Subtract;
            pos_ += 2;
        } else {
            return fail("expected '=', '+=' or '-='");
        }
        bool negative = false;
        while (true) {
            ScriptOperand value;
            value.negative = negative;
            if (!operand(&value)) {
                return false;
            }
            statement->operands.push_back(std::move(value));
            skip_blank();
            if (at_end() || peek() == ';' || peek() == '\n') {
                return true;
            }
            if (peek() != '+' && peek() != '-') {
                return fail("unexpected character");
            }
            negative = peek() == '-';
            ++pos_;
        }
    }

    const uint8_t *code_;
    uint32_t length_;
    uint32_t pos_ = 0;
    uint32_t line_ = 1;
    const char *why_ = "";
};

// Uses find() rather than operator[], so reading an unset name does not add it to the map.
uint32_t read_variable(const Variables &variables, const std::string &name) {
    auto found = variables.find(name);
    return found != variables.end() ? static_cast<uint32_t>(found->second) : 0;
}

}  // namespace

bool script_compile(const uint8_t *code, uint32_t length, ScriptProgram *program, std::string *error) {
    program->statements.clear();
    if (code == nullptr && length != 0) {
        if (error != nullptr) {
            *error = "no code";
        }
        return false;
    }
    Parser parser(code, length);
    if (!parser.parse(program, error)) {
        program->statements.clear();
        return false;
    }
    return true;
}

void script_run(const ScriptProgram &program, const ScriptArguments &arguments, Variables *variables) {
    for (const ScriptStatement &statement : program.statements) {
        uint32_t value = 0;
        for (const ScriptOperand &operand : statement.operands) {
            uint32_t v = operand.value;
            if (operand.kind == ScriptOperand::Kind::Variable) {
                v = read_variable(*variables, operand.name);
            } else if (operand.kind == ScriptOperand::Kind::Argument) {
                v = arguments.values[operand.value];
            }
            // Unsigned arithmetic gives the wraparound that signed overflow would leave undefined:
            // 0 - 1 becomes 0xFFFFFFFF, stored as -1.
            value = operand.negative ? value - v : value + v;
        }
        // Creates a missing target as 0, so x += 3 on an unset x stores 3. It is written only
        // after the whole expression is folded, so x = x + 1 uses the old x.
        int32_t &target = (*variables)[statement.target];
        uint32_t result = value;
        if (statement.op == ScriptStatement::Op::Add) {
            result = static_cast<uint32_t>(target) + value;
        } else if (statement.op == ScriptStatement::Op::Subtract) {
            // The expression is subtracted as a whole: with x at 10, x -= 2 - 5 folds to -3 and
            // leaves 13.
            result = static_cast<uint32_t>(target) - value;
        }
        target = static_cast<int32_t>(result);
    }
}

}  // namespace host
