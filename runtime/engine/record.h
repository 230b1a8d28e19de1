// The life cycle shared by the runtime's plain records (images, font records
// and the like): records with an `allocator` and a `self_block` field, made
// in place or allocated. Internal to the runtime.
#ifndef RT_ENGINE_RECORD_H
#define RT_ENGINE_RECORD_H

#include "engine/heap.h"
#include "engine/memory.h"

namespace rt {

// Without an allocator, null and a given record is left untouched. With a
// record, that record in place; otherwise a block of sizeof (T) from the
// allocator (null on failure). The record is zeroed, then the allocator and
// the self block (null for a record made in place) are stored.
template <class T>
T *record_create(T *record, Allocator *allocator) {
    if (allocator == nullptr) {
        return nullptr;
    }
    void *self_block = nullptr;
    if (record == nullptr) {
        self_block = heap_alloc(allocator, sizeof(T));
        if (self_block == nullptr) {
            return nullptr;
        }
        record = static_cast<T *>(self_block);
    }
    mem_fill(record, 0, sizeof(T));
    record->allocator = allocator;
    record->self_block = self_block;
    return record;
}

// Zeroes the record, then frees its self block through its allocator when
// both existed. The record may live inside that block, so nothing reads it
// after the free. Null is ignored.
template <class T>
void record_destroy(T *record) {
    if (record == nullptr) {
        return;
    }
    Allocator *allocator = record->allocator;
    void *self_block = record->self_block;
    mem_fill(record, 0, sizeof(T));
    if (self_block != nullptr && allocator != nullptr) {
        heap_free(allocator, self_block);
    }
}

}  // namespace rt

#endif
