/*
 * Turns the text of a gesture script into a list of pad gestures, each stamped with its tick. A
 * file is read whole, the built-in script comes as a string, and both go through
 * parse_gesture_script, which cuts the text into lines and hands them in order to one Parser. The
 * parser carries the tick, the pointer and the button from line to line, so a command's meaning
 * depends on the lines before it, and finish comes last. A bad line is recorded and parsing goes
 * on, so one run reports the mistakes of the whole script.
 */
#include "host/gesture_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {

namespace {

constexpr int kStartX = kPadWidth / 2;
constexpr int kStartY = kPadHeight / 2;
// Digits beyond this many are not worth reading: the value is out of range.
constexpr int64_t kNumberCap = int64_t{1} << 40;

enum class Command { TickLength, Press, Release, DoubleClick, Move, Wait };

// The value counts leave out the command word itself, and usage is the form shown in the message
// when a count is wrong.
struct CommandSpec {
    const char *name;
    Command command;
    std::size_t min_values;
    std::size_t max_values;
    const char *usage;
};

// These limits are what lets run read its values by index without a check of its own: only move
// has an optional value, which run detects by the count of three.
constexpr CommandSpec kCommands[] = {
    {"tick-length", Command::TickLength, 1, 1, "tick-length MS"},
    {"press", Command::Press, 2, 2, "press X Y"},
    {"release", Command::Release, 0, 0, "release"},
    {"double-click", Command::DoubleClick, 2, 2, "double-click X Y"},
    {"move", Command::Move, 2, 3, "move X Y [TICKS]"},
    {"wait", Command::Wait, 1, 1, "wait TICKS"},
};

// A word of the file as it may appear in a message: bytes outside printable
// ASCII are escaped and long words cut, so a message stays one short line.
std::string quoted(std::string_view word) {
    // The limit counts bytes of the word, not of the output: 32 escaped bytes become 128
    // characters.
    constexpr std::size_t kMax = 32;
    std::string out = "\"";
    for (std::size_t i = 0; i < word.size() && i < kMax; ++i) {
        // Plain char may be signed; without the cast the byte 0xE9 would reach the format as a
        // negative int and print as FFFFFFE9.
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (word.size() > kMax) {
        out += "...";
    }
    return out + "\"";
}

// Whole decimal numbers with an optional minus sign; anything else is not a
// number. Values beyond kNumberCap stay at the cap, which no range admits.
bool read_number(std::string_view word, int64_t *value) {
    std::size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (negative) {
        i = 1;
    }
    // Catches both an empty word and a lone minus sign.
    if (i == word.size()) {
        return false;
    }
    int64_t v = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') {
            return false;
        }
        // Capping at every digit keeps the sum from overflowing, as ten times the cap still fits
        // easily in 64 bits. The loop runs on after the cap, so a stray letter behind many digits
        // still makes the word no number.
        v = std::min(kNumberCap, v * 10 + (word[i] - '0'));
    }
    *value = negative ? -v : v;
    return true;
}

// The words are views into the line, so they last only as long as the script text does.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        // Blanks at the end of the line leave nothing after them, and no empty word is stored.
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// Rounds half away from zero, so a move ends exactly on its target.
int step_towards(int from, int to, uint32_t step, uint32_t steps) {
    // Widened before the product: an int times a uint32_t is unsigned, which would turn a move to
    // the left or upwards into a huge positive span.
    const int64_t span = static_cast<int64_t>(to - from) * step;
    const int64_t half = steps / 2;
    // Half a divisor is added away from zero because the division truncates towards it. From 120
    // to 110 in 4 steps: step 1 gives (-10 - 2) / 4 = -3, so 117; then 115, 112 and, at step 4,
    // (-40 - 2) / 4 = -10, so 110.
    return from + static_cast<int>((span >= 0 ? span + half : span - half) / static_cast<int64_t>(steps));
}

class Parser {
public:
    explicit Parser(const std::string &name) { result_.script.name = name; }

    void line(std::string_view text, int number) {
        line_ = number;
        const std::size_t comment = text.find('#');
        if (comment != std::string_view::npos) {
            text = text.substr(0, comment);
        }
        // Lines ending in CR LF would otherwise give a last word such as "release\r", which
        // matches no command. When the line has a comment, the CR has already gone with it.
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        const std::vector<std::string_view> words = split_words(text);
        if (words.empty()) {
            return;
        }
        const CommandSpec *spec = nullptr;
        for (const CommandSpec &c : kCommands) {
            if (words[0] == c.name) {
                spec = &c;
            }
        }
        if (spec == nullptr) {
            error("unknown command " + quoted(words[0]));
            return;
        }
        const std::size_t count = words.size() - 1;
        if (count < spec->min_values || count > spec->max_values) {
            error(std::string("wrong number of values for \"") + spec->name + "\": expected " + spec->usage);
            return;
        }
        values_.assign(words.begin() + 1, words.end());
        run(*spec);
    }

    // The length covers time spent and gestures alike: a lone press at tick 0 gives 1 tick, and a
    // press followed by "wait 5" gives 5. Looking at the last gesture is enough, because they are
    // added in tick order. The result is moved out, so the parser is spent afterwards.
    ScriptParse finish() {
        GestureScript &script = result_.script;
        script.tick_count = tick_;
        if (!script.gestures.empty()) {
            script.tick_count = std::max(tick_, script.gestures.back().tick + 1);
        }
        return std::move(result_);
    }

private:
    void error(const std::string &message) { result_.errors.push_back({result_.script.name, line_, message}); }

    // Reads value k and checks its range; on failure reports and answers false.
    bool value(std::size_t k, const char *what, int64_t low, int64_t high, const char *range_words, int64_t *out) {
        if (!read_number(values_[k], out)) {
            error(std::string(what) + " " + quoted(values_[k]) + " is not a whole number");
            return false;
        }
        if (*out < low || *out > high) {
            char range[96];
            std::snprintf(range, sizeof range, " (%lld to %lld)", static_cast<long long>(low),
                          static_cast<long long>(high));
            // The word can go in unescaped here, since read_number has accepted it as digits with
            // an optional minus sign.
            error(std::string(what) + " " + std::string(values_[k].substr(0, 24)) + " is " + range_words + range);
            return false;
        }
        return true;
    }

    bool point(int *x, int *y) {
        int64_t vx = 0;
        int64_t vy = 0;
        // Both coordinates are read before the results are combined, so a line with two bad values
        // gets two errors.
        const bool x_ok = value(0, "x", 0, kPadWidth - 1, "outside the pad", &vx);
        const bool y_ok = value(1, "y", 0, kPadHeight - 1, "outside the pad", &vy);
        *x = static_cast<int>(vx);
        *y = static_cast<int>(vy);
        return x_ok && y_ok;
    }

    // Ticks of a move or a wait; answers 0 after reporting a bad value.
    uint32_t ticks(std::size_t k) {
        int64_t n = 0;
        // Zero can stand for failure because the accepted range starts at 1.
        return value(k, "tick count", 1, kMaxScriptTicks, "out of range", &n) ? static_cast<uint32_t>(n) : 0;
    }

    // Reports, once, a script that needs ticks past the limit.
    bool fits(uint64_t ticks) {
        // Exactly kMaxScriptTicks is still allowed: "wait 100000" passes, but a press after it
        // needs 100001 ticks and is reported. From then on every answer is false, so time stands
        // still and no more gestures are added.
        if (!too_long_ && ticks > kMaxScriptTicks) {
            too_long_ = true;
            error("the script runs past " + std::to_string(kMaxScriptTicks) + " ticks");
        }
        return !too_long_;
    }

    // Moves the script's time on; false once the script has run too long.
    bool pass(uint32_t n) {
        if (!fits(static_cast<uint64_t>(tick_) + n)) {
            return false;
        }
        tick_ += n;
        return true;
    }

    // A gesture at tick t makes the script t + 1 ticks long.
    void add(GestureKind kind, uint32_t tick, int x, int y) {
        if (fits(static_cast<uint64_t>(tick) + 1)) {
            result_.script.gestures.push_back({tick, kind, x, y, line_});
        }
    }

    void run(const CommandSpec &spec) {
        int x = 0;
        int y = 0;
        switch (spec.command) {
            case Command::TickLength: {
                int64_t ms = 0;
                if (tick_length_line_ != 0) {
                    error("tick-length given twice (first on line " + std::to_string(tick_length_line_) + ")");
                    return;
                }
                // Noted before the value is checked, so a second tick-length is reported even when
                // the first was bad.
                tick_length_line_ = line_;
                if (value(0, "tick length", 1, kMaxTickMilliseconds, "out of range", &ms)) {
                    result_.script.tick_ms = static_cast<uint32_t>(ms);
                }
                return;
            }
            case Command::Press:
            case Command::DoubleClick: {
                const bool ok = point(&x, &y);
                if (down_) {
                    error(std::string("\"") + spec.name + "\" while the button is already down");
                }
                // Set even after an error, so that the release that follows is not reported as
                // well.
                down_ = true;
                if (ok) {
                    x_ = x;
                    y_ = y;
                    add(spec.command == Command::Press ? GestureKind::Press : GestureKind::DoubleClick, tick_, x, y);
                }
                return;
            }
            case Command::Release:
                if (!down_) {
                    error("\"release\" while the button is up");
                }
                down_ = false;
                add(GestureKind::Release, tick_, x_, y_);
                return;
            case Command::Move: {
                const bool ok = point(&x, &y);
                // Read even when the point is bad, so that a wrong tick count on the same line is
                // reported too.
                const uint32_t n = values_.size() == 3 ? ticks(2) : 1;
                if (!ok || n == 0) {
                    return;
                }
                const uint32_t start = tick_;
                // This asks for the same limit as the last step's add, start + n ticks, so a move
                // is added whole or not at all.
                if (!pass(n)) {
                    return;
                }
                for (uint32_t k = 1; k <= n; ++k) {
                    // Each step is measured from where the move began, so rounding does not build
                    // up; x_ and y_ must therefore stay unchanged until the loop ends. From (120,
                    // 60) at tick 5, "move 130 60 2" gives (125, 60) at tick 5 and (130, 60) at
                    // tick 6, and the script stands at tick 7.
                    add(GestureKind::Move, start + k - 1, step_towards(x_, x, k, n), step_towards(y_, y, k, n));
                }
                x_ = x;
                y_ = y;
                return;
            }
            case Command::Wait: {
                const uint32_t n = ticks(0);
                if (n != 0) {
                    // The answer can be dropped, as fits has already reported a script that is too
                    // long.
                    pass(n);
                }
                return;
            }
        }
    }

    ScriptParse result_;
    // Views into the script text, replaced for each command that is run.
    std::vector<std::string_view> values_;
    int line_ = 0;
    uint32_t tick_ = 0;
    int x_ = kStartX;
    int y_ = kStartY;
    bool down_ = false;
    bool too_long_ = false;
    // Zero means none seen yet, as lines are numbered from 1.
    int tick_length_line_ = 0;
};

}  // namespace

std::string ScriptError::text() const {
    if (line == 0) {
        return file + ": " + message;
    }
    return file + ":" + std::to_string(line) + ": " + message;
}

ScriptParse parse_gesture_script(std::string_view text, const std::string &name) {
    Parser parser(name);
    int number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parser.line(text.substr(0, end), number++);
        // The last line may lack a newline. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return parser.finish();
}

ScriptParse load_gesture_script(const std::string &path) {
    const auto failed = [&path](const std::string &message) {
        ScriptParse parse;
        parse.script.name = path;
        parse.errors.push_back({path, 0, message});
        return parse;
    };
    // A folder opens as a stream on some systems and reads as empty.
    std::error_code ignored;
    // The error_code form does not throw; a path that does not exist answers false here and fails
    // at the open below.
    if (std::filesystem::is_directory(path, ignored)) {
        return failed(std::string("cannot read the gesture script: ") + std::strerror(EISDIR));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return failed(std::string("cannot read the gesture script: ") + std::strerror(errno));
    }
    std::string text;
    char chunk[4096];
    // The last, short chunk sets the stream's fail state although it delivered bytes, so the count
    // is tested too: 5000 bytes arrive as 4096, then 904.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Checked per chunk, so an oversized file is given up early instead of being read to its
        // end.
        if (text.size() > kMaxScriptBytes) {
            return failed("the gesture script is larger than " + std::to_string(kMaxScriptBytes) + " bytes");
        }
    }
    // End of file has set the fail state by now in any case; only bad tells a real read error.
    if (in.bad()) {
        return failed(std::string("cannot read the gesture script: ") + std::strerror(errno));
    }
    return parse_gesture_script(text, path);
}

ScriptParse default_gesture_script() {
    return parse_gesture_script(kDefaultGestureScript, kDefaultScriptName);
}

const char *gesture_name(GestureKind kind) {
    switch (kind) {
        case GestureKind::Move:
            return "move";
        case GestureKind::Press:
            return "press";
        case GestureKind::Release:
            return "release";
        case GestureKind::DoubleClick:
            return "double-click";
    }
    return "?";
}

}  // namespace host
