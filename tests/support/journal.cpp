/*
 * Prints and searches journal entries, and wraps an allocator so that its frees are journaled too.
 * The runtime sees only the Allocator at the start of a Hook; the static operations cast that
 * pointer back to the Hook and reach the wrapped allocator through its owner.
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
                // An entry that holds the word twice is still returned once.
                break;
            }
        }
    }
    return found;
}

JournalingAllocator::JournalingAllocator(TrackingAllocator &inner, Journal &journal)
    : inner_(inner), journal_(journal) {
    // One operation table serves all instances, since what differs between them is found through
    // the hook's owner.
    static const AllocatorOps ops = {&JournalingAllocator::alloc_op, &JournalingAllocator::free_op};
    hook_.base.ops = &ops;
    hook_.owner = this;
}

void *JournalingAllocator::alloc_op(Allocator *self, size_t size) {
    Allocator *inner = reinterpret_cast<Hook *>(self)->owner->inner_.get();
    return inner->ops->alloc(inner, size);
}

void JournalingAllocator::free_op(Allocator *self, void *block) {
    JournalingAllocator *owner = reinterpret_cast<Hook *>(self)->owner;
    // A null free is passed on but leaves no entry.
    if (block != nullptr) {
        owner->journal_.add("free", {word(block)});
    }
    Allocator *inner = owner->inner_.get();
    inner->ops->free(inner, block);
}

}  // namespace testkit
