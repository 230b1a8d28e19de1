#include "host/tick_log.h"

#include <cerrno>
#include <cstring>

namespace host {

namespace {

std::string pair(int32_t a, int32_t b) {
    return std::to_string(a) + "," + std::to_string(b);
}

// Negative means unknown here, so this suits page and focus but not scroll, where -32 is a real
// value and goes through pair.
std::string known(int32_t value) {
    return value < 0 ? "-" : std::to_string(value);
}

}  // namespace

std::string escape_field(const std::string &text) {
    std::string out;
    for (char ch : text) {
        // Plain char may be signed; without the cast, byte 0xC3 could be sign-extended and print
        // as FFFFFFC3 instead of \xC3.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '=' || c == '[' || c == ']' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : " ") + escape_field(items[i]);
    }
    return text;
}

}  // namespace

std::string format_tick_line(const TickRecord &r) {
    std::string line = "tick=" + std::to_string(r.tick);
    line += " pad=";
    line += r.has_pad ? pair(r.pad_x, r.pad_y) + (r.pad_down ? ",down" : ",up") : "-";
    line += " pointer=";
    line += r.has_pointer ? pair(r.pointer_x, r.pointer_y) : "-";
    line += " page=" + known(r.page);
    line += " focus=" + known(r.focused_part);
    line += " scroll=" + pair(r.scroll_x, r.scroll_y);
    line += " changed=[";
    for (std::size_t i = 0; i < r.changed.size(); ++i) {
        // Escaping the name leaves the bare '=' as the separator: "a b" with value 5 becomes
        // a\x20b=5.
        line += (i == 0 ? "" : " ") + escape_field(r.changed[i].name) + "=" + std::to_string(r.changed[i].value);
    }
    line += "] messages=[" + joined(r.messages) + "]";
    if (!r.failures.empty()) {
        line += " failed=[" + joined(r.failures) + "]";
    }
    return line;
}

std::vector<VariableValue> VariableWatch::changes(const std::vector<VariableValue> &current) {
    std::vector<VariableValue> changed;
    for (const VariableValue &v : current) {
        // emplace leaves an existing entry alone, so it->second is still the old value for the
        // comparison. Values 3, 3, 4 over three calls report the first and the last. A variable
        // absent from a call keeps its remembered value.
        auto [it, inserted] = last_.emplace(v.name, v.value);
        if (inserted || it->second != v.value) {
            it->second = v.value;
            changed.push_back(v);
        }
    }
    return changed;
}

// Closes a log still open but cannot report a failure; call close first to learn of one.
TickLog::~TickLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool TickLog::open(const std::string &path, std::string *error) {
    if (file_ != nullptr) {
        *error = "the tick log is already open";
        return false;
    }
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    if (std::fputs("# tick pad pointer page focus scroll changed messages\n", file_) < 0) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool TickLog::write(const TickRecord &record, std::string *error) {
    if (file_ == nullptr) {
        *error = "the tick log is not open";
        return false;
    }
    const std::string line = format_tick_line(record) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        said_ = true;
        return false;
    }
    return true;
}

bool TickLog::close(std::string *error) {
    if (file_ == nullptr) {
        return true;
    }
    const bool failed = std::ferror(file_) != 0;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed || !closed) {
        if (!said_ || !closed) {
            *error = "cannot write " + path_ + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        }
        return false;
    }
    return true;
}

}  // namespace host
