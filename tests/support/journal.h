// An ordered record of what happened during a test: plug-in calls, frees and
// anything else a test double reports. One journal shared by an allocator and
// several plug-ins shows the order in which the runtime did things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/allocator.h"
#include "support/tracking_allocator.h"

namespace testkit {

// A word as the runtime passes it: pointers and integers alike.
inline rt_word word(const void *p) {
    return reinterpret_cast<rt_word>(p);
}
inline rt_word word(uint64_t v) {
    return static_cast<rt_word>(v);
}

// One thing that happened: what ("free", "KindHandler.release" ...) and the
// words that went with it, in argument order.
struct Entry {
    std::string what;
    std::vector<rt_word> words;

    bool operator==(const Entry &other) const { return what == other.what && words == other.words; }
    bool operator!=(const Entry &other) const { return !(*this == other); }
};

std::ostream &operator<<(std::ostream &out, const Entry &entry);

class Journal {
public:
    // Records the entry, then runs the re-entrant hook set for its name.
    void add(std::string what, std::vector<rt_word> words);
    // The re-entrant hook: action runs each time an entry named `what` is
    // added, right after it is, so that it runs inside the plug-in or
    // callback that records the call; a test calls the engine back from
    // there. Entries the action itself causes do not run it again. An empty
    // action removes the hook.
    void on_add(const std::string &what, std::function<void()> action);
    const std::vector<Entry> &entries() const { return entries_; }
    void clear() { entries_.clear(); }
    // Index of the first entry equal to (what, words), or -1.
    std::ptrdiff_t find(const std::string &what, const std::vector<rt_word> &words) const;
    // The entries that mention the word anywhere.
    std::vector<Entry> mentioning(rt_word w) const;

private:
    std::vector<Entry> entries_;
    std::map<std::string, std::function<void()>> hooks_;
    std::set<std::string> running_;
};

// An Allocator that hands every request on to a TrackingAllocator (so leaks,
// double frees and injected failures work as usual) and writes each free of a
// real block into a journal as ("free", {block}).
class JournalingAllocator {
public:
    JournalingAllocator(TrackingAllocator &inner, Journal &journal);
    JournalingAllocator(const JournalingAllocator &) = delete;
    JournalingAllocator &operator=(const JournalingAllocator &) = delete;

    Allocator *get() { return &hook_.base; }
    operator Allocator *() { return &hook_.base; }

private:
    static void *alloc_op(Allocator *self, size_t size);
    static void free_op(Allocator *self, void *block);

    struct Hook {
        Allocator base;
        JournalingAllocator *owner;
    };
    Hook hook_;
    TrackingAllocator &inner_;
    Journal &journal_;
};

}  // namespace testkit
