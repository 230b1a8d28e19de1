// Element items: the slot rule that decides which child of an element a
// resource replaces, removal, the all-or-nothing attach over several
// elements, who frees the bytes of an added item on every path, element
// kinds, and the playing of kind-2048 items through the KindC0Handler.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/decoder_double.h"
#include "support/engine_fixture.h"
#include "support/image_compare.h"
#include "support/kind_handler_double.h"
#include "support/oom_sweep.h"
#include "support/oom_sweep_after.h"
#include "support/prepare_double.h"
#include "support/render_rig.h"

using testkit::Attr;
using testkit::Bytes;
using testkit::TrackingAllocator;
using testkit::word;

namespace {

// Builds small elements and tables by hand, makes one engine call on them, then reads the outcome
// from the child slots, reference counts, allocator blocks, pixels or recorded calls. The slot
// cases need no engine; the mask cases render a page before and after an update, and the scene
// cases find elements through a table of two pages. The play cases replace frame preparation and
// the kind handler with doubles that write into one shared journal, so the order between the two
// can be checked. In each rig the allocator is declared before what allocates from it and so
// outlives it. The content builder keeps a reference to the nodes it makes, which lets a test look
// at a node after an element has dropped it.
constexpr uint16_t kText = RES_KIND_TEXT_LINE;
constexpr uint16_t kRaw = RES_KIND_RGB565;

// ---- The slot rule, element by element. --------------------------------

// Children by kind (0 = an empty slot); after the call, each slot is named:
// "I" the item, "-" empty, or the index of the child that was there.
struct SlotCase {
    const char *name;
    uint16_t element_kind;
    std::vector<uint16_t> children;
    uint16_t item_kind;  // the item is a node of this kind; 0: no item, removal of class `removed`
    rt_status status;
    // Compared as a whole vector, so its length also fixes the slot count after the call: {"I",
    // "0"} from one child means that the element grew to two slots.
    std::vector<std::string> after;
    // Set where the call rewrites the kind of the item it is given. Removal rows write 0 here just
    // to reach the next field.
    uint16_t item_kind_after = 0;  // 0: unchanged
    uint16_t removed = 0;
};

// Runs one table row on a fresh element and turns the resulting slots into names that can be
// compared and printed.
class SlotRule : public ::testing::Test {
protected:
    // The item is handed out as well, because the caller checks its kind after the call. The
    // pointer stays good even when the element refused the item, since the builder still holds the
    // node.
    std::vector<std::string> run(const SlotCase &c, ResourceNode **item_out) {
        ElementNode *e = content.element(c.element_kind, {});
        // Null entries are kept for empty slots, so that an index into this list equals the slot
        // the child started in.
        std::vector<ResourceNode *> old;
        EXPECT_STATUS(element_node_set_child_count(e, static_cast<uint32_t>(c.children.size())), STATUS_OK);
        for (uint32_t i = 0; i < c.children.size(); ++i) {
            ResourceNode *child = c.children[i] != 0 ? content.resource(c.children[i], {1}) : nullptr;
            old.push_back(child);
            EXPECT_STATUS(element_node_set_child(e, i, child != nullptr ? &child->header : nullptr), STATUS_OK);
        }
        ResourceNode *item = c.item_kind != 0 ? content.resource(c.item_kind, {2}) : nullptr;
        *item_out = item;
        // The same call places and removes: with a null item, the kind argument names the class of
        // child to take out.
        EXPECT_STATUS(engine_element_take_item(e, item, c.item_kind != 0 ? c.item_kind : c.removed), c.status);
        std::vector<std::string> names;
        // The count is read again after the call, so grown slots are listed too. For example,
        // children {0, mask} and an image item start as old = {null, mask}; the slots then hold
        // the item and the mask, which gives {"I", "1"}.
        for (uint32_t i = 0; i < element_node_child_count(e); ++i) {
            NodeHeader *child = e->children.slots[i];
            // A "?" that survives both comparisons is a child that is neither the item nor one of
            // the original children; it matches no expected row.
            std::string name = child == nullptr ? "-" : "?";
            if (item != nullptr && child == &item->header) {
                name = "I";
            }
            for (size_t k = 0; k < old.size(); ++k) {
                // The null test must come first, as an originally empty slot has no node whose
                // header could be named.
                if (old[k] != nullptr && child == &old[k]->header) {
                    name = std::to_string(k);
                }
            }
            names.push_back(name);
        }
        return names;
    }

    // Declared before the builder, so that it is destroyed after the builder has given its nodes
    // back.
    TrackingAllocator allocator;
    testkit::ContentBuilder content{allocator};
};

TEST_F(SlotRule, Table) {
    const uint16_t mask = RES_KIND_MASK, png = RES_KIND_PNG, alpha = RES_KIND_PNG_ALPHA, bmp = RES_KIND_BMP;
    // STATUS_OK does not mean that the item was kept: a masked element whose two slots hold a text
    // and a BMP answers OK to a mask and keeps both children. Refusals must leave the slots as
    // they were. Among the removal rows, an emptied slot stays in place as "-" and the count does
    // not shrink.
    const SlotCase cases[] = {
        {"an image replaces an image element's only text", ELEM_KIND_IMAGE, {kText}, kRaw, STATUS_OK, {"I"}},
        {"an empty image element grows a slot", ELEM_KIND_IMAGE, {}, kRaw, STATUS_OK, {"I"}},
        {"the first child of the class is replaced", ELEM_KIND_IMAGE, {kText, bmp}, kRaw, STATUS_OK, {"0", "I"}},
        {"a mask into an image element", ELEM_KIND_IMAGE, {bmp}, mask, STATUS_BAD_DATA, {"0"}},
        {"a text into an image element", ELEM_KIND_IMAGE, {bmp}, kText, STATUS_BAD_DATA, {"0"}},
        {"a text element takes a text", ELEM_KIND_TEXT, {kRaw}, RES_KIND_TEXT_BOX, STATUS_OK, {"I"}},
        {"kind 128 takes class 0x44", ELEM_KIND_44, {0x4401}, 0x4402, STATUS_OK, {"I"}},
        {"kind 128 refuses an image", ELEM_KIND_44, {0x4401}, kRaw, STATUS_BAD_DATA, {"0"}},
        {"kind 2048 replaces the same kind", ELEM_KIND_C0, {0xC101, 0xC102}, 0xC101, STATUS_OK, {"I", "1"}},
        {"kind 2048 fills an empty slot", ELEM_KIND_C0, {0xC101, 0, 0xC102}, 0xC104, STATUS_OK, {"0", "I", "2"}},
        {"kind 2048 grows when full", ELEM_KIND_C0, {0xC101, 0xC102}, 0xC104, STATUS_OK, {"0", "1", "I"}},
        {"kind 2048 refuses an image", ELEM_KIND_C0, {}, kRaw, STATUS_BAD_DATA, {}},
        {"a mask into an empty masked element", ELEM_KIND_MASKED_IMAGE, {}, mask, STATUS_OK, {"-", "I"}},
        {"then an image fills slot 0", ELEM_KIND_MASKED_IMAGE, {0, mask}, kRaw, STATUS_OK, {"I", "1"}},
        {"an image beside a lone mask", ELEM_KIND_MASKED_IMAGE, {mask}, kRaw, STATUS_OK, {"I", "0"}},
        {"a mask beside a lone image", ELEM_KIND_MASKED_IMAGE, {bmp}, mask, STATUS_OK, {"0", "I"}},
        {"a mask replaces the mask", ELEM_KIND_MASKED_IMAGE, {bmp, mask}, mask, STATUS_OK, {"0", "I"}},
        {"a plain PNG over one with alpha", ELEM_KIND_MASKED_IMAGE, {alpha}, png, STATUS_OK, {"I"}, alpha},
        {"two full slots of other classes", ELEM_KIND_MASKED_IMAGE, {kText, bmp}, mask, STATUS_OK, {"0", "1"}},
        {"a text into a masked element", ELEM_KIND_MASKED_IMAGE, {}, kText, STATUS_BAD_DATA, {}},
        {"element kind 0", 0, {kRaw}, kRaw, STATUS_BAD_DATA, {"0"}},
        {"an element kind without slots", ELEM_KIND_REGISTERED, {}, kRaw, STATUS_BAD_DATA, {}},
        // Removal: only a child of the class goes; nothing grows or changes.
        {"removal keeps a child of another class", ELEM_KIND_IMAGE, {kText}, 0, STATUS_OK, {"0"}, 0, kRaw},
        {"removal empties the class child", ELEM_KIND_IMAGE, {kText, bmp}, 0, STATUS_OK, {"0", "-"}, 0, kRaw},
        {"removal from an empty element", ELEM_KIND_TEXT, {}, 0, STATUS_OK, {}, 0, kText},
        {"removal of a kind not held", ELEM_KIND_C0, {0xC101}, 0, STATUS_OK, {"0"}, 0, 0xC102},
        {"removal of a kind held", ELEM_KIND_C0, {0xC101, 0xC102}, 0, STATUS_OK, {"0", "-"}, 0, 0xC102},
        {"removal of a mask", ELEM_KIND_MASKED_IMAGE, {bmp, mask}, 0, STATUS_OK, {"0", "-"}, 0, mask},
        {"removal of a PNG beside one with alpha", ELEM_KIND_MASKED_IMAGE, {alpha}, 0, STATUS_OK, {"-"}, 0, png},
        {"removal of a mask not held", ELEM_KIND_MASKED_IMAGE, {}, 0, STATUS_OK, {}, 0, mask},
        {"removal of a class not taken", ELEM_KIND_IMAGE, {kText}, 0, STATUS_BAD_DATA, {"0"}, 0, mask},
    };
    for (const SlotCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceNode *item = nullptr;
        EXPECT_EQ(run(c, &item), c.after);
        if (item != nullptr) {
            // Refused items are checked too: unless the row names another kind, the item must come
            // out with the kind it went in with. The row that puts a plain PNG over one with alpha
            // expects the PNG to take the alpha kind.
            EXPECT_EQ(resource_node_kind(item), c.item_kind_after != 0 ? c.item_kind_after : c.item_kind);
        }
    }
    EXPECT_STATUS(engine_element_take_item(nullptr, nullptr, kRaw), STATUS_BAD_ARGUMENT);
}

// The lone mask of a one-slot masked element moves to slot 1 when an image
// comes; the element held its only reference.
TEST(SlotRuleMemory, AMovedMaskSurvivesItsOwnSlotBeingTaken) {
    TrackingAllocator allocator;
    ElementNode *e = element_node_create(nullptr, allocator);
    // Only the element gets a reference from the test. The mask and the image get none, so the
    // slots alone keep them alive, unlike nodes made by the content builder.
    node_addref(&e->header);
    ResourceNode *mask = resource_node_create(nullptr, allocator);
    resource_node_set_kind(mask, RES_KIND_MASK);
    ASSERT_STATUS(element_node_set_child_count(e, 1), STATUS_OK);
    ASSERT_STATUS(element_node_set_child(e, 0, &mask->header), STATUS_OK);
    // At this point the element is a masked image with a single slot, and the mask sits in slot 0,
    // where the image has to go. The call must therefore grow the element and move the mask
    // without letting its count reach zero on the way.
    element_node_set_kind(e, ELEM_KIND_MASKED_IMAGE);
    ResourceNode *image = resource_node_create(nullptr, allocator);
    resource_node_set_kind(image, kRaw);
    ASSERT_STATUS(engine_element_take_item(e, image, kRaw), STATUS_OK);
    EXPECT_EQ(e->children.slots[0], &image->header);
    // Asserted, not just expected, because the next check reads through the mask pointer and is
    // only meaningful while the slot still holds that node.
    ASSERT_EQ(e->children.slots[1], &mask->header);
    EXPECT_EQ(resource_node_kind(mask), RES_KIND_MASK) << "still a live node";
    node_release(&e->header);
}

// A new mask over an image with alpha: the alpha the image kept and lent to
// the old mask is let go by both, and the old mask's bytes go too.
TEST(SlotRuleMemory, ANewMaskReleasesTheAlphaTheImageLent) {
    TrackingAllocator allocator;
    testkit::ContentBuilder content(allocator);
    ResourceNode *image = content.resource(RES_KIND_PNG_ALPHA, {1, 2});
    ResourceNode *old_mask = content.resource(RES_KIND_MASK, {3, 4});
    ImageRec *alpha = image_create(nullptr, allocator);
    // One alpha record is now reachable from two nodes: as the image's data and as the old mask's
    // image. Both links have to be cut, or one node would go on using an alpha that belongs to the
    // replaced mask.
    image_addref(alpha);
    resource_node_set_data(image, alpha);
    resource_node_set_image(old_mask, alpha);
    ElementNode *e = content.element(ELEM_KIND_MASKED_IMAGE, {}, {image, old_mask});
    ResourceNode *mask = content.resource(RES_KIND_MASK, {5});
    ASSERT_STATUS(engine_element_take_item(e, mask, RES_KIND_MASK), STATUS_OK);
    EXPECT_EQ(e->children.slots[1], &mask->header);
    EXPECT_EQ(resource_node_data(image), nullptr);
    // The old mask has left its slot, but the builder's reference keeps the node itself alive, so
    // its cleared fields can still be read here.
    EXPECT_EQ(resource_node_image(old_mask), nullptr);
    EXPECT_EQ(resource_node_raw_data(old_mask), nullptr);
    EXPECT_EQ(resource_node_raw_size(mask), 1u) << "the new mask keeps its bytes";
}

// A plain PNG replacing the image beside a mask whose decoded image has no
// pixels (the alpha of an image with alpha) takes over as one with alpha.
TEST(SlotRuleMemory, APngBesideAPixellessMaskBecomesOneWithAlpha) {
    TrackingAllocator allocator;
    testkit::ContentBuilder content(allocator);
    ResourceNode *image = content.resource(RES_KIND_PNG2, {1});
    ResourceNode *mask = content.resource(RES_KIND_MASK, {2});
    // A decoded image of 0 by 0 pixels is what marks this mask as borrowed alpha. The picture
    // beside it is a PNG2, not the alpha kind, so the change of kind below can only come from the
    // mask.
    resource_node_set_image(mask, content.image(PF_ALPHA8, 0, 0, {}));
    ElementNode *e = content.element(ELEM_KIND_MASKED_IMAGE, {}, {image, mask});
    ResourceNode *png = content.resource(RES_KIND_PNG, {3});
    ASSERT_STATUS(engine_element_take_item(e, png, RES_KIND_PNG), STATUS_OK);
    EXPECT_EQ(e->children.slots[0], &png->header);
    EXPECT_EQ(resource_node_kind(png), RES_KIND_PNG_ALPHA);
    // The mask node is not asked to leave its slot; it is its decoded image and its raw bytes that
    // must be gone.
    EXPECT_EQ(resource_node_image(mask), nullptr);
    EXPECT_EQ(resource_node_raw_data(mask), nullptr);
}

// ---- A new mask in front of a picture already drawn. ---------------------

constexpr uint32_t kDisplayW = 24, kDisplayH = 16;
// 6 by 4 gives 24 coverage levels. Picture, mask and clip share this size, and at (5, 6) the area
// ends at column 10 and row 9, inside the 24 by 16 display.
constexpr uint16_t kMaskW = 6, kMaskH = 4;
constexpr uint32_t kMaskedId = 7;

// Gives one level for each mask pixel. As 53 is odd, 24 successive multiples stay distinct modulo
// 256. Seed 0 starts 0, 53, 106 and seed 9 starts 221, 18, 71; the two differ at each pixel, so
// swapping one for the other changes the coverage everywhere.
std::vector<uint8_t> mask_levels(uint8_t seed) {
    std::vector<uint8_t> levels;
    for (uint32_t i = 0; i < kMaskW * kMaskH; ++i) {
        levels.push_back(static_cast<uint8_t>((i + seed) * 53));
    }
    return levels;
}

// A BMP of the mask's size whose palette is shorter than the file's depth
// allows, so that the decoder keeps it in a block of its own.
testkit::BmpSpec short_palette_bmp(uint16_t bits) {
    testkit::BmpSpec spec;
    spec.width = kMaskW;
    spec.height = kMaskH;
    spec.bits = bits;
    spec.palette = {0xF02010, 0x10E040};
    // A 1-bit pixel can select only two colours, so the third entry is added just for the 4-bit
    // and 8-bit files.
    if (bits > 1) {
        spec.palette.push_back(0x3050F0);
    }
    for (uint32_t i = 0; i < kMaskW * kMaskH; ++i) {
        // Cycles through the palette, 0, 1, 2, 0 and so on, so each entry is used and no index
        // runs past the end.
        spec.pixels.push_back(i % spec.palette.size());
    }
    return spec;
}

// An engine drawing one page: a fill behind a kind-2 element at (5, 6)
// holding a picture and a mask of coverage levels. Table 6 lists both.
struct MaskedScene {
    // The picture comes as a function because its node must be made by this scene's own builder,
    // which does not exist before the constructor runs. A test can then build two scenes from the
    // same function, each with its own nodes and allocator.
    MaskedScene(TrackingAllocator &a, const std::function<ResourceNode *(testkit::ContentBuilder &)> &picture,
                const std::vector<uint8_t> &mask)
        : content(a) {
        EXPECT_STATUS(engine_create(handle(), a), STATUS_OK);
        // The decoder has to be set before the plug-ins are applied, as applying is what binds it.
        // The display goes in afterwards, because applying resets callbacks and hooks.
        EXPECT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, decoder.record()), STATUS_OK);
        EXPECT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        display.install(slot);
        StateNode *part = content.add_part(content.add_item(content.add_layer(content.add_page())),
                                           testkit::spec_rect(0, 0, 0, 0, kDisplayW, kDisplayH, 0));
        ElementNode *fill = content.show(
            part, content.element(ELEM_KIND_IMAGE, Attr().colours(0xFF000000u, 0xFF405060u).bytes(), {}, 1));
        // Kept in a member so that tests can look at what decoding leaves in the node's data.
        image = picture(content);
        const Bytes attr = Attr().at(5, 6).clip(0, 0, kMaskW, kMaskH).layer(1).flags(ANCHOR_LEFT | ANCHOR_TOP).bytes();
        masked = content.show(part, content.element(ELEM_KIND_MASKED_IMAGE, attr,
                                                    {image, content.raw_mask(kMaskW, kMaskH, 8, mask)}, kMaskedId));
        // Both elements have non-zero ids and are listed, which is what engine_render_frame needs
        // to notice changes. The id also lets the calls that search by kind and id find the masked
        // element.
        TableNode *table = testkit::element_table(a, {{fill, masked}});
        testkit::play_content(handle(), content.root(), 0, table);
        // Gives up the scene's own reference; the engine holds the table from here on.
        node_release(&table->header);
    }
    // The body runs before the members are destroyed, so the engine goes while the content,
    // decoder and display it uses still exist.
    ~MaskedScene() { engine_destroy(handle()); }

    EngineHandle handle() { return &slot; }
    rt_status render() { return engine_render_frame(handle(), nullptr); }

    testkit::Journal journal;
    testkit::RecordingDecoder decoder{journal};
    // The engine lives behind this slot, whose address must not change until engine_destroy. A
    // scene therefore has to stay where it was built and must not be copied or moved.
    EngineInstance *slot = nullptr;
    testkit::ContentBuilder content;
    testkit::Display display{kDisplayW, kDisplayH, 0x1234};
    // This pointer and the next are borrowed; the builder owns the nodes.
    ResourceNode *image = nullptr;
    ElementNode *masked = nullptr;
};

// The four ways an embedder hands a kind-2 element a new mask.
struct MaskUpdate {
    const char *name;
    // A plain function pointer, which the entries can fill with lambdas because none of them
    // captures anything.
    rt_status (*apply)(MaskedScene &scene, const std::vector<uint8_t> &levels);
};

// The first two calls are given the element itself; the last two must find it by kind and id. The
// first three pass a finished node, while the last passes bytes and lets the engine make the node.
// All must leave the picture in the same state.
const MaskUpdate kMaskUpdates[] = {
    {"engine_element_take_item",
     [](MaskedScene &s, const std::vector<uint8_t> &levels) {
         return engine_element_take_item(s.masked, s.content.raw_mask(kMaskW, kMaskH, 8, levels), RES_KIND_MASK);
     }},
    {"engine_element_attach",
     [](MaskedScene &s, const std::vector<uint8_t> &levels) {
         return engine_element_attach(s.handle(), s.masked, s.content.raw_mask(kMaskW, kMaskH, 8, levels));
     }},
    {"engine_attach_item",
     [](MaskedScene &s, const std::vector<uint8_t> &levels) {
         return engine_attach_item(s.handle(), -1, ELEM_KIND_MASKED_IMAGE, kMaskedId,
                                   s.content.raw_mask(kMaskW, kMaskH, 8, levels));
     }},
    {"engine_add_item",
     [](MaskedScene &s, const std::vector<uint8_t> &levels) {
         // This vector dies when the lambda returns, so the copy argument below is 1. With 0, the
         // engine would take over a block that belongs to the vector.
         Bytes bytes = testkit::raw_mask_bytes(kMaskW, kMaskH, 8, levels);
         return engine_add_item(s.handle(), -1, ELEM_KIND_MASKED_IMAGE, kMaskedId, RES_KIND_MASK, 1,
                                static_cast<uint32_t>(bytes.size()), bytes.data(), nullptr);
     }},
};

// A BMP keeps its palette when the mask beside it changes: the next frame
// looks as if the element had held the new mask from the start.
TEST(MaskUpdateFrames, ABmpKeepsItsPaletteUnderANewMask) {
    for (uint16_t bits : {1, 4, 8}) {
        // Captures the depth by value, and serves both the updated scene and the one built fresh
        // for comparison.
        auto picture = [bits](testkit::ContentBuilder &c) { return c.bmp(short_palette_bmp(bits)); };
        for (const MaskUpdate &update : kMaskUpdates) {
            SCOPED_TRACE(testing::Message() << bits << "-bit BMP, " << update.name);
            TrackingAllocator allocator;
            MaskedScene scene(allocator, picture, mask_levels(0));
            ASSERT_STATUS(scene.render(), STATUS_OK);
            // Read after the first frame, since drawing is what decodes the BMP and leaves the
            // palette in the node.
            const void *palette = resource_node_data(scene.image);
            ASSERT_NE(palette, nullptr) << "a palette of its own block";
            // A copy, because the next frame is drawn into the same pixel vector.
            const std::vector<uint16_t> before = scene.display.pixels;
            ASSERT_STATUS(update.apply(scene, mask_levels(9)), STATUS_OK);
            // Checked before the next frame is drawn, so that a palette dropped by the update
            // cannot be hidden by a new decode.
            EXPECT_EQ(resource_node_data(scene.image), palette);
            ASSERT_STATUS(scene.render(), STATUS_OK);
            EXPECT_NE(scene.display.pixels, before) << "the new mask shows";

            TrackingAllocator fresh_allocator;
            // The reference picture: the same BMP, with the second mask in place from its first
            // frame. An updated scene that kept traces of the old mask or lost its colours would
            // differ from it.
            MaskedScene fresh(fresh_allocator, picture, mask_levels(9));
            ASSERT_STATUS(fresh.render(), STATUS_OK);
            EXPECT_TRUE(testkit::same_pixels("mask_update_bmp" + std::to_string(bits), fresh.display.image(),
                                             scene.display.image()));
        }
    }
}

// A picture with its own alpha lends that alpha to the mask; a new mask
// lets it go from both, and nothing is left once the engine goes.
TEST(MaskUpdateFrames, APictureWithAlphaLetsItsAlphaGo) {
    auto picture = [](testkit::ContentBuilder &c) {
        // Each of the 24 pixels has the same colour, as this test looks at ownership and not at
        // the picture.
        return c.png_alpha(kMaskW, kMaskH, std::vector<uint16_t>(kMaskW * kMaskH, 0xF81F));
    };
    for (const MaskUpdate &update : kMaskUpdates) {
        SCOPED_TRACE(update.name);
        TrackingAllocator allocator;
        {
            // The inner block ends the scene, and with it the engine and the builder, before the
            // live blocks are counted. Counted inside, the content still in use would show up as
            // left over.
            MaskedScene scene(allocator, picture, mask_levels(0));
            ASSERT_STATUS(scene.render(), STATUS_OK);
            ASSERT_NE(resource_node_data(scene.image), nullptr) << "the alpha, lent to the mask";
            ASSERT_STATUS(update.apply(scene, mask_levels(9)), STATUS_OK);
            EXPECT_EQ(resource_node_data(scene.image), nullptr);
            // The picture must still draw after its alpha has gone.
            EXPECT_STATUS(scene.render(), STATUS_OK);
        }
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// ---- Operations on the elements of table 6. ------------------------------

// An engine playing page 0 of a root whose table 6 lists, on page 1: two
// image elements (ids 10 and 11, the first holding a text), a text element
// (12) and a kind-2048 element (13); page 2 holds another image (20). A
// block from the allocator waits to be handed over; the scene frees it
// unless a test takes it.
struct ItemScene {
    // The order in the table matters to the tests: a call that matches the whole first page meets
    // both image elements before the text element, which refuses an image. The pages count from 1
    // in the item calls, although the content is played at index 0.
    explicit ItemScene(TrackingAllocator &a) : allocator(a), content(a) {
        EXPECT_STATUS(engine_create(handle(), a), STATUS_OK);
        content.add_layer(content.add_page());
        content.add_layer(content.add_page());
        text_child = content.text_line("caption");
        first = content.element(ELEM_KIND_IMAGE, {}, {text_child}, 10);
        second = content.element(ELEM_KIND_IMAGE, {}, {}, 11);
        text = content.element(ELEM_KIND_TEXT, {}, {}, 12);
        player_el = content.element(ELEM_KIND_C0, {}, {}, 13);
        elsewhere = content.element(ELEM_KIND_IMAGE, {}, {}, 20);
        TableNode *table = testkit::element_table(a, {{first, second, text, player_el}, {elsewhere}});
        testkit::play_content(handle(), content.root(), 0, table);
        node_release(&table->header);
        // Taken from the engine's own allocator, because a block that is handed over is later
        // freed through it.
        block = static_cast<uint8_t *>(a.get()->ops->alloc(a.get(), 4));
        std::memcpy(block, "abcd", 4);
    }
    ~ItemScene() {
        engine_destroy(handle());
        // After take_block this passes null, so a block that was handed over is not freed a second
        // time.
        allocator.get()->ops->free(allocator.get(), block);
    }

    // The block, handed over: the scene no longer frees it.
    uint8_t *take_block() {
        uint8_t *taken = block;
        block = nullptr;
        return taken;
    }

    EngineHandle handle() { return &slot; }
    // Answers null both for an empty slot and for one past the end. A test that cares about the
    // difference must check the child count as well.
    NodeHeader *child(ElementNode *e, uint32_t i) { return i < e->children.count ? e->children.slots[i] : nullptr; }

    TrackingAllocator &allocator;
    EngineInstance *slot = nullptr;
    testkit::ContentBuilder content;
    ResourceNode *text_child;
    ElementNode *first, *second, *text, *player_el, *elsewhere;
    uint8_t *block;
};

class ElementItems : public ::testing::Test {
protected:
    TrackingAllocator allocator;
    ItemScene scene{allocator};
};

// Kind 0 or id 0 in the search matches any kind or id. Here kind is given and id is 0, so elements
// 10 and 11 both match, and -1 as the page reaches page 1 but not element 20 on page 2.
TEST_F(ElementItems, AnAddedItemGoesIntoEveryMatchingElement) {
    const uint8_t bytes[] = {1, 2, 3};
    ResourceNode *node = nullptr;
    ASSERT_STATUS(
        engine_add_item(scene.handle(), -1, ELEM_KIND_IMAGE, 0, kRaw, 1, 3, const_cast<uint8_t *>(bytes), &node),
        STATUS_OK);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(scene.child(scene.first, 0), &node->header) << "the text gave way";
    EXPECT_EQ(scene.child(scene.second, 0), &node->header);
    EXPECT_EQ(scene.child(scene.elsewhere, 0), nullptr) << "another page";
    // The returned pointer carries no reference of its own; it is good only while an element keeps
    // the node.
    EXPECT_EQ(node->header.refs, 2u) << "the elements' references only";
    EXPECT_NE(resource_node_raw_data(node), bytes) << "a copy";
    EXPECT_EQ(std::memcmp(resource_node_raw_data(node), bytes, 3), 0);
    EXPECT_NE(node->header.flags & RES_FLAG_OWNED, 0);
}

TEST_F(ElementItems, AHandedOverBlockBecomesTheNodes) {
    ResourceNode *node = nullptr;
    uint8_t *block = scene.take_block();
    // The 0 before the length hands the block over instead of copying it, so the node must hold
    // this very address. Kind 0 leaves the choice to id 11.
    ASSERT_STATUS(engine_add_item(scene.handle(), 1, 0, 11, kRaw, 0, 4, block, &node), STATUS_OK);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(resource_node_raw_data(node), block);
    EXPECT_EQ(scene.child(scene.second, 0), &node->header);
    EXPECT_EQ(scene.child(scene.first, 0), &scene.text_child->header) << "id 10 does not match";
}

// Whatever fails, a handed-over block is the call's once there is an
// instance; the caller's own bytes are never touched.
TEST_F(ElementItems, FailuresFreeAHandedOverBlockAndHandOutNoNode) {
    struct Case {
        const char *name;
        int32_t page;
        uint32_t element_kind;
        uint16_t item_kind;
        rt_status status;
    };
    // The refusal comes last because it is the case that alters the elements: the image enters
    // elements 10 and 11, the text element refuses it, and both are emptied again. The checks
    // after the loop describe that state.
    const Case cases[] = {
        {"no matching element", 1, ELEM_KIND_44, kRaw, STATUS_NOT_FOUND},
        {"a page below -1", -2, 0, kRaw, STATUS_RANGE},
        {"item kind 0", 1, 0, 0, STATUS_RANGE},
        {"refused by the third element", 1, 0, kRaw, STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrackingAllocator &a = scene.allocator;
        auto *block = static_cast<uint8_t *>(a.get()->ops->alloc(a.get(), 8));
        // Starts as a valid pointer so that a call which left the output untouched would be
        // caught.
        ResourceNode *node = scene.text_child;  // must come back null
        EXPECT_STATUS(engine_add_item(scene.handle(), c.page, c.element_kind, 0, c.item_kind, 0, 8, block, &node),
                      c.status);
        EXPECT_EQ(node, nullptr);
        // Size 0 means that the allocator no longer knows the block.
        EXPECT_EQ(a.block_size(block), 0u) << "freed, with the node when one was made";
    }
    EXPECT_EQ(scene.child(scene.first, 0), nullptr) << "the refused attach was undone, the text not restored";
    // The slot that the attach added stays behind, empty; undoing takes out the item but does not
    // shrink the element.
    EXPECT_EQ(element_node_child_count(scene.second), 1u);
    EXPECT_EQ(scene.child(scene.second, 0), nullptr);
}

TEST_F(ElementItems, WithoutTableSixOrInstance) {
    node_release(&scene.slot->table_6->header);
    // The reference was released by hand, so the field must be cleared too, or destroying the
    // engine would release the table again.
    scene.slot->table_6 = nullptr;
    ResourceNode *node = scene.text_child;
    EXPECT_STATUS(engine_add_item(scene.handle(), 1, 0, 0, kRaw, 0, 4, scene.take_block(), &node), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(node, nullptr) << "and the block was freed";
    // Without an instance there is no allocator to free the block with, so ownership cannot pass
    // and the test frees it.
    uint8_t *mine = static_cast<uint8_t *>(allocator.get()->ops->alloc(allocator.get(), 4));
    EXPECT_STATUS(engine_add_item(nullptr, 1, 0, 0, kRaw, 0, 4, mine, nullptr), STATUS_BAD_ARGUMENT);
    allocator.get()->ops->free(allocator.get(), mine);  // no instance: still the caller's
    EXPECT_STATUS(engine_attach_item(scene.handle(), 1, 0, 0, scene.text_child), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_set_element_kind(scene.handle(), 1, 0, 0, 1), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_play_items(scene.handle(), 1, 0, 0, 0, 0, 0, 0, 0, 0), STATUS_BAD_ARGUMENT);
}

TEST_F(ElementItems, ANodeNoElementKeepsIsNotHandedOut) {
    // Two full slots of other classes take a mask without complaint.
    ElementNode *masked = scene.content.element(ELEM_KIND_MASKED_IMAGE, {},
                                                {scene.content.text_line("a"), scene.content.raw_image(1, 1, {1})}, 30);
    TableNode *table = testkit::element_table(allocator, {{masked}});
    // Plays the same content with a table that lists only this element, so nothing else can keep
    // the new node.
    testkit::play_content(scene.handle(), scene.content.root(), 0, table);
    node_release(&table->header);
    ResourceNode *node = scene.text_child;
    EXPECT_STATUS(engine_add_item(scene.handle(), 1, 0, 0, RES_KIND_MASK, 0, 4, scene.take_block(), &node), STATUS_OK);
    // A caller must test the node as well as the status: OK with a null node means that the
    // elements took nothing and the block went with the node.
    EXPECT_EQ(node, nullptr) << "the node is already gone";
}

// Unlike a node made by the engine, the image here outlives the failed call, so its count can show
// that the two references taken on the way were given back.
TEST_F(ElementItems, AnAttachRefusedByTheThirdElementEmptiesTheFirstTwo) {
    ResourceNode *image = scene.content.raw_image(1, 1, {7});
    EXPECT_STATUS(engine_attach_item(scene.handle(), -1, 0, 0, image), STATUS_BAD_DATA);
    EXPECT_EQ(scene.child(scene.first, 0), nullptr) << "emptied, the text not restored";
    EXPECT_EQ(scene.child(scene.second, 0), nullptr);
    EXPECT_EQ(image->header.refs, 1u) << "only the builder's";
}

// An existing node is attached as it is, with no copy made. A null node and a node of kind 0 are
// both refused with STATUS_RANGE before any element matters.
TEST_F(ElementItems, AttachingAnExistingNode) {
    ResourceNode *text = scene.content.text_line("new");
    ASSERT_STATUS(engine_attach_item(scene.handle(), 0, ELEM_KIND_TEXT, 0, text), STATUS_OK);
    EXPECT_EQ(scene.child(scene.text, 0), &text->header);
    EXPECT_STATUS(engine_attach_item(scene.handle(), 0, 0, 0, nullptr), STATUS_RANGE);
    EXPECT_STATUS(engine_attach_item(scene.handle(), 0, 0, 0, scene.content.resource(0, {1})), STATUS_RANGE);
}

TEST_F(ElementItems, AttachingToOneElementRemovesWithANodeWithoutBytes) {
    // A node without raw bytes works as a removal request for its own class. Element 10 holds a
    // text, so there is no image to take out; element 11 holds one later in the test and loses it.
    ResourceNode *empty_image = scene.content.resource(kRaw, {});
    ASSERT_STATUS(engine_element_attach(scene.handle(), scene.first, empty_image), STATUS_OK);
    EXPECT_EQ(scene.child(scene.first, 0), &scene.text_child->header) << "no image to remove; the text stays";
    ResourceNode *image = scene.content.raw_image(1, 1, {7});
    ASSERT_STATUS(engine_element_attach(scene.handle(), scene.second, image), STATUS_OK);
    EXPECT_EQ(scene.child(scene.second, 0), &image->header);
    ASSERT_STATUS(engine_element_attach(scene.handle(), scene.second, empty_image), STATUS_OK);
    EXPECT_EQ(scene.child(scene.second, 0), nullptr);
    EXPECT_STATUS(engine_element_attach(scene.handle(), nullptr, image), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_element_attach(nullptr, scene.second, image), STATUS_BAD_ARGUMENT);
}

TEST_F(ElementItems, KindsChangeWithoutChangeFlags) {
    // Cleared first, so that any change flag raised by the call would show in the check below.
    scene.first->header.flags = 0;
    ASSERT_STATUS(engine_set_element_kind(scene.handle(), 1, ELEM_KIND_IMAGE, 0, ELEM_KIND_MASKED_IMAGE), STATUS_OK);
    EXPECT_EQ(scene.first->header.kind, ELEM_KIND_MASKED_IMAGE);
    EXPECT_EQ(scene.second->header.kind, ELEM_KIND_MASKED_IMAGE);
    EXPECT_EQ(scene.text->header.kind, ELEM_KIND_TEXT);
    EXPECT_EQ(scene.elsewhere->header.kind, ELEM_KIND_IMAGE);
    EXPECT_EQ(scene.first->header.flags, 0);
    // Runs after the change on purpose: page 1 has no image element left, and the one on page 2
    // must not be found.
    EXPECT_STATUS(engine_set_element_kind(scene.handle(), 1, ELEM_KIND_IMAGE, 0, 1), STATUS_NOT_FOUND);
}

// Every allocation of an add failing in turn: the call answers the failure,
// hands out nothing and leaves no block behind (the scene's teardown and
// the sweep's allocator check that).
TEST(ElementItemsMemory, AddingUnderFailingAllocations) {
    for (uint8_t copy : {0, 1}) {
        SCOPED_TRACE(copy ? "copied" : "handed over");
        testkit::oom_sweep_after<ItemScene>([copy](ItemScene &scene, TrackingAllocator &a) {
            ResourceNode *node = scene.text_child;
            // When copying, the block stays with the scene, whose destructor frees it. When
            // handing over, take_block clears the scene's pointer, as the call frees the block
            // even if it fails.
            uint8_t *bytes = copy ? scene.block : scene.take_block();
            const rt_status status =
                engine_add_item(scene.handle(), 1, ELEM_KIND_IMAGE, 0, kRaw, copy, 4, bytes, &node);
            // Only the run in which no allocation failed may succeed; with a failure injected, the
            // call must report it and reset the node pointer.
            if (a.failures_injected() == 0) {
                EXPECT_STATUS(status, STATUS_OK);
                EXPECT_NE(node, nullptr);
                return;
            }
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
            EXPECT_EQ(node, nullptr);
        });
    }
}

// ---- Playing kind-2048 items. ---------------------------------------------

class ElementPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STATUS(engine_set_plugin(scene.handle(), PLUGIN_KIND_C0, c0.record()), STATUS_OK);
        // Takes the place of the default frame handler inside the scene. It is declared after the
        // scene, so it is destroyed while that handler still exists.
        prepare = std::make_unique<testkit::PrepareDouble>(scene.slot->default_frame_handler, journal);
        // Stands in for decoding: a resource gets a block unless it already has data, is of kind
        // 0xC004 or was put in the starved set. Kind handling and preparation can thus fail
        // separately.
        prepare->on_prepare = [this](ResourceNode *r) {
            if (r->data == nullptr && r->header.kind != 0xC004 && !starved.count(r)) {
                resource_node_set_data(r, c0.make_block());
            }
        };
    }
    // A kind-2048 element holding these items, each a resource of the kind.
    ElementNode *player_of(std::vector<ResourceNode *> items, uint32_t id) {
        // Null items become empty slots, which lets a test check that playing steps over them. The
        // element is in no table until a test lists it.
        ElementNode *e = scene.content.element(ELEM_KIND_C0, {}, {}, id);
        EXPECT_STATUS(element_node_set_child_count(e, static_cast<uint32_t>(items.size())), STATUS_OK);
        for (uint32_t i = 0; i < items.size(); ++i) {
            EXPECT_STATUS(element_node_set_child(e, i, items[i] ? &items[i]->header : nullptr), STATUS_OK);
        }
        return e;
    }
    std::vector<std::string> journal_names() {
        std::vector<std::string> out;
        for (const testkit::Entry &e : journal.entries()) {
            out.push_back(e.what);
        }
        return out;
    }
    TrackingAllocator allocator;
    testkit::Journal journal;
    // Before the scene: the content's decoded blocks go back to it.
    testkit::DescriptorKindHandler c0{journal, allocator, sizeof(KindC0Descriptor)};
    ItemScene scene{allocator};
    std::unique_ptr<testkit::PrepareDouble> prepare;
    std::set<const ResourceNode *> starved;  // prepared without decoded data
};

TEST_F(ElementPlay, EachItemIsPreparedThenLoadedWithItsDescriptor) {
    auto &content = scene.content;
    ResourceNode *first = content.kind_data(0xC101, {1});
    ResourceNode *second = content.kind_data(0xC102, {2});
    ResourceNode *other = content.kind_data(0xC004, {3});
    ResourceNode *undecoded = content.kind_data(0xC101, {4});
    starved.insert(undecoded);
    // Five slots, three preparations and two loads: the empty slot and the 0xC004 item leave no
    // entry at all, and the starved item is prepared but not loaded because it has no decoded
    // data.
    ElementNode *e = player_of({first, nullptr, other, second, undecoded}, 40);
    uint8_t f = 0x66;
    ASSERT_STATUS(engine_element_play(scene.handle(), e, 1, 2, 3, 4, 5, word(&f)), STATUS_OK);
    EXPECT_EQ(journal_names(), (std::vector<std::string>{"FrameHandler.prepare_resource", "KindHandler.load",
                                                         "FrameHandler.prepare_resource", "KindHandler.load",
                                                         "FrameHandler.prepare_resource"}));
    // Asserted because the loop below indexes both calls.
    ASSERT_EQ(c0.calls.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        ResourceNode *item = k == 0 ? first : second;
        KindC0Descriptor expected;
        // Clears padding as well as fields, since the descriptors are compared byte for byte.
        std::memset(&expected, 0, sizeof(expected));
        expected.primary = item->data;
        // The mode follows the item's kind: 0xC101 is loaded with 16 and 0xC102 with 32.
        expected.mode = k == 0 ? 16 : 32;
        for (uint32_t i = 0; i < 5; ++i) {
            expected.play_args[i] = i + 1;
        }
        EXPECT_EQ(c0.calls[k].count, 1u);
        EXPECT_EQ(c0.calls[k].data, std::vector<uint8_t>{0x66}) << "f is the load's data";
        EXPECT_EQ(std::memcmp(c0.calls[k].descriptor.data(), &expected, sizeof(expected)), 0)
            << "every byte but the written fields is zero";
    }
}

TEST_F(ElementPlay, AFailedPreparationStopsThePlayingButNotThePreparing) {
    auto &content = scene.content;
    ResourceNode *a = content.kind_data(0xC101, {1});
    ResourceNode *b = content.kind_data(0xC102, {2});
    ResourceNode *c = content.kind_data(0xC101, {3});
    // The first item is prepared and loaded, the second fails, and the third is still prepared but
    // no longer loaded. The failure of the second is what the call answers.
    prepare->answers[b] = STATUS_BAD_DATA;
    ElementNode *e = player_of({a, b, c}, 40);
    EXPECT_STATUS(engine_element_play(scene.handle(), e, 0, 0, 0, 0, 0, 0), STATUS_BAD_DATA);
    EXPECT_EQ(journal_names(),
              (std::vector<std::string>{"FrameHandler.prepare_resource", "KindHandler.load",
                                        "FrameHandler.prepare_resource", "FrameHandler.prepare_resource"}));
}

TEST_F(ElementPlay, PlayingStopsAtTheFirstElementThatFails) {
    auto &content = scene.content;
    ResourceNode *ok = content.kind_data(0xC101, {1});
    ResourceNode *bad = content.kind_data(0xC101, {2});
    ResourceNode *never = content.kind_data(0xC101, {3});
    prepare->answers[bad] = STATUS_NO_MEMORY;
    // The image element between the players must be passed over without ending the run. Element 3
    // then fails, and element 4 must not even be prepared, whereas within one element preparation
    // goes on after a failure.
    TableNode *table =
        testkit::element_table(allocator, {{player_of({ok}, 1), content.element(ELEM_KIND_IMAGE, {}, {}, 2),
                                            player_of({bad}, 3), player_of({never}, 4)}});
    testkit::play_content(scene.handle(), content.root(), 0, table);
    node_release(&table->header);
    EXPECT_STATUS(engine_play_items(scene.handle(), -1, 0, 0, 0, 0, 0, 0, 0, 0), STATUS_NO_MEMORY);
    EXPECT_EQ(journal.find("FrameHandler.prepare_resource", {word(never)}), -1);
    EXPECT_EQ(c0.calls.size(), 1u);
    // Asks for element 4 alone, which shows that the earlier failure left it playable; the load
    // count goes from 1 to 2.
    EXPECT_STATUS(engine_play_items(scene.handle(), 1, ELEM_KIND_C0, 4, 0, 0, 0, 0, 0, 0), STATUS_OK);
    EXPECT_EQ(c0.calls.size(), 2u);
}

TEST_F(ElementPlay, WhatAPlayNeeds) {
    ElementNode *e = player_of({scene.content.kind_data(0xC101, {1})}, 40);
    EXPECT_STATUS(engine_element_play(scene.handle(), scene.first, 0, 0, 0, 0, 0, 0), STATUS_OK) << "not kind 2048";
    EXPECT_STATUS(engine_element_play(scene.handle(), nullptr, 0, 0, 0, 0, 0, 0), STATUS_BAD_ARGUMENT);
    // A handler without its load function is answered like no handler at all, with
    // STATUS_BAD_DATA.
    c0.withdraw(KIND_HANDLER_LOAD);
    EXPECT_STATUS(engine_element_play(scene.handle(), e, 0, 0, 0, 0, 0, 0), STATUS_BAD_DATA);
    ASSERT_STATUS(engine_set_plugin(scene.handle(), PLUGIN_KIND_C0, nullptr), STATUS_OK);
    EXPECT_STATUS(engine_element_play(scene.handle(), e, 0, 0, 0, 0, 0, 0), STATUS_BAD_DATA);
    PluginHead *frames = scene.slot->player_ref->frame_handler;
    // The kind handler is still missing here, yet the answer changes to STATUS_BAD_ARGUMENT, so
    // the missing frame handler takes precedence.
    scene.slot->player_ref->frame_handler = nullptr;
    EXPECT_STATUS(engine_element_play(scene.handle(), e, 0, 0, 0, 0, 0, 0), STATUS_BAD_ARGUMENT);
    // Put back before teardown, which needs the handler in place.
    scene.slot->player_ref->frame_handler = frames;
    // None of the calls above got as far as preparing an item: what a play needs is checked before
    // any work starts.
    EXPECT_TRUE(journal.entries().empty());
}

}  // namespace
