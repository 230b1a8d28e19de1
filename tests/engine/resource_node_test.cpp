/*
 * Tests what a resource node owns and how it gives it back: raw bytes, an image, decoded data and
 * a name. Blocks come from a journaling allocator, so a test can compare the exact order of frees
 * and handler calls, while the tracker below it tells which blocks are still live. Two tables
 * drive the raw byte rules, and a third crosses kinds of decoded data with the three ways of
 * dropping it. The remaining tests cover reference counts, the destroy order, null nodes, flags
 * and creation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/node_internal.h"
#include "engine/resource_node.h"
#include "support/journal.h"
#include "support/oom_sweep.h"
#include "support/plugin_doubles.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::Entry;
using testkit::Journal;
using testkit::JournalingAllocator;
using testkit::RecordingKindHandler;
using testkit::TrackingAllocator;
using testkit::word;

// A tracking allocator whose frees are journaled, a recording kind handler
// on the same journal, and a node made in place (so that destroying it frees
// nothing of its own and the journal shows only what the node held).
class ResourceFixture : public testing::Test {
protected:
    // The journaling allocator is built on the tracker and the journal, and the handler on both
    // the journal and that allocator, so this order of declaration is required.
    TrackingAllocator tracker;
    Journal journal;
    JournalingAllocator a{tracker, journal};
    RecordingKindHandler handler{journal, a};
    ResourceNode storage{};
    ResourceNode *node = nullptr;

    void SetUp() override { node = resource_node_create(&storage, a); }
    // A node made in place may be destroyed again: it is left empty.
    void TearDown() override { resource_node_destroy(node); }

    // Takes the block from the node's own allocator, so the node may free it. Allocations are not
    // journaled, only frees.
    uint8_t *bytes(size_t n) { return static_cast<uint8_t *>(a.get()->ops->alloc(a, n)); }
    void free_block(void *block) { a.get()->ops->free(a, block); }
    // The tracker knows a size only for blocks not yet freed, so 0 means gone.
    bool live(const void *block) const { return tracker.block_size(block) != 0; }
    Entry freed(const void *block) const { return {"free", {word(block)}}; }
};

// ---- Releasing decoded data by kind -------------------------------------

enum class Block {
    Image,             // an ImageRec holding one reference (as the frame handler leaves it)
    Plain,             // a block from the node's allocator
    Handler,           // a handler block naming the recording handler
    HandlerNoRelease,  // names a handler whose table lacks slot 3
    HandlerNoTable,    // names a handler whose table pointer is null
    NullHandler        // a handler block whose handler field is null
};

enum class Fate {
    ImageReleased,    // the image lost its reference and was destroyed
    FreedByNode,      // freed through the node's allocator
    HandedToHandler,  // the handler's release got (handler, kind, block) and freed it
    Dropped           // nobody touched it; it is not the node's to free
};

// One kind of decoded data, the block stored under it and what must become of that block.
struct ReleaseCase {
    const char *name;
    uint16_t kind;
    Block block;
    Fate fate;
};

// The rows fix the order of the tests on a kind. Bit 0x1000 wins first, so 0x5400 is freed by the
// node although it has both 0x4400 bits. Then both 0x4400 bits, or bit 0x0800, or a value of at
// least 0xC000 send the block to its handler. 0xA400 has one of the two 0x4400 bits and lies below
// 0xC000, so it is plain.
const ReleaseCase kReleaseCases[] = {
    {"png_alpha_holds_an_image", RES_KIND_PNG_ALPHA, Block::Image, Fate::ImageReleased},
    {"png_frees_its_block", RES_KIND_PNG, Block::Plain, Fate::FreedByNode},
    {"bmp_palette_block", RES_KIND_BMP, Block::Plain, Fate::FreedByNode},
    {"string_pairs_are_an_image_kind", RES_KIND_STRING_PAIRS, Block::Plain, Fate::FreedByNode},
    {"image_bit_beats_class_08", 0x1800, Block::Plain, Fate::FreedByNode},
    {"image_bit_beats_class_44", 0x5400, Block::Plain, Fate::FreedByNode},
    {"class_44", 0x4402, Block::Handler, Fate::HandedToHandler},
    {"class_44_bare", 0x4400, Block::Handler, Fate::HandedToHandler},
    {"class_08", 0x0803, Block::Handler, Fate::HandedToHandler},
    {"class_08_bit_alone", 0x0800, Block::Handler, Fate::HandedToHandler},
    {"class_c0", 0xC101, Block::Handler, Fate::HandedToHandler},
    {"class_c0_lowest", 0xC000, Block::Handler, Fate::HandedToHandler},
    {"above_c0_without_class_bits", 0xE000, Block::Handler, Fate::HandedToHandler},
    {"top_kind_has_the_image_bit", 0xFFFF, Block::Plain, Fate::FreedByNode},
    {"handler_without_release", 0x4402, Block::HandlerNoRelease, Fate::Dropped},
    {"handler_without_table", 0xC101, Block::HandlerNoTable, Fate::Dropped},
    {"null_handler", 0x0803, Block::NullHandler, Fate::Dropped},
    {"text_line", RES_KIND_TEXT_LINE, Block::Plain, Fate::FreedByNode},
    {"text_box", RES_KIND_TEXT_BOX, Block::Plain, Fate::FreedByNode},
    {"one_44_bit_is_plain", 0x0400, Block::Plain, Fate::FreedByNode},
    {"kind_0", 0x0000, Block::Plain, Fate::FreedByNode},
    {"class_08_bit_in_a_high_kind", 0xA800, Block::Handler, Fate::HandedToHandler},
    {"below_c0_without_class_bits", 0xA400, Block::Plain, Fate::FreedByNode},
    {"4000_alone_is_plain", 0x4000, Block::Plain, Fate::FreedByNode},
};

// The three ways a node hands its data back.
enum class Path { FreeData, SetDataNull, Destroy };

// Runs each row once per path, as the three ways out must treat a block alike.
class ReleaseByKind : public ResourceFixture, public testing::WithParamInterface<std::tuple<ReleaseCase, Path>> {};

TEST_P(ReleaseByKind, HandsTheBlockBackByItsClass) {
    const ReleaseCase &c = std::get<0>(GetParam());
    const Path path = std::get<1>(GetParam());
    // The kind decides how the block is released later, so it has to be in place before the data
    // goes.
    resource_node_set_kind(node, c.kind);

    // A second handler, for the blocks whose handler lacks something.
    RecordingKindHandler other(journal, a);
    void *block = nullptr;
    switch (c.block) {
        case Block::Image: {
            ImageRec *image = image_create(nullptr, a);
            ASSERT_NE(image, nullptr);
            // A new image starts with a count of 0. This adds the reference the node takes over,
            // as storing data adds none.
            image_addref(image);
            block = image;
            break;
        }
        case Block::Plain:
            block = bytes(16);
            break;
        case Block::Handler:
            block = handler.make_block();
            break;
        case Block::HandlerNoRelease:
            other.withdraw(KIND_HANDLER_RELEASE);
            block = other.make_block();
            break;
        case Block::HandlerNoTable:
            other.drop_table();
            block = other.make_block();
            break;
        case Block::NullHandler:
            block = handler.make_block();
            // The block still comes from the allocator, but nothing in it says who should release
            // it.
            static_cast<KindDataHead *>(block)->handler = nullptr;
            break;
    }
    ASSERT_NE(block, nullptr);
    resource_node_set_data(node, block);
    ASSERT_TRUE(journal.entries().empty()) << "storing data released something";

    switch (path) {
        case Path::FreeData:
            resource_node_free_data(node);
            EXPECT_EQ(resource_node_data(node), nullptr);
            break;
        case Path::SetDataNull:
            resource_node_set_data(node, nullptr);
            EXPECT_EQ(resource_node_data(node), nullptr);
            break;
        case Path::Destroy:
            // The node is not read back here; what counts is the journal.
            resource_node_destroy(node);
            break;
    }

    std::vector<Entry> expected;
    switch (c.fate) {
        case Fate::ImageReleased:
        case Fate::FreedByNode:
            // An image that loses its last reference frees its own record, so the journal shows
            // the same single free as for a plain block.
            expected = {freed(block)};
            break;
        case Fate::HandedToHandler:
            // The handler is told first and then frees the block itself. The node must not free it
            // again, which would add a second free to the list.
            expected = {{"KindHandler.release", {word(handler.record()), word(c.kind), word(block)}}, freed(block)};
            break;
        case Fate::Dropped:
            expected = {};
            break;
    }
    EXPECT_EQ(journal.entries(), expected);
    // Without a usable release operation the node forgets the block but leaves it allocated, so
    // the test frees it.
    if (c.fate == Fate::Dropped) {
        EXPECT_TRUE(live(block));
        free_block(block);
    }
}

std::string release_case_name(const testing::TestParamInfo<std::tuple<ReleaseCase, Path>> &info) {
    // Indexed by the value of Path, so the names must stay in the order of its enumerators.
    static const char *const kPaths[] = {"free_data", "set_data_null", "destroy"};
    return std::string(std::get<0>(info.param).name) + "_" + kPaths[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseByKind,
                         testing::Combine(testing::ValuesIn(kReleaseCases),
                                          testing::Values(Path::FreeData, Path::SetDataNull, Path::Destroy)),
                         release_case_name);

// Two references are taken and the node gives back one, so the image lives on with a count of 1
// until the other holder releases it.
TEST_F(ResourceFixture, AlphaImageWithAnotherHolderLosesOnlyOneReference) {
    resource_node_set_kind(node, RES_KIND_PNG_ALPHA);
    ImageRec *alpha = image_create(nullptr, a);
    image_addref(alpha);
    image_addref(alpha);  // lent to a mask resource as well
    resource_node_set_data(node, alpha);
    resource_node_free_data(node);
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(alpha->ref_count, 1);
    image_release(alpha);
    EXPECT_EQ(journal.entries(), std::vector<Entry>{freed(alpha)});
}

// Storing the block already held must be a no-op; releasing the old data first would leave the
// node with a freed pointer.
TEST_F(ResourceFixture, SetDataWithTheStoredBlockKeepsIt) {
    void *first = bytes(8);
    void *second = bytes(8);
    resource_node_set_data(node, first);
    resource_node_set_data(node, first);
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(resource_node_data(node), first);

    resource_node_set_data(node, second);
    EXPECT_EQ(journal.entries(), std::vector<Entry>{freed(first)});
    EXPECT_EQ(resource_node_data(node), second);
    resource_node_destroy(node);
    EXPECT_FALSE(live(second));
}

TEST_F(ResourceFixture, HandlerThatLooksAtTheNodeSeesNoData) {
    // A release operation that reads the node back must not find the block
    // it is being handed, or a second release would follow.
    struct Peek {
        // A local class cannot have static data members, and the operation is a plain function
        // that captures nothing, so the node is passed through a static inside a function.
        static ResourceNode *&target() {
            static ResourceNode *n = nullptr;
            return n;
        }
        static rt_status release(PluginHead *h, uint32_t kind, void *data) {
            EXPECT_EQ(resource_node_data(target()), nullptr);
            // A second free from inside the release has to do nothing, which holds only if the
            // node empties its slot before it calls the handler.
            resource_node_free_data(target());
            return RecordingKindHandler::release(h, kind, data);
        }
    };
    Peek::target() = node;
    // Replaces the recording release with the peeking one, which passes the call on afterwards.
    handler.offer<rt::op::KindRelease>(&Peek::release);
    resource_node_set_kind(node, 0xC001);
    void *block = handler.make_block();
    resource_node_set_data(node, block);
    resource_node_free_data(node);
    EXPECT_EQ(journal.mentioning(word(block)).size(), 2u);  // one release, one free
}

// ---- Raw bytes and their ownership --------------------------------------

struct RawCase {
    const char *name;
    bool owned;
    bool same_pointer;  // store the bytes already held, with a new size
    bool old_bytes;     // the node holds bytes before the call
    bool allocator;     // the node has an allocator
    bool old_freed;     // expected: the call freed the old bytes
    bool stored;        // expected: the node now holds the new bytes
    uint16_t error;     // expected sticky bits
};

// Old bytes are freed only if they are owned, differ from the new ones and an allocator is there
// to free them. If owned bytes cannot be freed for lack of an allocator, the whole store is
// refused with STATUS_MISSING and the old pointer and size stay. Borrowed bytes need no allocator.
const RawCase kRawCases[] = {
    {"owned_replaces_and_frees", true, false, true, true, true, true, 0},
    {"borrowed_leaves_old_bytes_alone", false, false, true, true, false, true, 0},
    {"owned_same_pointer_frees_nothing", true, true, true, true, false, true, 0},
    {"borrowed_same_pointer", false, true, true, true, false, true, 0},
    {"owned_without_old_bytes", true, false, false, true, false, true, 0},
    {"owned_without_allocator_keeps_old_bytes", true, false, true, false, false, false, STATUS_MISSING},
    {"borrowed_without_allocator_stores", false, false, true, false, false, true, 0},
};

class SetRaw : public ResourceFixture, public testing::WithParamInterface<RawCase> {};

TEST_P(SetRaw, FreesOnlyOwnedBytesOnce) {
    const RawCase &c = GetParam();
    uint8_t *old = c.old_bytes ? bytes(4) : nullptr;
    // Stored while the node is still marked as borrowing, so the setup itself frees nothing.
    resource_node_set_raw(node, 4, old);
    if (c.owned) {
        resource_node_set_owned(node);
    }
    uint8_t *fresh = c.same_pointer ? old : bytes(6);
    // Removed only after both blocks have been allocated.
    if (!c.allocator) {
        node->header.allocator = nullptr;
    }

    resource_node_set_raw(node, 6, fresh);

    EXPECT_EQ(node_error(RT_NODE(node)), c.error);
    EXPECT_EQ(resource_node_raw_data(node), c.stored ? fresh : old);
    // Pointer and size change together: a refused store keeps the old size 4 as well as the old
    // bytes.
    EXPECT_EQ(resource_node_raw_size(node), c.stored ? 6u : 4u);
    EXPECT_EQ(journal.entries().empty(), !c.old_freed);
    if (old != nullptr && old != fresh) {
        EXPECT_EQ(live(old), !c.old_freed);
    }
    // Storing bytes does not touch the owned mark, so it now applies to the new bytes.
    EXPECT_EQ(node->header.flags & RES_FLAG_OWNED, c.owned ? RES_FLAG_OWNED : 0);

    // Destroy frees what the node holds exactly when it owns it; the tracker
    // reports a second free of the same block as misuse.
    node->header.allocator = a;
    uint8_t *held = resource_node_raw_data(node);
    journal.clear();
    resource_node_destroy(node);
    if (held != nullptr) {
        EXPECT_EQ(live(held), !c.owned);
    }
    // Frees what the node left behind. If old and fresh are the same block, the live check skips
    // it the second time.
    for (uint8_t *block : {old, fresh}) {
        if (block != nullptr && live(block)) {
            free_block(block);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetRaw, testing::ValuesIn(kRawCases),
                         [](const testing::TestParamInfo<RawCase> &info) { return std::string(info.param.name); });

struct FreeRawCase {
    const char *name;
    bool owned;
    bool allocator;
    bool freed;
    bool emptied;
    uint16_t error;
};

// Unlike storing, freeing needs an allocator even for borrowed bytes: without one the call records
// STATUS_MISSING and leaves pointer and size alone.
const FreeRawCase kFreeRawCases[] = {
    {"owned", true, true, true, true, 0},
    {"borrowed", false, true, false, true, 0},
    {"owned_without_allocator", true, false, false, false, STATUS_MISSING},
    {"borrowed_without_allocator", false, false, false, false, STATUS_MISSING},
};

class FreeRaw : public ResourceFixture, public testing::WithParamInterface<FreeRawCase> {};

TEST_P(FreeRaw, EmptiesTheBytesAndFreesOnlyOwnedOnes) {
    const FreeRawCase &c = GetParam();
    uint8_t *raw = bytes(10);
    resource_node_set_raw(node, 10, raw);
    if (c.owned) {
        resource_node_set_owned(node);
    }
    if (!c.allocator) {
        node->header.allocator = nullptr;
    }
    resource_node_free_raw(node);
    EXPECT_EQ(live(raw), !c.freed);
    EXPECT_EQ(resource_node_raw_data(node), c.emptied ? nullptr : raw);
    EXPECT_EQ(resource_node_raw_size(node), c.emptied ? 0u : 10u);
    EXPECT_EQ(node_error(RT_NODE(node)), c.error);
    if (live(raw)) {
        // The block is about to be freed by hand. If the owned mark stayed, a node still holding
        // the pointer would free it again when destroyed.
        resource_node_clear_owned(node);
        free_block(raw);
    }
    // Teardown goes on with a complete node, whichever row took the allocator away.
    node->header.allocator = a;
    resource_node_destroy(node);
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeRaw, testing::ValuesIn(kFreeRawCases),
                         [](const testing::TestParamInfo<FreeRawCase> &info) { return std::string(info.param.name); });

// The flags share one word with the entry key, so setting or clearing the mark must leave the
// other bits as they were: 0x0016 becomes 0x0017 and then 0x0016 again.
TEST_F(ResourceFixture, OwnedMarkIsOnlyBitZero) {
    node->header.flags = 0x0016;  // lazy entry 2, fetched, locked
    resource_node_set_owned(node);
    EXPECT_EQ(node->header.flags, 0x0017);
    resource_node_clear_owned(node);
    EXPECT_EQ(node->header.flags, 0x0016);
}

// ---- The destroy order ---------------------------------------------------

// An 8-bit BMP keeps its image record inside its own raw bytes, right after
// the palette. Releasing that image clears the record, so the bytes must
// still be there when it happens; the tracker poisons freed blocks and the
// sanitizer build reports any write after the free.
TEST_F(ResourceFixture, ImageInsideTheRawBytesGoesBeforeTheBytes) {
    // 512 bytes of palette, the image record, then 8 * 8 = 64 bytes of pixels.
    const size_t size = 512 + sizeof(ImageRec) + 64;
    uint8_t *raw = bytes(size);
    resource_node_set_raw(node, static_cast<uint32_t>(size), raw);
    resource_node_set_owned(node);
    // Created in place, so the record has no block of its own to free when its count reaches 0.
    ImageRec *image = image_create(reinterpret_cast<ImageRec *>(raw + 512), a);
    ASSERT_NE(image, nullptr);
    image_set_pixels(image, 8, 8, -8, raw + 512 + sizeof(ImageRec));
    resource_node_set_image(node, image);
    // The node adds a reference of its own when it stores an image, unlike with decoded data.
    EXPECT_EQ(image->ref_count, 1);

    resource_node_destroy(node);
    // One free for everything: the image record goes with the bytes around it.
    EXPECT_EQ(journal.entries(), std::vector<Entry>{freed(raw)});
}

// Fixes the whole destroy order. The image comes first because its pixels lie in the raw bytes,
// and the node's own block comes last because the other pointers are read from it.
TEST(ResourceNode, DestroyReleasesImageThenBytesThenDataThenNameThenItself) {
    TrackingAllocator tracker;
    Journal journal;
    JournalingAllocator a(tracker, journal);
    ResourceNode *node = resource_node_create(nullptr, a);
    ASSERT_NE(node, nullptr);
    auto alloc = [&](size_t n) { return static_cast<uint8_t *>(a.get()->ops->alloc(a, n)); };

    // Eight bytes in front, then 4 * 4 pixels of two bytes each, 40 in all.
    uint8_t *raw = alloc(8 + 2 * 4 * 4);
    resource_node_set_kind(node, RES_KIND_RGB565);
    resource_node_set_raw(node, 8 + 2 * 4 * 4, raw);
    resource_node_set_owned(node);
    ImageRec *image = image_create(nullptr, a);
    image_set_pixels(image, 4, 4, 4, raw + 8);  // borrows the node's bytes
    resource_node_set_image(node, image);
    void *data = alloc(12);
    resource_node_set_data(node, data);
    // Written straight into the field; from here on the node owns the name and frees it through
    // its allocator.
    node->entry_name = reinterpret_cast<char *>(alloc(6));
    std::memcpy(node->entry_name, "a.png", 6);
    // Kept aside, as the node can no longer be read once it has been destroyed.
    void *name = node->entry_name;

    node_release(RT_NODE(node));  // the last release destroys by type
    const std::vector<Entry> expected = {
        {"free", {word(image)}}, {"free", {word(raw)}},  {"free", {word(data)}},
        {"free", {word(name)}},  {"free", {word(node)}},
    };
    EXPECT_EQ(journal.entries(), expected);
}

// ---- The image slot -------------------------------------------------------

TEST_F(ResourceFixture, StoringTheHeldImageKeepsIt) {
    ImageRec *image = image_create(nullptr, a);
    resource_node_set_image(node, image);
    // The only reference is the node's. Dropping it before taking the new one would destroy the
    // image that is being stored.
    resource_node_set_image(node, image);
    EXPECT_EQ(resource_node_image(node), image);
    EXPECT_EQ(image->ref_count, 1);
    EXPECT_TRUE(journal.entries().empty());

    ImageRec *next = image_create(nullptr, a);
    image_addref(next);  // another holder keeps it
    resource_node_set_image(node, next);
    EXPECT_EQ(journal.entries(), std::vector<Entry>{freed(image)});
    // One reference from the other holder and one from the node.
    EXPECT_EQ(next->ref_count, 2);

    // Storing null gives up the node's reference but leaves the image to its other holder.
    resource_node_set_image(node, nullptr);
    EXPECT_EQ(resource_node_image(node), nullptr);
    EXPECT_EQ(next->ref_count, 1);
    image_release(next);
    resource_node_destroy(node);
}

TEST_F(ResourceFixture, FreeImageEmptiesTheSlot) {
    ImageRec *image = image_create(nullptr, a);
    resource_node_set_image(node, image);
    resource_node_free_image(node);
    EXPECT_EQ(resource_node_image(node), nullptr);
    EXPECT_EQ(journal.entries(), std::vector<Entry>{freed(image)});
    resource_node_free_image(node);  // an empty slot stays empty
    EXPECT_EQ(journal.entries().size(), 1u);
}

// ---- Accessors, flags and life cycle ---------------------------------------

TEST(ResourceNode, KindIsUnsignedAndIdIsTheHeaderId) {
    TrackingAllocator a;
    ResourceNode *node = resource_node_create(nullptr, a);
    resource_node_set_kind(node, 0xC101);
    // 0xC101 is 49409; read as a signed 16-bit value it would be -16127, and a comparison such as
    // "at least 0xC000" would go wrong.
    EXPECT_EQ(resource_node_kind(node), 49409);
    EXPECT_GT(static_cast<int>(resource_node_kind(node)), 0);
    resource_node_set_id(node, 0xFEDCBA98u);
    EXPECT_EQ(resource_node_id(node), 0xFEDCBA98u);
    EXPECT_EQ(node->header.id, 0xFEDCBA98u);
    EXPECT_EQ(rt::node_cast<ResourceNode>(RT_NODE(node)), node);
    node_release(RT_NODE(node));
}

// Setters, frees and destroy do nothing on a null node, and getters answer 0 or null.
TEST(ResourceNode, NullNodeIsIgnored) {
    ImageRec image{};
    resource_node_set_raw(nullptr, 1, nullptr);
    resource_node_free_raw(nullptr);
    resource_node_set_owned(nullptr);
    resource_node_clear_owned(nullptr);
    resource_node_set_kind(nullptr, 1);
    resource_node_set_id(nullptr, 1);
    resource_node_set_image(nullptr, &image);
    resource_node_free_image(nullptr);
    resource_node_set_data(nullptr, &image);
    resource_node_free_data(nullptr);
    resource_node_destroy(nullptr);
    resource_node_free_self(nullptr);
    resource_node_clear(nullptr);
    EXPECT_EQ(image.ref_count, 0);  // a null node takes no reference
    EXPECT_EQ(resource_node_raw_size(nullptr), 0u);
    EXPECT_EQ(resource_node_raw_data(nullptr), nullptr);
    EXPECT_EQ(resource_node_kind(nullptr), 0);
    EXPECT_EQ(resource_node_id(nullptr), 0u);
    EXPECT_EQ(resource_node_image(nullptr), nullptr);
    EXPECT_EQ(resource_node_data(nullptr), nullptr);
}

// The key is the flag word shifted right by three, above the owned, fetched and locked bits.
// 0x0010 gives 2, which is entry index 1, since the key is the index plus one and 0 means that
// there is no entry.
TEST(ResourceNode, EntryKeyMarksLazyResources) {
    struct {
        uint16_t flags;
        uint32_t key;
    } const cases[] = {
        {0x0010, 2},       // entry index 1
        {0x0008, 1},       // entry index 0
        {0x0007, 0},       // owned, fetched, locked: bytes in memory
        {0xFFF8, 0x1FFF},  // the largest key
        {0xFFFF, 0x1FFF},
    };
    for (const auto &c : cases) {
        ResourceNode node{};
        node.header.flags = c.flags;
        EXPECT_EQ(rt::resource_entry_key(&node), c.key) << std::hex << c.flags;
    }
}

TEST(ResourceNode, CreateInPlaceAndAllocated) {
    TrackingAllocator a;
    ResourceNode storage;
    // Fills the storage with junk, so the null checks below pass only if create clears the fields
    // itself.
    std::memset(&storage, 0xAB, sizeof storage);
    ResourceNode *in_place = resource_node_create(&storage, a);
    ASSERT_EQ(in_place, &storage);
    EXPECT_EQ(node_type(RT_NODE(in_place)), NODE_RESOURCE);
    // A null self_block marks memory that belongs to the caller; destroy must not free it.
    EXPECT_EQ(in_place->header.self_block, nullptr);
    EXPECT_EQ(in_place->raw_bytes, nullptr);
    EXPECT_EQ(in_place->image, nullptr);
    EXPECT_EQ(in_place->data, nullptr);
    EXPECT_EQ(in_place->entry_name, nullptr);
    EXPECT_EQ(in_place->registered_id, 0);
    EXPECT_EQ(a.live_blocks(), 0u);
    resource_node_destroy(in_place);
    EXPECT_EQ(a.frees(), 0u);

    // A node cannot be made without an allocator, not even in place.
    EXPECT_EQ(resource_node_create(&storage, nullptr), nullptr);
    testkit::oom_sweep([](TrackingAllocator &t) {
        ResourceNode *node = resource_node_create(nullptr, t);
        // Creation gives null exactly when an allocation was made to fail.
        EXPECT_EQ(node == nullptr, t.failures_injected() != 0);
        if (node != nullptr) {
            // An allocated node records its own block here, which is what the last release frees.
            EXPECT_EQ(node->header.self_block, node);
            node_release(RT_NODE(node));
        }
    });
}

}  // namespace
