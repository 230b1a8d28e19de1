// The sample package the build writes for the host: parsed back into
// content nodes, its tables and name queries read as the engine and the
// extension module read them, its rules and animations played on a player,
// and its pictures decoded with the host's decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sample_layout.h"

#include "engine/bytes.h"
#include "engine/node_internal.h"
#include "engine/plugin.h"
#include "plugins/image_decoder.h"
#include "plugins/script_language.h"
#include "runtime.h"
#include "sample_fixture.h"
#include "support/status_names.h"

namespace {

namespace sample = host::sample;
using sampletest::kTableCount;
using sampletest::SamplePackage;

TEST_F(SamplePackage, ParsesIntoNodesOfEveryKindWithNoSlotLeftEmpty) {
    EXPECT_EQ(version, 0x107);
    // The array is indexed by node type, so NODE_ROOT has to be the highest type value.
    uint32_t by_type[NODE_ROOT + 1] = {};
    for (uint32_t slot = 0; slot < count; ++slot) {
        // This must stop the test on an empty slot, since the next line reads the node's type
        // through the pointer.
        ASSERT_NE(objects[slot], nullptr) << "slot " << slot;
        by_type[node_type(objects[slot])] += 1;
    }
    size_t widgets = 0;
    for (const sample::Page &p : sample::pages()) {
        widgets += p.widgets.size();
    }
    const size_t page_count = sample::pages().size();
    EXPECT_EQ(by_type[NODE_ROOT], 1u);
    EXPECT_EQ(by_type[NODE_PAGE], page_count);
    // Two layers a page with one item in each give the same total for layers and items.
    EXPECT_EQ(by_type[NODE_LAYER], 2 * page_count);
    EXPECT_EQ(by_type[NODE_ITEM], 2 * page_count);
    // Per page a background, its widgets and its animation; one shared set
    // of pointer parts.
    EXPECT_EQ(by_type[NODE_STATE], 2 * page_count + widgets + sample::pointer_parts().size());
    EXPECT_EQ(by_type[NODE_TABLE], kTableCount);
    // The number of these nodes follows from how the content is built and not from the layout, so
    // the test asks just that each type occurs.
    for (int type : {NODE_RESOURCE, NODE_GROUP, NODE_ELEMENT, NODE_TIMELINE}) {
        EXPECT_GT(by_type[type], 0u) << "type " << type;
    }
    EXPECT_EQ(root_node_child_count(root), page_count);
}

TEST_F(SamplePackage, EveryPageIsLargerThanTheScreenAndSaysSoInItsPageValues) {
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        SCOPED_TRACE(p);
        const sample::Page &layout = sample::pages()[p];
        // One dimension beyond the screen is enough, so a page may scroll in a single direction.
        EXPECT_TRUE(layout.width > sample::kScreenWidth || layout.height > sample::kScreenHeight);
        // Values 1 to 8 as the page geometry reads them: origin, size, then
        // the clip's top, right, left and bottom.
        const uint32_t w = static_cast<uint32_t>(layout.width), h = static_cast<uint32_t>(layout.height);
        // A page 480 wide and 800 high, for example, would give 0, 0, 480, 800, 0, 480, 0, 800.
        // Note the clip order: right comes before left.
        const uint32_t expected[8] = {0, 0, w, h, 0, w, 0, h};
        for (uint32_t i = 1; i <= 8; ++i) {
            // The marker makes a value that was left unwritten fail even where 0 is expected, as
            // it is for four of the eight.
            uint32_t value = 0xDEAD;
            EXPECT_STATUS(names_table_pq_value(tables[5], static_cast<uint32_t>(p), i, &value), STATUS_OK);
            EXPECT_EQ(value, expected[i - 1]) << "value " << i;
        }
        uint32_t value = 0;
        // Value numbers start at 1, so 9 is the first one past the end. The index error shows that
        // the page holds no ninth value.
        EXPECT_STATUS(names_table_pq_value(tables[5], static_cast<uint32_t>(p), 9, &value), STATUS_INDEX);
    }
}

TEST_F(SamplePackage, TheFirstItemHoldsTheBackgroundTheWidgetsAndThePointerParts) {
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        SCOPED_TRACE(p);
        const sample::Page &layout = sample::pages()[p];
        ASSERT_EQ(page_node_child_count(page(p)), 2u);
        ItemNode *item = first_item(p);
        ASSERT_NE(item, nullptr);
        // The parts lie in a fixed order: background at 0, widgets from 1, then the pointer parts.
        // The first page has five widgets, so its pointer part i is at 6 + i. Other tests rely on
        // this when they ask part() for widget i at i + 1.
        ASSERT_EQ(item_node_part_count(item), 1 + layout.widgets.size() + sample::pointer_parts().size());
        EXPECT_EQ(part(p, 0)->header.id, sample::kPartBackground);
        EXPECT_EQ(state_node_row_count(part(p, 0)), 1);
        PartRect rect;
        for (size_t i = 0; i < layout.widgets.size(); ++i) {
            const sample::Widget &w = layout.widgets[i];
            const uint32_t index = static_cast<uint32_t>(i + 1);
            SCOPED_TRACE(w.name);
            EXPECT_EQ(part(p, index)->header.id, w.id);
            EXPECT_EQ(state_node_row_count(part(p, index)), 5) << "a widget the hit test and focus see";
            ASSERT_STATUS(item_node_read_rect(item, index, &rect), STATUS_OK);
            EXPECT_EQ(rect.kind, 3);
            EXPECT_EQ(rect.origin_x, w.box.x);
            EXPECT_EQ(rect.origin_y, w.box.y);
            // A widget is drawn at its own origin, with no offset. The pointer parts further down
            // differ in this: their drawn position is moved from the origin by dx and dy.
            EXPECT_EQ(rect.x, w.box.x);
            EXPECT_EQ(rect.y, w.box.y);
            EXPECT_EQ(rect.width, w.box.w);
            EXPECT_EQ(rect.height, w.box.h);
            // The margin is added on both sides, so the left edge moves out by one margin and the
            // width grows by two. With a margin of 4, a box at x 20 that is 100 wide would be hit
            // from x 16 over 108 pixels.
            EXPECT_EQ(rect.hit_x, w.box.x - sample::kHitMargin);
            EXPECT_EQ(rect.hit_width, w.box.w + 2 * sample::kHitMargin);
            EXPECT_LE(w.box.x + w.box.w, layout.width);
            EXPECT_LE(w.box.y + w.box.h, layout.height);
        }
        for (size_t i = 0; i < sample::pointer_parts().size(); ++i) {
            const sample::PointerPart &pp = sample::pointer_parts()[i];
            // Pointer parts follow the widgets, so their index depends on how many widgets this
            // page has, though their ids are the same on all pages.
            const uint32_t index = static_cast<uint32_t>(1 + layout.widgets.size() + i);
            SCOPED_TRACE(pp.name);
            StateNode *pointer = part(p, index);
            ASSERT_NE(pointer, nullptr);
            EXPECT_EQ(pointer->header.id, pp.id);
            // Rows, so the engine reads its rectangle; neither 5, 6 nor 8, so
            // it is no widget.
            EXPECT_EQ(state_node_row_count(pointer), 1);
            ASSERT_STATUS(item_node_read_rect(item, index, &rect), STATUS_OK);
            EXPECT_EQ(rect.kind, 1);
            EXPECT_EQ(rect.origin_x, sample::kHiddenX) << "starts hidden, as the module hides it";
            EXPECT_EQ(rect.x - rect.origin_x, pp.dx);
            EXPECT_EQ(rect.y - rect.origin_y, pp.dy);
            EXPECT_EQ(rect.width, sample::pictures()[pp.picture].width);
            // Its one cell shows its picture over a mask that takes the
            // PNG's alpha.
            auto *timeline =
                rt::node_cast<TimelineNode>(state_node_child(pointer, state_node_cell_child(pointer, 0, 0)));
            ASSERT_NE(timeline, nullptr);
            // The path to the picture runs from row 0, cell 0 to a timeline, then through the
            // timeline's first key to an element. Each cast gives null for a node of another type,
            // so each result is asserted before the next step uses it.
            auto *element = rt::node_cast<ElementNode>(timeline_node_key_object(timeline, 0));
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element_node_kind(element), ELEM_KIND_MASKED_IMAGE);
            // The child order matters: the picture is child 0 and the mask child 1. The count is
            // asserted first because both are then fetched by index.
            ASSERT_EQ(element_node_child_count(element), 2u);
            auto *picture = rt::node_cast<ResourceNode>(element_node_child(element, 0));
            auto *mask = rt::node_cast<ResourceNode>(element_node_child(element, 1));
            ASSERT_TRUE(picture != nullptr && mask != nullptr);
            EXPECT_EQ(resource_node_kind(picture), RES_KIND_PNG_ALPHA);
            EXPECT_EQ(resource_node_kind(mask), RES_KIND_MASK);
        }
    }
}

TEST_F(SamplePackage, TheNameTableNamesThePagesAndTheirParts) {
    uint32_t pages = 0;
    ASSERT_STATUS(names_page_count(tables[4], &pages), STATUS_OK);
    ASSERT_EQ(pages, sample::pages().size());
    for (size_t p = 0; p < pages; ++p) {
        const std::string name = sample::pages()[p].name;
        // A start value that is no expected page index keeps page 0 from passing when the lookup
        // writes nothing.
        uint32_t index = 99;
        EXPECT_STATUS(names_page_index(tables[4], reinterpret_cast<const uint8_t *>(name.data()),
                                       static_cast<uint32_t>(name.size()), &index),
                      STATUS_OK);
        EXPECT_EQ(index, p);
        EXPECT_EQ(names_root_id(tables[4], static_cast<uint32_t>(p)), 1u);
        // Two names shared by all pages and one of the page's own are looked up, so both sorts of
        // part must be in the page's list.
        for (const char *part_name : {"cursor", "arrow_down", sample::pages()[p].widgets[0].name}) {
            uint32_t found = 0;
            const uint32_t *ids = nullptr;
            ASSERT_STATUS(names_find(tables[4], static_cast<uint32_t>(p), reinterpret_cast<const uint8_t *>(part_name),
                                     static_cast<uint32_t>(std::string(part_name).size()), &found, &ids),
                          STATUS_OK);
            // This has to stop the test when nothing was found, as ids is read just below and may
            // still be null.
            ASSERT_EQ(found, 1u) << part_name;
            // The name is turned into a std::string for the comparison, because comparing a const
            // char pointer with a literal would compare addresses and not text.
            const uint32_t expected = std::string(part_name) == "cursor"       ? sample::kPartCursor
                                      : std::string(part_name) == "arrow_down" ? sample::kPartArrowDown
                                                                               : sample::pages()[p].widgets[0].id;
            EXPECT_EQ(ids[0], expected) << part_name;
        }
    }
}

// Runs a handler's bytes in the host's script language.
void run_script(ResourceNode *node, host::Variables *variables) {
    // A failed ASSERT here ends this helper but not the test that called it. The caller then goes
    // on with unchanged variables, and its own checks fail too.
    ASSERT_NE(node, nullptr);
    host::ScriptProgram program;
    std::string error;
    ASSERT_TRUE(host::script_compile(resource_node_raw_data(node), resource_node_raw_size(node), &program, &error))
        << error;
    // The select key is passed as the handler's argument. Variables are written to the caller's
    // object, so values carry over from one run to the next.
    host::script_run(program, host::ScriptArguments{{sample::kSelectKey}}, variables);
}

TEST_F(SamplePackage, ItsScriptSideSupportsThePadOnEveryPageAndCountsSelects) {
    auto *startup = rt::node_cast<ResourceNode>(table_node_find_resource(tables[1], 0, sample::kStartupDataId));
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(resource_node_kind(startup), 0x2000);
    // One set of variables serves the start-up handler and all key handlers, as the select counter
    // has to add up across the pages.
    host::Variables variables;
    run_script(startup, &variables);
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        EXPECT_EQ(variables[sample::page_variable("PD_SUP", p)], 1) << p;
    }
    // The second argument is a 0-based page index, so this is the second page's value.
    EXPECT_EQ(variables[sample::page_variable("SCR_DY", 1)], 40);
    // The key handler of each page, found where the engine looks for it: a
    // kind-0x0802 item of the page's name-table group whose id is the key.
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        // Table 4 is the name table. Group keys are the page index plus 1, a shift that
        // page_group() makes itself.
        GroupNode *group = page_group(4, p);
        ASSERT_NE(group, nullptr);
        ResourceNode *handler = nullptr;
        // The loop does not stop at a match, so the last matching handler would be the one run.
        // With no match the pointer stays null, which run_script reports.
        for (uint32_t i = 0; i < group_node_child_count(group); ++i) {
            auto *r = rt::node_cast<ResourceNode>(group_node_child(group, i));
            if (r != nullptr && resource_node_kind(r) == 0x0802 && r->header.id == sample::kSelectKey) {
                handler = r;
            }
        }
        run_script(handler, &variables);
        EXPECT_EQ(variables[sample::kSelectPageVariable], static_cast<int32_t>(p));
    }
    // One select was run for each page, so the counter must end at the number of pages, while the
    // page variable was replaced each time.
    EXPECT_EQ(variables[sample::kSelectCountVariable], static_cast<int32_t>(sample::pages().size()));
}

TEST_F(SamplePackage, TheWidgetTableHoldsEachPagesWidgets) {
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        GroupNode *group = page_group(3, p);
        ASSERT_NE(group, nullptr);
        const std::vector<sample::Widget> &widgets = sample::pages()[p].widgets;
        // The count is compared before the loop so that child i can be paired with layout widget
        // i; the table must keep the layout's order as well as its ids.
        ASSERT_EQ(group_node_child_count(group), widgets.size());
        for (size_t i = 0; i < widgets.size(); ++i) {
            auto *w = rt::node_cast<StateNode>(group_node_child(group, static_cast<uint32_t>(i)));
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->header.id, widgets[i].id);
        }
    }
}

// Keeps the top 5 bits of red, 6 of green and 5 of blue. For (40, 90, 160) the parts are 0x2800,
// 0x02C0 and 0x0014, which gives 0x2AD4.
uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}
uint16_t pixel(const ImageRec *image, int x, int y) {
    return rt::image_row<uint16_t>(image, y)[x];
}
// Alpha comes as a separate image with one byte a pixel, so it must not be read with pixel(),
// which takes two bytes.
uint8_t alpha_at(const ImageRec *alpha, int x, int y) {
    return rt::image_row<uint8_t>(alpha, y)[x];
}
// Channels of an RGB565 pixel, widened back to 8 bits.
void expect_near(uint16_t p, uint32_t r, uint32_t g, uint32_t b, uint32_t tolerance) {
    // Widening leaves the low bits 0, so a channel can come back up to 7 lower for red and blue
    // and up to 3 lower for green. Blue 230, for example, returns as 224. The tolerance has to
    // cover this as well as any loss from the picture format.
    const int pr = (p >> 11) << 3, pg = ((p >> 5) & 0x3F) << 2, pb = (p & 0x1F) << 3;
    EXPECT_NEAR(pr, static_cast<int>(r), tolerance);
    EXPECT_NEAR(pg, static_cast<int>(g), tolerance);
    EXPECT_NEAR(pb, static_cast<int>(b), tolerance);
}
// Accepts null, since alpha stays null for pictures decoded without it. The pixels are freed
// first, while the record that refers to them still exists.
void release(ImageRec *image) {
    if (image != nullptr) {
        image_free_pixels(image);
        image_release(image);
    }
}

// The pictures as the content's ResourceNodes hold them: the eager parse
// read each named entry whole, and the host's decoder reads it back.
TEST_F(SamplePackage, EveryPictureDecodesWithTheHostsDecoderToItsSize) {
    host::ImageDecoder decoder;
    PluginHead *d = decoder.plugin();
    for (size_t i = 0; i < sample::pictures().size(); ++i) {
        const sample::Picture &pic = sample::pictures()[i];
        SCOPED_TRACE(pic.entry);
        auto *node = rt::node_cast<ResourceNode>(table_node_find_resource(tables[2], 0, static_cast<uint32_t>(i + 1)));
        ASSERT_NE(node, nullptr) << "every picture is in the picture table";
        const uint8_t *bytes = resource_node_raw_data(node);
        const uint32_t size = resource_node_raw_size(node);
        ASSERT_NE(bytes, nullptr);
        ImageRec *image = nullptr;
        // Reset for each picture, so that the release at the end of the loop does not free the
        // alpha of an earlier one.
        ImageRec *alpha = nullptr;
        switch (pic.kind) {
            case sample::PictureKind::Png:
                EXPECT_EQ(resource_node_kind(node), RES_KIND_PNG);
                image = rt::plugin_fn<rt::op::DecoderDecodePng>(d)(d, allocator, size, bytes);
                break;
            case sample::PictureKind::PngAlpha:
                EXPECT_EQ(resource_node_kind(node), RES_KIND_PNG_ALPHA);
                image = rt::plugin_fn<rt::op::DecoderDecodePngAlpha>(d)(d, allocator, size, bytes, &alpha);
                // Alpha is returned through the last argument and the colour image as the result.
                // This check must stop the test, because the next line reads the alpha.
                ASSERT_NE(alpha, nullptr) << "a pointer picture has alpha";
                EXPECT_EQ(alpha_at(alpha, 0, 0), 0) << "transparent around the shape";
                break;
            case sample::PictureKind::Jpeg:
                EXPECT_EQ(resource_node_kind(node), RES_KIND_JPEG);
                image = rt::plugin_fn<rt::op::DecoderDecodeJpeg>(d)(d, allocator, size, bytes);
                break;
            case sample::PictureKind::Bmp:
                // The runtime reads BMP itself: 8 bits with a palette, bottom-up,
                // uncompressed, which is what its reader takes.
                EXPECT_EQ(resource_node_kind(node), RES_KIND_BMP);
                // 54 bytes are the 14-byte file header and the 40-byte info header, so the fields
                // read below lie inside the data.
                ASSERT_GE(size, 54u);
                EXPECT_EQ(bytes[0], 'B');
                EXPECT_EQ(bytes[1], 'M');
                // Width is at offset 18, height at 22, bits per pixel at 28 and compression at 30,
                // all little-endian. The height is signed, and a positive one means that the
                // bottom row is stored first.
                EXPECT_EQ(static_cast<int32_t>(rt::load_le32(bytes + 18)), pic.width);
                EXPECT_EQ(static_cast<int32_t>(rt::load_le32(bytes + 22)), pic.height);
                EXPECT_EQ(rt::load_le16(bytes + 28), 8u);
                EXPECT_EQ(rt::load_le32(bytes + 30), 0u);
                // No image was decoded for a BMP, so the shared checks after the switch would fail
                // on a null image.
                continue;
        }
        ASSERT_NE(image, nullptr) << "decoder status " << rt::plugin_fn<rt::op::DecoderLastError>(d)(d);
        // The format is checked before any pixel, as pixel() reads 16-bit values.
        EXPECT_EQ(image->format, static_cast<uint32_t>(PF_RGB565));
        EXPECT_EQ(image->width, static_cast<uint32_t>(pic.width));
        EXPECT_EQ(image->height, static_cast<uint32_t>(pic.height));
        // The colours make_images.py gives these pixels.
        if (i == sample::kBadge) {
            EXPECT_EQ(pixel(image, 0, 0), rgb565(40, 90, 160));
            // Red rises by 2 a column and green by 2 a row, so this pixel is (230, 216, 160). A
            // far corner with different steps in x and y would show up swapped axes or rows in the
            // wrong order.
            EXPECT_EQ(pixel(image, 95, 63), rgb565(40 + 2 * 95, 90 + 2 * 63, 160));
        } else if (i == sample::kBall) {
            EXPECT_EQ(pixel(image, 0, 0), rgb565(0xFF, 0x00, 0xFF)) << "the colour key";
        } else if (i == sample::kCursorPic) {
            EXPECT_EQ(pixel(image, 7, 7), rgb565(32, 32, 40));
            // Opaque inside the shape, against the 0 checked at the corner above, so alpha that is
            // the same everywhere cannot pass.
            EXPECT_EQ(alpha_at(alpha, 7, 7), 255);
        } else if (i == sample::kPhoto) {
            // JPEG is lossy, so the colour is compared within 12 of (71, 134, 230). The RGB565
            // step alone already turns red 71 into 64.
            expect_near(pixel(image, 4, 4), 70 + 4 / 4, 130 + 4, 230, 12);
        }
        // The ASSERTs above leave the test before this point, so the images are released here just
        // when those checks have passed.
        release(image);
        release(alpha);
    }
}

}  // namespace
