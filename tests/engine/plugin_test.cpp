/*
 * Checks how an operation is found in a plug-in's table and how script results are mapped to
 * statuses. Tables are filled here through the typed helpers, through a recording double and in
 * plain C, and then looked up by slot or by operation type. A lookup gives null where a link is
 * missing, so callers test the pointer before they call. The last test is separate and runs a list
 * of values through the status mapping.
 */
#include <gtest/gtest.h>

#include "engine/plugin.h"
#include "support/journal.h"
#include "support/plugin_doubles.h"

// Needs C linkage, since its definition is compiled as C and has an unmangled name.
extern "C" int c_plugin_tables(void);

namespace {

using testkit::Journal;
using testkit::word;

// Returns a value that is easy to recognise, so the call through the table proves that this very
// function was found.
rt_status device_tick(PluginHead *) {
    return 0x1234;
}

// plugin_op answers null for each missing link of the chain record -> table
// -> slot, and the operation itself otherwise.
TEST(PluginOp, NullForEveryMissingLink) {
    // Zeroed first, so the slots that are not set count as empty.
    PluginFn table[OUTPUT_DEVICE_SLOT_COUNT] = {};
    rt::plugin_set<rt::op::DeviceTick>(table, &device_tick);
    PluginHead head{0, nullptr, table};
    PluginHead no_table{0, nullptr, nullptr};

    struct {
        const char *name;
        const PluginHead *record;
        uint32_t slot;
        bool found;
    } const cases[] = {
        {"present", &head, OUTPUT_DEVICE_TICK, true},
        {"empty slot", &head, OUTPUT_DEVICE_SET_BUFFER, false},
        {"no table", &no_table, OUTPUT_DEVICE_TICK, false},
        {"no record", nullptr, OUTPUT_DEVICE_TICK, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(plugin_op(c.record, c.slot) != nullptr, c.found) << c.name;
    }
    auto tick = rt::plugin_fn<rt::op::DeviceTick>(&head);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick(&head), 0x1234);
    EXPECT_EQ(rt::plugin_fn<rt::op::DeviceTick>(&no_table), nullptr);
}

// An operation stored by name is found at its slot and receives its
// arguments in the contract's order.
struct Decoder : testkit::PluginDouble<DECODER_SLOT_COUNT> {
    using PluginDouble::PluginDouble;
    static ImageRec *decode(PluginHead *self, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
        // Turns the record back into its double to reach the journal, and logs the arguments in
        // the order they arrived.
        PluginDouble::self<Decoder>(self).journal->add("decode_png", {word(allocator), word(length), word(bytes)});
        return nullptr;
    }
};

TEST(PluginOp, TypedOperationGetsItsArgumentsInOrder) {
    Journal journal;
    Decoder decoder(journal);
    decoder.offer<rt::op::DecoderDecodePng>(&Decoder::decode);
    EXPECT_EQ(decoder.table[DECODER_DECODE_PNG], reinterpret_cast<PluginFn>(&Decoder::decode));
    // Filling the PNG slot must not make the JPEG lookup succeed.
    EXPECT_EQ(rt::plugin_fn<rt::op::DecoderDecodeJpeg>(decoder.record()), nullptr);

    const uint8_t bytes[3] = {1, 2, 3};
    // Only its address is compared, so it needs no operations.
    Allocator allocator{nullptr};
    auto decode = rt::plugin_fn<rt::op::DecoderDecodePng>(decoder.record());
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(decode(decoder.record(), &allocator, 3, bytes), nullptr);
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries()[0], (testkit::Entry{"decode_png", {word(&allocator), word(3u), word(bytes)}}));

    decoder.withdraw(DECODER_DECODE_PNG);
    EXPECT_EQ(rt::plugin_fn<rt::op::DecoderDecodePng>(decoder.record()), nullptr);
}

TEST(PluginOp, TablesWrittenInCAreFound) {
    // The C function returns its number of failed checks, so 0 means that none failed.
    EXPECT_EQ(c_plugin_tables(), 0);
}

// 0 stays 0, and for the rest the lowest bit decides: 3 and 0x8001 become STATUS_NO_MEMORY, while
// 2 and 0x8000 become STATUS_BAD_DATA.
TEST(ScriptStatus, ZeroStaysOddIsMemoryRestIsBadData) {
    struct {
        rt_status in;
        rt_status out;
    } const cases[] = {
        {0, 0},
        {1, STATUS_NO_MEMORY},
        {3, STATUS_NO_MEMORY},
        {0x8001, STATUS_NO_MEMORY},
        {2, STATUS_BAD_DATA},
        {4, STATUS_BAD_DATA},
        {STATUS_UNSUPPORTED, STATUS_BAD_DATA},
        {0x8000, STATUS_BAD_DATA},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rt::script_status_map(c.in), c.out) << c.in;
    }
}

}  // namespace
