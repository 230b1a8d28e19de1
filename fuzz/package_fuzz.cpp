// Fuzz target: package bytes of any kind but the folder kind, opened over
// memory and over a stream, with every entry read by index and by name,
// verified and not, and checked. In the failing mode (fuzz_allocator.h) an
// open or a read that met the failed allocation must fail.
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

void read_everything(const fuzz::CountingAllocator &counting, PackageReader *reader) {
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
        fuzz::Watch read(counting);
        int status = package_read_index(reader, i, &data, &length);
        read.reported(status != PKG_OK);
        if (status == PKG_OK) {
            if (first_of_name && length != size) {
                __builtin_trap();
            }
            release(reader, data);
        }
        fuzz::Watch unverified(counting);
        status = package_read_index_unverified(reader, i, &data, &length);
        unverified.reported(status != PKG_OK);
        if (status == PKG_OK) {
            release(reader, data);
        }
        fuzz::Watch by_name(counting);
        status = package_read_unverified(reader, name, &data, &length);
        by_name.reported(status != PKG_OK);
        if (status == PKG_OK) {
            release(reader, data);
        }
        fuzz::Watch check(counting);
        check.reported(package_check(reader, name) != PKG_OK);
    }
    if (!skipped) {
        fuzz::Watch check(counting);
        check.reported(package_check_all(reader) != PKG_OK);
    }
}

void open_and_read(fuzz::CountingAllocator &counting, const uint8_t *bytes, size_t size) {
    fuzz::Watch open(counting);
    PackageReader *reader = package_open_buffer(&counting.base, bytes, static_cast<uint32_t>(size));
    open.reported(reader == nullptr);
    // Folder packages name places on this machine's file system; the
    // fuzzer stays off it.
    if (reader != nullptr && reader->kind != PACKAGE_KIND_FOLDER) {
        read_everything(counting, reader);
    }
    package_close(reader);

    MemoryStream stream;
    memory_stream_init(&stream, bytes, static_cast<uint32_t>(size));
    fuzz::Watch open_stream(counting);
    reader = package_open_stream(&counting.base, reinterpret_cast<Stream *>(&stream));
    open_stream.reported(reader == nullptr);
    if (reader != nullptr && reader->kind != PACKAGE_KIND_FOLDER) {
        uint32_t count = 0;
        const char *name = nullptr;
        uint8_t *data = nullptr;
        uint32_t length = 0;
        if (package_entry_count(reader, &count) == PKG_OK && count > 0 &&
            package_entry_name(reader, count - 1, &name) == PKG_OK) {
            fuzz::Watch read(counting);
            const int status = package_read(reader, name, &data, &length);
            read.reported(status != PKG_OK);
            if (status == PKG_OK) {
                release(reader, data);
            }
        }
    }
    package_close(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    fuzz::run([&](fuzz::CountingAllocator &counting) { open_and_read(counting, bytes, size); },
              fuzz::input_hash(bytes, size));
    return 0;
}
