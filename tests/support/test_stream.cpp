/*
 * Each slot function finds its TestStream behind the Stream pointer and raises its own counter,
 * and the bytes then come from a memory stream laid over the vector. memory() stands between the
 * two: it runs the hook and re-aims the memory stream, so the hook sees the call already counted.
 * A size set by the test is answered without the memory stream.
 */
#include "support/test_stream.h"

#include <numeric>

namespace testkit {

TestStream::TestStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    // The order ties each slot to its index in calls_, from 0 for read to 7 for size.
    static const StreamOps ops = {&TestStream::read, &TestStream::read_u8, &TestStream::read_u16, &TestStream::read_u32,
                                  &TestStream::skip, &TestStream::at_end,  &TestStream::seek,     &TestStream::size};
    hook_.ops = &ops;
    hook_.owner = this;
    memory_stream_init(&memory_, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
}

uint64_t TestStream::total_calls() const {
    return std::accumulate(calls_.begin(), calls_.end(), uint64_t{0});
}

void TestStream::reset_counters() {
    // Position, bytes and a reported size stay as they are, so a test can measure one step in
    // mid-stream.
    calls_.fill(0);
    read_sizes_.clear();
    read_positions_.clear();
}

uint32_t TestStream::position() const {
    return static_cast<uint32_t>(memory_.cursor - memory_.begin);
}

TestStream *TestStream::owner(Stream *s) {
    return reinterpret_cast<Hook *>(s)->owner;
}

// The bytes may have been changed since the last call: the memory stream
// follows them, keeping its position.
Stream *TestStream::memory() {
    if (on_call) {
        on_call();
    }
    // Carried as an offset, since a vector that grew may hold its bytes at a new address.
    uint32_t at = position();
    memory_stream_init(&memory_, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    memory_stream_seek(reinterpret_cast<Stream *>(&memory_), static_cast<int32_t>(at), STREAM_FROM_BEGIN);
    return reinterpret_cast<Stream *>(&memory_);
}

void TestStream::read(Stream *s, void *buffer, uint32_t n) {
    TestStream *t = owner(s);
    ++t->calls_[0];
    t->read_sizes_.push_back(n);
    // Noted before the read moves the cursor: 4 bytes read at offset 10 are logged as 10, not 14.
    t->read_positions_.push_back(t->position());
    memory_stream_read(t->memory(), buffer, n);
}

uint8_t TestStream::read_u8(Stream *s) {
    ++owner(s)->calls_[1];
    return memory_stream_read_u8(owner(s)->memory());
}

uint16_t TestStream::read_u16(Stream *s) {
    ++owner(s)->calls_[2];
    return memory_stream_read_u16(owner(s)->memory());
}

uint32_t TestStream::read_u32(Stream *s) {
    ++owner(s)->calls_[3];
    return memory_stream_read_u32(owner(s)->memory());
}

void TestStream::skip(Stream *s, uint32_t n) {
    ++owner(s)->calls_[4];
    memory_stream_skip(owner(s)->memory(), n);
}

int TestStream::at_end(Stream *s) {
    ++owner(s)->calls_[5];
    return memory_stream_at_end(owner(s)->memory());
}

void TestStream::seek(Stream *s, int32_t offset, uint16_t origin) {
    ++owner(s)->calls_[6];
    memory_stream_seek(owner(s)->memory(), offset, origin);
}

uint32_t TestStream::size(Stream *s) {
    TestStream *t = owner(s);
    ++t->calls_[7];
    return t->reported_size_ ? *t->reported_size_ : memory_stream_size(t->memory());
}

}  // namespace testkit
