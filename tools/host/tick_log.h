// The per-tick log: one line per tick with what the host saw of the content
// and the module: the pad, the pointer, the page, the focused part, the
// scroll, the content variables that changed and the messages the host's
// window received. The loop fills a TickRecord each tick and writes it.
//
// A line reads, for example,
//   tick=12 pad=120,60,down pointer=120,200 page=0 focus=3501 scroll=0,-32
//   changed=[menu.i_skip=0] messages=[key:SELECT]
// (on one line), followed by failed=[...] on a tick where something failed.
// A value that is not known is "-". Names and message texts
// come from content, so every byte outside printable ASCII, a space, '=',
// '[', ']' and '\' is written as \xHH: a line is always one line of fields.
#ifndef HOST_TICK_LOG_H
#define HOST_TICK_LOG_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace host {

constexpr const char *kTickLogName = "ticks.log";

struct VariableValue {
    std::string name;
    int32_t value = 0;
};

struct TickRecord {
    uint32_t tick = 0;
    bool has_pad = false;  // the script's pointer on the pad
    int pad_x = 0;
    int pad_y = 0;
    bool pad_down = false;
    bool has_pointer = false;  // the module's pointer on the screen
    int32_t pointer_x = 0;
    int32_t pointer_y = 0;
    int32_t page = -1;          // 0-based; -1 when there is none
    int32_t focused_part = -1;  // -1 when nothing has the focus
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    std::vector<VariableValue> changed;
    std::vector<std::string> messages;
    // Steps of the tick that answered a failing status, "step:STATUS_...";
    // the line shows them only when there are any.
    std::vector<std::string> failures;
};

// The line of a record, without its newline.
std::string format_tick_line(const TickRecord &record);
// `text` with the bytes a field may not hold escaped as \xHH.
std::string escape_field(const std::string &text);

// Remembers the values last seen and answers those that differ, in the order
// given; every variable counts as changed the first time it is seen.
class VariableWatch {
public:
    std::vector<VariableValue> changes(const std::vector<VariableValue> &current);

private:
    std::map<std::string, int32_t> last_;
};

class TickLog {
public:
    TickLog() = default;
    TickLog(const TickLog &) = delete;
    TickLog &operator=(const TickLog &) = delete;
    ~TickLog();

    // Creates or empties the file and writes a first line naming the fields.
    bool open(const std::string &path, std::string *error);
    bool write(const TickRecord &record, std::string *error);
    // Flushes and closes; false when anything written was lost, with a
    // reason unless a failed write gave it already.
    bool close(std::string *error);
    const std::string &path() const { return path_; }

private:
    std::FILE *file_ = nullptr;
    std::string path_;
    bool said_ = false;  // a failed write gave its reason
};

}  // namespace host

#endif
