// A resource resolver for EngineInstance.resolver: answers keys from a
// table the test fills and journals every call as
//   ("Resolver", {context, key bytes 0-3 or the name's first bytes ...}).
// Keys are the name, or for entry indices the 4-byte key the runtime builds
// (index_key). Each answer hands out its bytes by its mode: mode 0 lends
// the stored bytes (writable, living as long as the double), mode 1 lends
// them for copying, any other mode hands over a fresh copy from `allocator`,
// which the resource then owns and frees.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/allocator.h"
#include "engine/status.h"
#include "support/journal.h"

namespace testkit {

struct RecordingResolver {
    struct Answer {
        std::vector<uint8_t> bytes;
        uint32_t mode = 0;
        rt_status status = STATUS_OK;
        bool null_bytes = false;  // answer a null pointer whatever the size
    };

    Journal *journal;
    Allocator *allocator;
    std::map<std::string, Answer> answers;
    std::vector<std::string> keys;  // every key asked for, in order

    RecordingResolver(Journal &j, Allocator *a) : journal(&j), allocator(a) {}

    static std::string index_key(uint32_t entry_plus_one) {
        return std::string{'\0', '\0', static_cast<char>(entry_plus_one >> 8),
                           static_cast<char>(entry_plus_one & 0xFF)};
    }

    // EngineResolver; pass word(&resolver) as the context.
    static rt_status resolve(rt_word context, const char *key, uint32_t *size, uint8_t **bytes, uint32_t *mode) {
        auto *self = reinterpret_cast<RecordingResolver *>(context);
        // A key with a leading NUL is an index key of four bytes.
        std::string k = key[0] == '\0' ? std::string(key, 4) : std::string(key);
        self->keys.push_back(k);
        self->journal->add("Resolver", {context});
        auto it = self->answers.find(k);
        if (it == self->answers.end()) {
            return STATUS_NOT_FOUND;
        }
        Answer &a = it->second;
        if (a.status != STATUS_OK) {
            return a.status;
        }
        *size = static_cast<uint32_t>(a.bytes.size());
        *mode = a.mode;
        if (a.null_bytes) {
            *bytes = nullptr;
        } else if (a.mode == 0 || (a.mode & 1u) != 0) {
            *bytes = a.bytes.data();
        } else {
            auto *copy = static_cast<uint8_t *>(self->allocator->ops->alloc(self->allocator, a.bytes.size() + 1));
            if (copy != nullptr && !a.bytes.empty()) {
                std::memcpy(copy, a.bytes.data(), a.bytes.size());
            }
            *bytes = copy;
        }
        return STATUS_OK;
    }
};

}  // namespace testkit
