/*
 * Checks how a resource node is made ready for use: its bytes are fetched through a resolver if it
 * has none, then turned into an image or into kind data by the runtime, an image decoder or a kind
 * handler. The fixture joins one frame handler to recording doubles that share a journal, so a
 * test sets their answers, calls prepare and looks at the node, the journal and the allocator. The
 * tests outside the fixture build their own handler and nodes, as they control the allocator or
 * the order of destruction. STATUS_OK does not promise an image: a node may also be dropped, which
 * sets its kind to 0, or be left untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/decoder_double.h"
#include "support/kind_handler_double.h"
#include "support/oom_sweep.h"
#include "support/resolver_double.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

using testkit::Bytes;
using testkit::Journal;
using testkit::RecordingDecoder;
using testkit::RecordingResolver;
using testkit::TrackingAllocator;
using testkit::word;

namespace {

// Binds a resource to a package entry the way the lazy loader does.
void bind_entry(ResourceNode *resource, uint32_t entry_plus_one) {
    // The low three flag bits are kept and the entry number fills the 13 bits above them: entry 1
    // adds 8, and 0x1234 adds 0x91A0.
    resource->header.flags = static_cast<uint16_t>((resource->header.flags & 7u) | (entry_plus_one << 3));
}

// Copies the bytes, so that a test can compare them after the node has freed or replaced its own.
Bytes bytes_of(const ResourceNode *r) {
    return r->raw_bytes != nullptr ? Bytes(r->raw_bytes, r->raw_bytes + r->raw_size) : Bytes{};
}

// True when the raw bytes belong to the node, false when they are lent to it.
bool owned(const ResourceNode *r) {
    return (r->header.flags & RES_FLAG_OWNED) != 0;
}
bool fetched(const ResourceNode *r) {
    return (r->header.flags & RES_FLAG_FETCHED) != 0;
}

class ResourcePrepTest : public ::testing::Test {
protected:
    ResourcePrepTest()
        : resolver(journal, allocator),
          decoder(journal),
          c0(journal, allocator, sizeof(KindC0Descriptor)),
          k44(journal, allocator, sizeof(Kind44Descriptor)),
          k08(journal, allocator, sizeof(Kind08Descriptor)),
          content(allocator) {}

    void SetUp() override {
        ASSERT_STATUS(frame_handler_init(&handler, allocator), STATUS_OK);
        instance->resolver = &RecordingResolver::resolve;
        instance->resolver_context = word(&resolver);
        // The handler reaches the instance through a pointer to a pointer, so a test can take away
        // either the slot or what it points to.
        handler.engine_handle = &slot;
        frame_handler_set_image_decoder(&handler.head, decoder.record());
        handler.kind_c0_handler = c0.record();
        handler.kind44_handler = k44.record();
        handler.kind08_handler = k08.record();
    }
    // Runs before the members are destroyed, so the handler is released while the doubles and the
    // nodes still exist.
    void TearDown() override { frame_handler_release(&handler); }

    rt_status prepare(ResourceNode *resource) { return frame_handler_prepare_resource(&handler.head, resource); }
    // Counts by name alone, whatever arguments the call was recorded with.
    size_t count(const std::string &what) const {
        size_t n = 0;
        for (const auto &e : journal.entries()) {
            n += e.what == what;
        }
        return n;
    }

    // Declared first and so destroyed last, after the members that allocate from it. The
    // constructor relies on the same order: journal and allocator exist before the doubles that
    // take them.
    TrackingAllocator allocator;
    Journal journal;
    std::unique_ptr<EngineInstance> instance = std::make_unique<EngineInstance>();
    EngineInstance *slot = instance.get();
    RecordingResolver resolver;
    RecordingDecoder decoder;
    testkit::DescriptorKindHandler c0, k44, k08;
    // After the plug-ins: its nodes hand their decoded data back to them.
    testkit::ContentBuilder content;
    FrameHandler handler{};
};

}  // namespace

// One row for each kind, with neighbours just outside the accepted ones, such as 0x0800 and 0x0809
// around 0x0801 and 0x0808. A kind that nothing decodes must not be fetched either, even though
// the resolver has an answer ready for it.
TEST_F(ResourcePrepTest, KindsChooseFetchAndDecoder) {
    const struct {
        uint16_t kind;
        const char *decoded_by;  // null: nothing is fetched or decoded
    } cases[] = {
        {0x0801, "k08"},
        {0x0808, "k08"},
        {0x0809, nullptr},
        {0x0800, nullptr},
        {RES_KIND_RGB565, "image"},
        {RES_KIND_PNG2, "png"},
        {0x1008, nullptr},
        {0x4401, "k44"},
        {0x4480, "k44"},
        {0x4403, nullptr},
        {0xC001, "c0"},
        {0xC180, "c0"},
        {0xC003, nullptr},
        {RES_KIND_TEXT_LINE, nullptr},
        {RES_KIND_TEXT_BOX, nullptr},
        {0x4300, nullptr},
    };
    uint32_t entry = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        // Cleared for each row, so the counts below belong to this kind alone.
        journal.clear();
        ResourceNode *r = content.resource(c.kind, {});
        // Every row has its own entry number and with it its own resolver key, so no row can be
        // served another's answer.
        bind_entry(r, entry);
        resolver.answers[RecordingResolver::index_key(entry)] = {testkit::raw_rgb565_bytes(1, 1, {0x1234}), 1,
                                                                 STATUS_OK, false};
        // The PNG row needs a file that the decoder double accepts in place of raw pixels.
        if (std::string(c.decoded_by ? c.decoded_by : "") == "png") {
            resolver.answers[RecordingResolver::index_key(entry)].bytes = testkit::png_stand_in(1, 1, {7});
        }
        ++entry;
        EXPECT_STATUS(prepare(r), STATUS_OK);
        const std::string by = c.decoded_by ? c.decoded_by : "";
        EXPECT_EQ(count("Resolver"), by.empty() ? 0u : 1u);
        EXPECT_EQ(fetched(r), !by.empty());
        EXPECT_EQ(count("KindHandler.decode"), by == "c0" || by == "k44" || by == "k08" ? 1u : 0u);
        if (by == "c0" || by == "k44" || by == "k08") {
            testkit::DescriptorKindHandler &h = by == "c0" ? c0 : by == "k44" ? k44 : k08;
            ASSERT_NE(r->data, nullptr);
            // The three kind handlers journal their decodes under the same name, so the handler
            // noted in the data's head is what tells which one was chosen.
            EXPECT_EQ(static_cast<KindDataHead *>(r->data)->handler, h.record());
        }
        // Kind handlers leave their result in data; only the image kinds fill in image.
        EXPECT_EQ(r->image != nullptr, by == "image" || by == "png");
    }
}

TEST_F(ResourcePrepTest, BadArgumentsAndNodesOfOtherTypes) {
    ResourceNode *r = content.raw_image(1, 1, {1});
    EXPECT_STATUS(frame_handler_prepare_resource(nullptr, r), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(prepare(nullptr), STATUS_BAD_ARGUMENT);
    r->header.type = NODE_ELEMENT;
    EXPECT_STATUS(prepare(r), STATUS_BAD_ARGUMENT);
    // The type is put back before the builder disposes of the node as a resource.
    r->header.type = NODE_RESOURCE;
    EXPECT_EQ(r->image, nullptr);
}

// ---- The fetch. -----------------------------------------------------------

TEST_F(ResourcePrepTest, TheKeyIsTheEntryIndexOrTheKeptName) {
    ResourceNode *by_index = content.resource(RES_KIND_RGB565, {});
    bind_entry(by_index, 0x1234 & 0x1FFF);
    ResourceNode *by_name = content.resource(RES_KIND_RGB565, {});
    const char name[] = "pics/a.raw";
    // Taken from the tracking allocator because the node keeps the name and frees it when it is
    // destroyed. sizeof counts the terminating zero as well.
    by_name->entry_name = static_cast<char *>(allocator.get()->ops->alloc(allocator, sizeof(name)));
    std::memcpy(by_name->entry_name, name, sizeof(name));
    ResourceNode *in_memory = content.raw_image(1, 1, {5});
    EXPECT_STATUS(prepare(by_index), STATUS_NOT_FOUND) << "the resolver's failure is answered";
    EXPECT_STATUS(prepare(by_name), STATUS_NOT_FOUND);
    EXPECT_STATUS(prepare(in_memory), STATUS_OK);
    ASSERT_EQ(resolver.keys.size(), 2u) << "bytes in memory are never fetched";
    // The key is the stored entry number as four bytes, high byte first, with nothing subtracted.
    // The length is given because the string starts with zero bytes.
    EXPECT_EQ(resolver.keys[0], std::string("\0\0\x12\x34", 4));
    EXPECT_EQ(resolver.keys[1], name);
    EXPECT_FALSE(fetched(by_index)) << "a failed fetch is tried again";
    // The answer is added only after the first failure. A third resolver call and an image show
    // that the failure was not remembered in the node.
    resolver.answers[resolver.keys[0]] = {testkit::raw_rgb565_bytes(1, 1, {9}), 1, STATUS_OK, false};
    EXPECT_STATUS(prepare(by_index), STATUS_OK);
    EXPECT_EQ(resolver.keys.size(), 3u);
    ASSERT_NE(by_index->image, nullptr);
}

TEST_F(ResourcePrepTest, TheModeSaysWhoseTheBytesAre) {
    const struct {
        // Modes 1 and 3 give the same result, so bit 0 decides for a copy whether or not bit 1 is
        // set.
        uint32_t mode;
        bool copied, owned;
    } cases[] = {
        {0, false, false},  // lent
        {1, true, true},    // copied by the runtime, then its own
        {3, true, true},
        {2, false, true},  // handed over
    };
    uint32_t entry = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        ResourceNode *r = content.resource(RES_KIND_RGB565, {});
        bind_entry(r, entry);
        const std::string key = RecordingResolver::index_key(entry++);
        resolver.answers[key] = {testkit::raw_rgb565_bytes(2, 1, {0x1111, 0x2222}), c.mode, STATUS_OK, false};
        // Fetched without preparing, so that ownership and address are seen before any decode
        // could replace the bytes.
        ASSERT_STATUS(frame_handler_fetch_raw(&handler.head, r), STATUS_OK);
        EXPECT_TRUE(fetched(r));
        EXPECT_EQ(owned(r), c.owned);
        // Only lent bytes keep the address of the resolver's own storage. In mode 2 the node
        // receives a separate block.
        EXPECT_EQ(r->raw_bytes == resolver.answers[key].bytes.data(), !c.copied && !c.owned);
        EXPECT_EQ(bytes_of(r), resolver.answers[key].bytes);
        const size_t calls = resolver.keys.size();
        EXPECT_STATUS(prepare(r), STATUS_OK);
        EXPECT_EQ(resolver.keys.size(), calls) << "fetched once";
        ASSERT_NE(r->image, nullptr);
        // Reading the second pixel through the image shows that the decode used the fetched bytes.
        EXPECT_EQ(static_cast<const uint16_t *>(r->image->pixels)[1], 0x2222);
    }
}

TEST_F(ResourcePrepTest, AnEmptyAnswerMarksTheResourceFetched) {
    // The two modes that make no copy, under entries 7 and 9 to keep their answers apart.
    for (uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        ResourceNode *r = content.resource(RES_KIND_RGB565, {});
        bind_entry(r, 7 + mode);
        resolver.answers[RecordingResolver::index_key(7 + mode)] = {{}, mode, STATUS_OK, false};
        EXPECT_STATUS(prepare(r), STATUS_OK);
        EXPECT_TRUE(fetched(r));
        EXPECT_EQ(r->raw_bytes, nullptr);
        // The node still has no bytes here, so it has to be the fetched flag that stops a second
        // call.
        const size_t calls = resolver.keys.size();
        EXPECT_STATUS(prepare(r), STATUS_OK);
        EXPECT_EQ(resolver.keys.size(), calls) << "not fetched again until the engine releases the page";
    }
    // Mode 2 handed over a block of size 0: it is freed, not leaked (the
    // tracking allocator fails the test otherwise).
}

TEST_F(ResourcePrepTest, NothingIsFetchedWithoutAnInstanceOrResolver) {
    ResourceNode *r = content.resource(RES_KIND_RGB565, {});
    bind_entry(r, 1);
    resolver.answers[RecordingResolver::index_key(1)] = {testkit::raw_rgb565_bytes(1, 1, {3}), 1, STATUS_OK, false};
    // Three things are taken away in turn: the handle, the instance behind it and the resolver.
    // Each time the fetch succeeds without doing anything and leaves the node unmarked, so it can
    // still be fetched later.
    handler.engine_handle = nullptr;
    EXPECT_STATUS(frame_handler_fetch_raw(&handler.head, r), STATUS_OK);
    EngineInstance *empty_slot = nullptr;
    handler.engine_handle = &empty_slot;
    EXPECT_STATUS(frame_handler_fetch_raw(&handler.head, r), STATUS_OK);
    handler.engine_handle = &slot;
    instance->resolver = nullptr;
    EXPECT_STATUS(frame_handler_fetch_raw(&handler.head, r), STATUS_OK);
    EXPECT_FALSE(fetched(r));
    EXPECT_TRUE(resolver.keys.empty());
    // The control: with everything in place the same node is fetched, so the earlier calls did
    // nothing only for want of a resolver.
    instance->resolver = &RecordingResolver::resolve;
    EXPECT_STATUS(frame_handler_fetch_raw(&handler.head, r), STATUS_OK);
    EXPECT_TRUE(fetched(r));
}

TEST_F(ResourcePrepTest, AFailedCopyLeavesTheResourceUnfetched) {
    ResourceNode *r = content.resource(RES_KIND_RGB565, {});
    bind_entry(r, 1);
    resolver.answers[RecordingResolver::index_key(1)] = {testkit::raw_rgb565_bytes(1, 1, {3}), 1, STATUS_OK, false};
    // Makes the next allocation fail, once. In mode 1 that is the runtime's copy of the bytes, and
    // the second prepare goes through without a reset.
    allocator.fail_at(1);
    EXPECT_STATUS(prepare(r), STATUS_NO_MEMORY);
    EXPECT_FALSE(fetched(r));
    EXPECT_EQ(r->raw_bytes, nullptr);
    EXPECT_STATUS(prepare(r), STATUS_OK);
    EXPECT_NE(r->image, nullptr);
}

// ---- Raw images and masks. ------------------------------------------------

TEST_F(ResourcePrepTest, RawRgb565IsUsedInPlace) {
    ResourceNode *r = content.raw_image(3, 2, {1, 2, 3, 4, 5, 6});
    ASSERT_STATUS(prepare(r), STATUS_OK);
    const ImageRec *image = r->image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, PF_RGB565);
    // The pixels start behind an 8-byte header and are used where they lie. The pitch below counts
    // pixels, so it is 3 and not 6.
    EXPECT_EQ(image->pixels, r->raw_bytes + 8);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->pitch, 3);
    EXPECT_EQ(image->clip_w, 3);
    EXPECT_EQ(image->clip_h, 2);
    EXPECT_EQ(image->ref_count, 1) << "the resource's reference";
    EXPECT_STATUS(prepare(r), STATUS_OK);
    EXPECT_EQ(r->image, image) << "prepared once";
}

TEST_F(ResourcePrepTest, RawImageSizesAreCheckedWithoutWrapping) {
    const struct {
        const char *name;
        Bytes bytes;
        bool dropped;
        uint32_t width;
    } cases[] = {
        {"one byte short",
         [] {
             Bytes b = testkit::raw_rgb565_bytes(2, 2, {1, 2, 3, 4});
             // A 2 x 2 image needs 8 + 8 = 16 bytes; this leaves 15.
             b.pop_back();
             return b;
         }(),
         true, 0},
        // 2 x 65535 x 32769 wraps to 65534 in 32 bits.
        {"65535 x 32769",
         [] {
             Bytes b = testkit::raw_header(65535, 32769);
             // The 65536 pixel bytes are more than the wrapped size of 65534, so a check done in
             // 32 bits would accept the image and later reads would run past the buffer.
             b.resize(8 + 65536, 0);
             return b;
         }(),
         true, 0},
        {"header only", testkit::raw_header(0, 0), false, 0},
        {"four bytes: less than a header", Bytes{1, 2, 3, 4}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceNode *r = content.resource(RES_KIND_RGB565, c.bytes);
        EXPECT_STATUS(prepare(r), STATUS_OK);
        // Bad sizes are not reported as an error: the call succeeds and the kind becomes 0.
        EXPECT_EQ(r->header.kind, c.dropped ? 0 : RES_KIND_RGB565);
        if (!c.dropped) {
            ASSERT_NE(r->image, nullptr) << "an empty image";
            // With a complete header the pointer is just past it, even though there is no pixel to
            // read. With fewer than 8 bytes it is null.
            EXPECT_EQ(r->image->pixels, c.bytes.size() < 8 ? nullptr : r->raw_bytes + 8);
            EXPECT_EQ(r->image->width, c.width);
            EXPECT_EQ(r->image->clip_w, 0);
        }
    }
}

TEST_F(ResourcePrepTest, RgbPixelsAtAnOddAddressAreCopied) {
    const Bytes raw = testkit::raw_rgb565_bytes(2, 2, {0xF800, 0x07E0, 0x001F, 0xFFFF});
    // One spare byte in front moves the data to an odd address. The header is 8 bytes long, so the
    // pixels are at an odd address too.
    Bytes storage(raw.size() + 1);
    std::copy(raw.begin(), raw.end(), storage.begin() + 1);
    const Bytes before = storage;
    ResourceNode *r = content.resource(RES_KIND_RGB565, {});
    resource_node_set_raw(r, static_cast<uint32_t>(raw.size()), storage.data() + 1);
    ASSERT_STATUS(prepare(r), STATUS_OK);
    ASSERT_NE(r->image, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->image->pixels) % 2, 0u);
    EXPECT_TRUE(owned(r));
    EXPECT_EQ(r->image->pixels, r->raw_bytes) << "the copy replaces the lent bytes";
    const auto *pixels = static_cast<const uint16_t *>(r->image->pixels);
    EXPECT_EQ(std::vector<uint16_t>(pixels, pixels + 4), (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0xFFFF}));
    // The lent buffer must come through unchanged, as it is not the node's to write to.
    EXPECT_EQ(storage, before);
}

TEST_F(ResourcePrepTest, RawMasksOfEightFourAndOneBits) {
    const struct {
        const char *name;
        // The depth follows from the byte count, with each row rounded up to whole bytes. For 10 x
        // 3 that is 3 * 10 = 30, 3 * 5 = 15 or 3 * 2 = 6. Five bytes match none of them, though 30
        // bits would fit if rows were packed without padding.
        size_t pixel_bytes;  // of a 10 x 3 mask
        int bits;            // 0: bad data
    } cases[] = {
        {"30 bytes", 30, 8},
        {"15 bytes", 15, 4},
        {"6 bytes", 6, 1},
        {"5 bytes", 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = testkit::raw_header(10, 3);
        b.resize(8 + c.pixel_bytes, 0xFF);
        ResourceNode *r = content.resource(RES_KIND_MASK, b);
        EXPECT_STATUS(prepare(r), STATUS_OK);
        if (c.bits == 0) {
            EXPECT_EQ(r->header.kind, 0);
            EXPECT_EQ(r->raw_bytes, nullptr);
            continue;
        }
        ASSERT_NE(r->image, nullptr);
        EXPECT_EQ(r->image->format, PF_MASK8) << "all 255";
        EXPECT_EQ(r->image->pitch, 10);
        // An 8-bit mask stays behind its header. The others are expanded to one byte per pixel in
        // a new block that has no header, so the pixels start at raw_bytes.
        EXPECT_EQ(r->image->pixels, c.bits == 8 ? r->raw_bytes + 8 : r->raw_bytes);
        if (c.bits != 8) {
            EXPECT_EQ(r->raw_size, 30u) << "the expanded mask replaces the raw bytes";
            EXPECT_TRUE(owned(r));
        }
        const auto *p = static_cast<const uint8_t *>(r->image->pixels);
        EXPECT_EQ(p[29], 255);
    }
}

TEST_F(ResourcePrepTest, MaskValuesAndTheirClassification) {
    // Four-bit values are multiplied by 16, except that 15 becomes 255: 8 gives 128 and 14 gives
    // 224. If only 0 and 255 result, the format is PF_MASK8; a single value in between makes it
    // PF_ALPHA8.
    const struct {
        const char *name;
        int bits;
        std::vector<uint8_t> values;
        std::vector<uint8_t> expanded;
        uint32_t format;
    } cases[] = {
        {"8 bits of 0 and 255", 8, {0, 255, 255, 0, 0, 255}, {0, 255, 255, 0, 0, 255}, PF_MASK8},
        {"8 bits with one 128", 8, {0, 255, 128, 0, 0, 255}, {0, 255, 128, 0, 0, 255}, PF_ALPHA8},
        {"4 bits of 0 and 15", 4, {0, 15, 15, 0, 15, 0}, {0, 255, 255, 0, 255, 0}, PF_MASK8},
        {"4 bits with an 8", 4, {0, 15, 8, 1, 15, 14}, {0, 255, 128, 16, 255, 224}, PF_ALPHA8},
        {"1 bit", 1, {1, 0, 1, 1, 0, 0}, {255, 0, 255, 255, 0, 0}, PF_MASK8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceNode *r = content.raw_mask(3, 2, c.bits, c.values);  // odd width: a last half or part byte
        ASSERT_STATUS(prepare(r), STATUS_OK);
        ASSERT_NE(r->image, nullptr);
        EXPECT_EQ(r->image->format, c.format);
        const auto *p = static_cast<const uint8_t *>(r->image->pixels);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 6), c.expanded);
    }
}

TEST_F(ResourcePrepTest, StringPairTablesAreWrappedUndecoded) {
    Bytes bytes = testkit::raw_header(3, 1);
    bytes.insert(bytes.end(), {'a', 'b', 'c'});
    ResourceNode *table = content.resource(RES_KIND_STRING_PAIRS, bytes);
    ResourceNode *empty = content.resource(RES_KIND_STRING_PAIRS, testkit::raw_header(0, 0));
    ASSERT_STATUS(prepare(table), STATUS_OK);
    ASSERT_STATUS(prepare(empty), STATUS_OK);
    ASSERT_NE(table->image, nullptr);
    EXPECT_EQ(table->image->format, PF_RAW);
    EXPECT_EQ(table->image->pixels, table->raw_bytes + 8);
    ASSERT_NE(empty->image, nullptr);
    // An empty table has null pixels, unlike a raw image with only a header, whose pixels point
    // just past it.
    EXPECT_EQ(empty->image->pixels, nullptr);
}

TEST_F(ResourcePrepTest, FailedAllocationsLeaveRawResourcesAsTheyWere) {
    for (int bits : {8, 4, 1}) {
        SCOPED_TRACE(bits);
        ResourceNode *r = content.raw_mask(4, 2, bits, {1, 0, 1, 0, 0, 1, 0, 1});
        const Bytes before = bytes_of(r);
        // An 8-bit mask is used in place and needs one allocation. The other depths need a second
        // for the expanded pixels. Each is made to fail in turn, and the bytes must stay as they
        // were, or the next try would decode something else.
        for (uint64_t n = 1; n <= (bits == 8 ? 1u : 2u); ++n) {
            allocator.fail_at(n);
            EXPECT_STATUS(prepare(r), STATUS_NO_MEMORY);
            EXPECT_EQ(r->image, nullptr);
            EXPECT_EQ(bytes_of(r), before);
        }
        // Clears any failure still pending, so the last prepare shows that the node is still
        // usable.
        allocator.fail_never();
        EXPECT_STATUS(prepare(r), STATUS_OK);
        EXPECT_NE(r->image, nullptr);
    }
}

// ---- Kind-handler decodes. ------------------------------------------------

TEST_F(ResourcePrepTest, KindDecodeOutcomes) {
    // If the handler returns data, the answer is STATUS_OK whatever status it wrote, and a bad
    // status only keeps the raw bytes. If it returns null, the node is dropped, except after
    // STATUS_NO_MEMORY, which keeps kind and bytes for another try. Of the dropped rows only bad
    // data is reported to the caller.
    const struct {
        const char *name;
        bool null_data;
        rt_status plugin_status;
        bool leave_status;
        rt_status answer;
        bool dropped, raw_kept;
    } cases[] = {
        {"data", false, STATUS_OK, false, STATUS_OK, false, false},
        {"data with a status keeps the bytes", false, STATUS_BAD_DATA, false, STATUS_OK, false, true},
        {"data, status not written", false, 0x5A5A, true, STATUS_OK, false, false},
        {"null, unsupported", true, STATUS_UNSUPPORTED, false, STATUS_OK, true, false},
        {"null, all of 0xC1", true, 0xC1, false, STATUS_OK, true, false},
        {"null, 0xC3", true, 0xC3, false, STATUS_OK, true, false},
        {"null, bad data", true, STATUS_BAD_DATA, false, STATUS_BAD_DATA, true, false},
        {"null, 0", true, STATUS_OK, false, STATUS_OK, true, false},
        {"null, out of memory", true, STATUS_NO_MEMORY, false, STATUS_NO_MEMORY, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c0.decode_null = c.null_data;
        c0.decode_status = c.plugin_status;
        // With this set the double does not write its status, so 0x5A5A never reaches the runtime
        // and the row has to come out like a plain success.
        c0.leave_status = c.leave_status;
        ResourceNode *r = content.kind_data(0xC001, {1, 2, 3});
        EXPECT_STATUS(prepare(r), c.answer);
        EXPECT_EQ(r->header.kind, c.dropped ? 0 : 0xC001);
        EXPECT_EQ(r->data != nullptr, !c.null_data);
        EXPECT_EQ(r->raw_bytes != nullptr, c.raw_kept);
    }
}

TEST_F(ResourcePrepTest, KindDecodesNeedReleaseBytesAndNoData) {
    // Neither node has bytes, yet the two kinds differ: 0xC001 is skipped, while 0x0801 is still
    // passed to its handler.
    ResourceNode *no_bytes_c0 = content.kind_data(0xC001, {});
    ResourceNode *no_bytes_08 = content.kind_data(0x0801, {});
    EXPECT_STATUS(prepare(no_bytes_c0), STATUS_OK);
    EXPECT_STATUS(prepare(no_bytes_08), STATUS_OK);
    EXPECT_EQ(no_bytes_c0->data, nullptr);
    EXPECT_NE(no_bytes_08->data, nullptr) << "Kind08 decodes without bytes too";
    EXPECT_EQ(journal.find("KindHandler.decode", {0x0801, 0, 0}), 0);

    journal.clear();
    EXPECT_STATUS(prepare(no_bytes_08), STATUS_OK);
    EXPECT_EQ(count("KindHandler.decode"), 0u) << "decoded data is kept";
    // Data from a handler that cannot release it could never be freed, so the handler is not asked
    // to decode. The node is not dropped either: its kind stays.
    k44.withdraw(KIND_HANDLER_RELEASE);
    ResourceNode *no_release = content.kind_data(0x4401, {1});
    EXPECT_STATUS(prepare(no_release), STATUS_OK);
    EXPECT_EQ(count("KindHandler.decode"), 0u);
    EXPECT_EQ(no_release->header.kind, 0x4401);
}

// ---- ImageDecoder results. ------------------------------------------------

TEST_F(ResourcePrepTest, DecodedImagesTakeOverTheRawBytes) {
    ResourceNode *png = content.png(2, 1, {0x1234, 0x5678});
    ResourceNode *jpeg = content.jpeg(1, 1, {0x4321});
    ASSERT_STATUS(prepare(png), STATUS_OK);
    ASSERT_STATUS(prepare(jpeg), STATUS_OK);
    EXPECT_EQ(count("ImageDecoder.decode_png"), 1u);
    EXPECT_EQ(count("ImageDecoder.decode_jpeg"), 1u);
    ASSERT_NE(png->image, nullptr);
    EXPECT_EQ(png->image->format, PF_RGB565);
    EXPECT_EQ(static_cast<const uint16_t *>(png->image->pixels)[1], 0x5678);
    EXPECT_EQ(png->raw_bytes, png->image->pixels) << "the file's bytes are gone; the pixels are the node's";
    // Two pixels of two bytes each: the size now describes the decoded block and not the file.
    EXPECT_EQ(png->raw_size, 4u);
    EXPECT_TRUE(owned(png));
    // Both go with the builder's nodes; the tracking allocator fails the
    // test if a record or a pixel block is left behind.
}

TEST_F(ResourcePrepTest, DecoderFailures) {
    // A null answer is judged by last_error. An error of STATUS_OK still counts as a failure,
    // because there is no image, and becomes STATUS_NULL_NODE. So does an image in a format other
    // than PF_RGB565. Only a lack of memory keeps the node for another try.
    const struct {
        const char *name;
        rt_status error;  // last_error after a null answer
        uint32_t format;  // of a non-null answer
        rt_status answer;
        bool dropped;
    } cases[] = {
        {"declined", STATUS_UNSUPPORTED, 0, STATUS_OK, true},
        {"all of 0xC1", 0xC1, 0, STATUS_OK, true},
        {"bad data", STATUS_BAD_DATA, 0, STATUS_BAD_DATA, true},
        {"no error given", STATUS_OK, 0, STATUS_NULL_NODE, true},
        {"out of memory", STATUS_NO_MEMORY, 0, STATUS_NO_MEMORY, false},
        {"another format", STATUS_OK, PF_XRGB8888, STATUS_NULL_NODE, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In the table a format of 0 stands for a null answer, so the decoder gets its usual
        // format for those rows.
        decoder.format = c.format != 0 ? c.format : uint32_t{PF_RGB565};
        decoder.error = c.error;
        if (c.format == 0) {
            decoder.offer<rt::op::DecoderDecodePng>(
                [](PluginHead *, Allocator *, uint32_t, const uint8_t *) -> ImageRec * { return nullptr; });
        } else {
            // Puts the recording function back, since an earlier row replaced it with one that
            // returns null.
            decoder.offer<rt::op::DecoderDecodePng>(&RecordingDecoder::decode_png);
        }
        ResourceNode *png = content.png(1, 1, {1});
        const Bytes before = bytes_of(png);
        EXPECT_STATUS(prepare(png), c.answer);
        EXPECT_EQ(png->image, nullptr);
        EXPECT_EQ(png->header.kind, c.dropped ? 0 : RES_KIND_PNG);
        EXPECT_EQ(bytes_of(png), c.dropped ? Bytes{} : before);
    }
}

TEST_F(ResourcePrepTest, WithoutADecoderNothingHappens) {
    ResourceNode *png = content.png(1, 1, {1});
    // A decoder that cannot report its last error is treated like no decoder at all, as a null
    // answer from it could not be judged.
    decoder.withdraw(DECODER_LAST_ERROR);
    EXPECT_STATUS(prepare(png), STATUS_OK);
    frame_handler_set_image_decoder(&handler.head, nullptr);
    EXPECT_STATUS(prepare(png), STATUS_OK);
    EXPECT_EQ(png->image, nullptr);
    // The kind is kept, in contrast to a decoder that declines the file, so the node can be
    // prepared once a decoder is set.
    EXPECT_EQ(png->header.kind, RES_KIND_PNG);
    EXPECT_EQ(count("ImageDecoder.decode_png"), 0u);
}

TEST_F(ResourcePrepTest, APngsAlphaImageIsTheDecodedData) {
    const struct {
        const char *name;
        RecordingDecoder::Alpha alpha;
        uint32_t format;
        bool pixels;
    } cases[] = {
        {"an alpha mask", RecordingDecoder::Alpha::Mask, PF_ALPHA8, true},
        {"none: an empty record", RecordingDecoder::Alpha::None, PF_ALPHA8, false},
        {"not a mask: kept without pixels", RecordingDecoder::Alpha::NotAMask, PF_RGB565, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decoder.alpha = c.alpha;
        ResourceNode *png = content.png_alpha(3, 2, {1, 2, 3, 4, 5, 6});
        ASSERT_STATUS(prepare(png), STATUS_OK);
        ASSERT_NE(png->image, nullptr);
        // For this kind data holds a second image record, made from the PNG's alpha channel.
        auto *alpha = static_cast<ImageRec *>(png->data);
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(alpha->format, c.format);
        EXPECT_EQ(alpha->ref_count, 1);
        EXPECT_EQ(alpha->self_block, alpha) << "one block, freed by the last release";
        // An alpha image that is not a mask keeps its record and format but loses its pixels, so
        // nobody can read them as mask values.
        EXPECT_EQ(alpha->pixels != nullptr, c.pixels);
        if (c.pixels) {
            for (uint32_t y = 0; y < 2; ++y) {
                for (uint32_t x = 0; x < 3; ++x) {
                    // Read row by row through the image's pitch, because the decoder need not pack
                    // the rows tightly.
                    EXPECT_EQ(rt::image_row<uint8_t>(alpha, static_cast<int32_t>(y))[x],
                              RecordingDecoder::alpha_value(x, y));
                }
            }
        } else if (c.alpha == RecordingDecoder::Alpha::None) {
            EXPECT_EQ(alpha->width, 0u);
            EXPECT_EQ(alpha->clip_w, 0);
        }
    }
}

TEST_F(ResourcePrepTest, AWrongFormatDropsBothImages) {
    decoder.format = PF_ARGB8888;
    ResourceNode *png = content.png_alpha(1, 1, {1});
    EXPECT_STATUS(prepare(png), STATUS_NULL_NODE);
    EXPECT_EQ(png->header.kind, 0);
    EXPECT_EQ(png->image, nullptr);
    EXPECT_EQ(png->data, nullptr);
    // The colour image is what has the wrong format, but the alpha image was made as well and has
    // to be freed with it.
    EXPECT_EQ(decoder.images_made, 2u) << "both made, both freed";
}

// The alpha image is lent to a mask resource; whichever of the two goes
// last frees it, pixels included.
TEST(ResourcePrepAlpha, TheLentAlphaImageOutlivesEitherHolder) {
    // Both orders are run, since a missing reference would show only when the other holder goes
    // first.
    for (bool png_first : {true, false}) {
        SCOPED_TRACE(png_first ? "the PNG goes first" : "the mask goes first");
        TrackingAllocator allocator;
        Journal journal;
        RecordingDecoder decoder(journal);
        FrameHandler handler{};
        ASSERT_STATUS(frame_handler_init(&handler, allocator), STATUS_OK);
        frame_handler_set_image_decoder(&handler.head, decoder.record());
        ResourceNode *png = resource_node_create(nullptr, allocator);
        ResourceNode *mask = resource_node_create(nullptr, allocator);
        resource_node_set_kind(png, RES_KIND_PNG_ALPHA);
        resource_node_set_kind(mask, RES_KIND_MASK);
        Bytes file = testkit::png_stand_in(2, 2, {1, 2, 3, 4});
        resource_node_set_raw(png, static_cast<uint32_t>(file.size()), file.data());
        ASSERT_STATUS(frame_handler_prepare_resource(&handler.head, png), STATUS_OK);
        auto *alpha = static_cast<ImageRec *>(png->data);
        // The mask takes a reference of its own here; without it, destroying the PNG would free
        // pixels the mask still uses.
        resource_node_set_image(mask, alpha);
        resource_node_destroy(png_first ? png : mask);
        // Read after the first holder is gone, so the record and its pixels have to be still
        // alive.
        EXPECT_EQ(rt::image_row<uint8_t>(alpha, 1)[1], RecordingDecoder::alpha_value(1, 1));
        resource_node_destroy(png_first ? mask : png);
        // The handler is released before the count, so that blocks it may hold are not taken for a
        // leaked image.
        frame_handler_release(&handler);
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// Out of memory anywhere in a plug-in decode, the decoder's own allocations
// included, leaves the file's bytes for the next try.
TEST(ResourcePrepMemory, DecodesUnderFailingAllocations) {
    const struct {
        const char *name;
        uint16_t kind;
    } cases[] = {
        {"PNG", RES_KIND_PNG},
        {"PNG with alpha", RES_KIND_PNG_ALPHA},
        {"raw image", RES_KIND_RGB565},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testkit::oom_sweep([&](TrackingAllocator &allocator) {
            Journal journal;
            RecordingDecoder decoder(journal);
            FrameHandler handler{};
            frame_handler_init(&handler, allocator);
            frame_handler_set_image_decoder(&handler.head, decoder.record());
            ResourceNode *r = resource_node_create(nullptr, allocator);
            // The failing allocation may be the node itself, in which case there is nothing to
            // prepare.
            if (r != nullptr) {
                resource_node_set_kind(r, c.kind);
                Bytes file = c.kind == RES_KIND_RGB565 ? testkit::raw_rgb565_bytes(2, 2, {1, 2, 3, 4})
                                                       : testkit::png_stand_in(2, 2, {1, 2, 3, 4});
                resource_node_set_raw(r, static_cast<uint32_t>(file.size()), file.data());
                // The failure may strike before prepare or not at all in this run. Comparing the
                // counts picks out the runs in which it struck inside prepare, and only those must
                // answer STATUS_NO_MEMORY.
                const uint64_t before = allocator.failures_injected();
                rt_status status = frame_handler_prepare_resource(&handler.head, r);
                if (allocator.failures_injected() != before) {
                    EXPECT_STATUS(status, STATUS_NO_MEMORY);
                    EXPECT_EQ(r->image, nullptr);
                    EXPECT_EQ(r->data, nullptr);
                    EXPECT_EQ(r->header.kind, c.kind);
                    // The node still points at the lent file, so a half-finished decode has
                    // replaced nothing.
                    EXPECT_EQ(r->raw_bytes, file.data());
                    // The second try has to succeed with the same node and the same bytes.
                    status = frame_handler_prepare_resource(&handler.head, r);
                }
                EXPECT_STATUS(status, STATUS_OK);
                EXPECT_NE(r->image, nullptr);
                // Only the kind with alpha fills in data, so this also catches an alpha image lost
                // on the retry.
                EXPECT_EQ(r->data != nullptr, c.kind == RES_KIND_PNG_ALPHA);
                resource_node_destroy(r);
            }
            frame_handler_release(&handler);
        });
    }
}
