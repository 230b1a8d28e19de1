// A caller's stream for tests: it serves a byte vector through its own
// StreamOps table, counts the calls to each slot and can lie about its size.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "loading/stream.h"

namespace testkit {

class TestStream {
public:
    explicit TestStream(std::vector<uint8_t> bytes);
    TestStream(const TestStream &) = delete;
    TestStream &operator=(const TestStream &) = delete;

    Stream *get() { return reinterpret_cast<Stream *>(&hook_); }
    operator Stream *() { return get(); }

    // Calls made to each of the eight slots, in table order.
    const std::array<uint64_t, 8> &calls() const { return calls_; }
    uint64_t total_calls() const;
    // Bytes asked for by each stream_read call, in order.
    const std::vector<uint32_t> &read_sizes() const { return read_sizes_; }
    // Where each stream_read call began.
    const std::vector<uint32_t> &read_positions() const { return read_positions_; }
    void reset_counters();

    // stream_size answers this instead of the truth.
    void report_size(uint32_t size) { reported_size_ = size; }
    // Changes the bytes served from now on.
    std::vector<uint8_t> &bytes() { return bytes_; }
    uint32_t position() const;

    // Runs as each call is served, before its bytes are: a caller's stream
    // may call the engine back from there.
    std::function<void()> on_call;

private:
    static TestStream *owner(Stream *s);
    static void read(Stream *s, void *buffer, uint32_t n);
    static uint8_t read_u8(Stream *s);
    static uint16_t read_u16(Stream *s);
    static uint32_t read_u32(Stream *s);
    static void skip(Stream *s, uint32_t n);
    static int at_end(Stream *s);
    static void seek(Stream *s, int32_t offset, uint16_t origin);
    static uint32_t size(Stream *s);
    Stream *memory();

    struct Hook {
        const StreamOps *ops;  // first, as the runtime expects
        TestStream *owner;
    };
    Hook hook_;
    std::vector<uint8_t> bytes_;
    MemoryStream memory_;
    std::array<uint64_t, 8> calls_{};
    std::vector<uint32_t> read_sizes_;
    std::vector<uint32_t> read_positions_;
    std::optional<uint32_t> reported_size_;
};

}  // namespace testkit
