// Fuzz target: package bytes of any kind but the folder kind, opened over
// memory and over a stream, with every entry read by index and by name,
// verified and not, and checked.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>

#include "fuzz_allocator.h"
#include "runtime.h"

namespace {

void release(PackageReader *reader, uint8_t *data) {
    reader->allocator->ops->free(reader->allocator, data);
}

// Output is bounded per input so that a small archive naming one block of
// data many times over cannot stall the run.
constexpr uint64_t kOutputBudget = 256u << 20;

void read_everything(PackageReader *reader) {
    uint32_t count = 0;
    if (package_entry_count(reader, &count) != PKG_OK) {
        return;
    }
    uint64_t budget = kOutputBudget;
    bool skipped = false;
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = nullptr;
        uint32_t size = 0, index = 0;
        if (package_entry_name(reader, i, &name) != PKG_OK || package_entry_size(reader, name, &size) != PKG_OK) {
            __builtin_trap();  // every listed entry has a name and a size
        }
        // With duplicate names, lookups by name find the first of them.
        const bool first_of_name = package_entry_index(reader, name, &index) == PKG_OK && index == i;
        // Four inflations below and one in the final check.
        if (uint64_t{size} * 5 > budget) {
            skipped = true;
            continue;
        }
        budget -= uint64_t{size} * 5;
        uint8_t *data = nullptr;
        uint32_t length = 0;
        if (package_read_index(reader, i, &data, &length) == PKG_OK) {
            if (first_of_name && length != size) {
                __builtin_trap();
            }
            release(reader, data);
        }
        if (package_read_index_unverified(reader, i, &data, &length) == PKG_OK) {
            release(reader, data);
        }
        if (package_read_unverified(reader, name, &data, &length) == PKG_OK) {
            release(reader, data);
        }
        package_check(reader, name);
    }
    if (!skipped) {
        package_check_all(reader);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    fuzz::CountingAllocator allocator = fuzz::counting_allocator();
    PackageReader *reader = package_open_buffer(&allocator.base, bytes, static_cast<uint32_t>(size));
    // Folder packages name places on this machine's file system; the
    // fuzzer stays off it.
    if (reader != nullptr && reader->kind != PACKAGE_KIND_FOLDER) {
        read_everything(reader);
    }
    package_close(reader);

    MemoryStream stream;
    memory_stream_init(&stream, bytes, static_cast<uint32_t>(size));
    reader = package_open_stream(&allocator.base, reinterpret_cast<Stream *>(&stream));
    if (reader != nullptr && reader->kind != PACKAGE_KIND_FOLDER) {
        uint32_t count = 0;
        const char *name = nullptr;
        uint8_t *data = nullptr;
        uint32_t length = 0;
        if (package_entry_count(reader, &count) == PKG_OK && count > 0 &&
            package_entry_name(reader, count - 1, &name) == PKG_OK &&
            package_read(reader, name, &data, &length) == PKG_OK) {
            release(reader, data);
        }
    }
    package_close(reader);

    if (allocator.live != 0) {
        __builtin_trap();  // something was not given back
    }
    return 0;
}
