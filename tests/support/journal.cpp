/*
 * Keeps an ordered list of named calls with their argument words and lets a test run code at the
 * moment one is recorded. An entry is appended before its action starts, so the action already
 * finds it. The allocator half forwards to an inner allocator and adds non-null frees to the same
 * list.
 */
#include "support/journal.h"

namespace testkit {

std::ostream &operator<<(std::ostream &out, const Entry &entry) {
    out << entry.what << "(";
    for (size_t i = 0; i < entry.words.size(); ++i) {
        out << (i != 0 ? ", " : "") << "0x" << std::hex << entry.words[i] << std::dec;
    }
    return out << ")";
}

void Journal::add(std::string what, std::vector<rt_word> words) {
    entries_.push_back({what, std::move(words)});
    auto hook = hooks_.find(what);
    // If an action for "free" frees another block, that entry is recorded too but returns here
    // instead of recursing; actions set for other names still run.
    if (hook == hooks_.end() || running_.count(what) != 0) {
        return;
    }
    // A copy: the action may set or remove hooks.
    const std::function<void()> action = hook->second;
    running_.insert(what);
    action();
    running_.erase(what);
}

void Journal::on_add(const std::string &what, std::function<void()> action) {
    if (action) {
        hooks_[what] = std::move(action);
    } else {
        hooks_.erase(what);
    }
}

std::ptrdiff_t Journal::find(const std::string &what, const std::vector<rt_word> &words) const {
    const Entry wanted{what, words};
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i] == wanted) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

std::vector<Entry> Journal::mentioning(rt_word w) const {
    std::vector<Entry> found;
    for (const Entry &entry : entries_) {
        for (rt_word x : entry.words) {
            if (x == w) {
                found.push_back(entry);
                // Stops at the first match, so an entry holding the word twice is listed once.
                break;
            }
        }
    }
    return found;
}

JournalingAllocator::JournalingAllocator(TrackingAllocator &inner, Journal &journal)
    : inner_(inner), journal_(journal) {
    static const AllocatorOps ops = {&JournalingAllocator::alloc_op, &JournalingAllocator::free_op};
    hook_.base.ops = &ops;
    hook_.owner = this;
}

void *JournalingAllocator::alloc_op(Allocator *self, size_t size) {
    // The cast relies on base being the first member of Hook.
    Allocator *inner = reinterpret_cast<Hook *>(self)->owner->inner_.get();
    return inner->ops->alloc(inner, size);
}

void JournalingAllocator::free_op(Allocator *self, void *block) {
    JournalingAllocator *owner = reinterpret_cast<Hook *>(self)->owner;
    if (block != nullptr) {
        // Recorded before the block goes back, so an action on "free" runs while it is still
        // allocated.
        owner->journal_.add("free", {word(block)});
    }
    Allocator *inner = owner->inner_.get();
    inner->ops->free(inner, block);
}

}  // namespace testkit
