// The language of the host's key handlers: small programs that read and
// write the content variables.
//
// A handler is statements separated by ';' or line breaks; '#' starts a
// comment that runs to the end of the line. A statement is
//     name = expression      name += expression      name -= expression
// and an expression is operands joined by '+' and '-'. An operand is a
// decimal or 0x-hexadecimal number that fits 32 bits (a leading '-' negates
// it), a variable name, or one of the run's arguments: @key (the key the
// handler runs for, 0 for a plain run) and @a to @e (the low 32 bits of the
// five words of a plain run). A name begins with a letter or '_' and goes on
// with letters, digits, '_' and '.', as in menu.pdta_PD_X_0.
// Variables hold signed 32-bit values; a variable never set reads 0, and
// arithmetic wraps around.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

using Variables = std::map<std::string, int32_t, std::less<>>;

struct ScriptOperand {
    enum class Kind { Number, Variable, Argument } kind = Kind::Number;
    uint32_t value = 0;  // the number, or the argument's index (0 = @key, 1-5 = @a-@e)
    std::string name;    // the variable
    bool negative = false;
};

struct ScriptStatement {
    enum class Op { Assign, Add, Subtract } op = Op::Assign;
    std::string target;
    std::vector<ScriptOperand> operands;
};

struct ScriptProgram {
    std::vector<ScriptStatement> statements;
};

// The six values a run hands to the program: the key, then a to e.
struct ScriptArguments {
    uint32_t values[6] = {};
};

// Compiles handler code; false with the reason and its line in *error for
// code outside the language (the program is then left empty). Throws only
// std::bad_alloc.
bool script_compile(const uint8_t *code, uint32_t length, ScriptProgram *program, std::string *error);

// Runs the statements in order against the variables.
void script_run(const ScriptProgram &program, const ScriptArguments &arguments, Variables *variables);

}  // namespace host
