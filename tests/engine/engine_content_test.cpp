// Operations on loaded content: the image table and its decoded surfaces,
// finding elements and replacing data items' bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/decoder_double.h"
#include "support/engine_fixture.h"
#include "support/status_names.h"

using testkit::ContentBuilder;

namespace {

// An instance with a decoder and content: table_2 holding images, table_1
// data items and table_6 elements, all in the group of page 1, which is
// the player's current page.
class EngineContent : public testkit::EngineFixture {
protected:
    // The base set-up comes first because handle() and player() are used right after it, and the
    // decoder is registered before the plugins are applied. The tables stay unset, so a test can
    // check the case without a table before filling it.
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, decoder.record()), STATUS_OK);
        ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        c.add_layer(c.add_page());
        ASSERT_STATUS(player_set_root(player(), c.root()), STATUS_OK);
    }
    // The content is unloaded while the decoder and the builder still exist: they are members of
    // the fixture and are destroyed only after TearDown has returned.
    void TearDown() override {
        engine_unload(handle());
        EngineFixture::TearDown();
    }

    // A table of one group of key 1 holding the nodes, kept by the instance.
    TableNode *table(std::vector<NodeHeader *> nodes) {
        TableNode *t = table_node_create(nullptr, allocator);
        GroupNode *g = group_node_create(nullptr, allocator);
        group_node_set_key(g, 1);
        // The list is sized first and then filled by index. A null entry in nodes is accepted and
        // leaves its slot empty, which the pruning test uses.
        EXPECT_STATUS(group_node_set_child_count(g, static_cast<uint32_t>(nodes.size())), STATUS_OK);
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            EXPECT_STATUS(group_node_set_child(g, i, nodes[i]), STATUS_OK);
        }
        table_node_set_child_count(t, 1);
        table_node_set_child(t, 0, RT_NODE(g));
        // Tests store the returned pointer straight into a table field of the instance, which
        // counts nothing, so the reference for the instance is taken here.
        node_addref(RT_NODE(t));
        return t;
    }

    ResourceNode *with_id(ResourceNode *r, uint32_t id) {
        resource_node_set_id(r, id);
        return r;
    }

    // The journal and the allocator are inherited, and a base class is constructed before the
    // members of the derived one, so both initializers can use them.
    testkit::RecordingDecoder decoder{journal};
    ContentBuilder c{allocator};
};

NodeHeader *N(ResourceNode *r) {
    return RT_NODE(r);
}

}  // namespace

TEST_F(EngineContent, PruningKeepsOnlyImagesWithAnId) {
    EXPECT_EQ(engine_prune_image_table(handle()), nullptr);
    ResourceNode *good = with_id(c.png(2, 2, {1, 2, 3, 4}), 5);
    ResourceNode *no_id = c.png(2, 2, {1, 2, 3, 4});
    ResourceNode *text = with_id(c.text_line("not an image"), 6);
    ElementNode *element = c.element(ELEM_KIND_IMAGE, {});
    // Each of the first four slots has its own reason to go: empty, an image without an id, a
    // resource that is no image, and a node that is no resource. The text has an id, so only its
    // type can rule it out. The good image comes last, so moving it forward would be noticed.
    TableNode *images = table({nullptr, N(no_id), N(text), RT_NODE(element), N(good)});
    instance()->table_2 = images;
    ASSERT_EQ(engine_prune_image_table(handle()), images);
    auto *g = static_cast<GroupNode *>(node_as(table_node_child(images, 0), NODE_GROUP));
    ASSERT_EQ(group_node_child_count(g), 5u) << "the list keeps its length";
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(group_node_child(g, i), nullptr) << "slot " << i;
    }
    EXPECT_EQ(group_node_child(g, 4), N(good));
    // The one reference left is held outside the table, which is why these nodes can still be read
    // after pruning.
    EXPECT_EQ(no_id->header.refs, 1u) << "the table's reference released";
    EXPECT_EQ(text->header.refs, 1u);
    EXPECT_EQ(element->header.refs, 1u);
    EXPECT_EQ(engine_prune_image_table(nullptr), nullptr);
}

TEST_F(EngineContent, ImageSurfacesArePreparedThroughTheFrameHandler) {
    ResourceNode *image = with_id(c.png(3, 2, {1, 2, 3, 4, 5, 6}), 7);
    ResourceNode *twin = with_id(c.raw_mask(3, 2, 8, {0, 50, 100, 150, 200, 250}), 0x10007);
    ResourceNode *with_alpha = with_id(c.png_alpha(2, 2, {9, 8, 7, 6}), 8);
    ResourceNode *text = with_id(c.text_line("hi"), 9);
    instance()->table_2 = table({N(image), N(twin), N(with_alpha), N(text)});

    // Starts at a value other than success, so a call that forgot to write the status could not
    // pass the check.
    rt_status status = 0xFFFF;
    // The upper half of the requested id does not matter: 0x20007 & 0xFFFF is 7, so the image with
    // id 7 answers although no resource has the id 0x20007.
    ImageRec *surface = engine_image_surface(handle(), 1, 0x20007, 0, &status);
    ASSERT_STATUS(status, STATUS_OK);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface, resource_node_image(image)) << "borrowed from the resource";
    EXPECT_EQ(surface->width, 3u);
    EXPECT_EQ(surface->flags, static_cast<uint32_t>(ANCHOR_LEFT | ANCHOR_TOP));
    // The fourth argument 1 asks for the alpha image, so id 7 leads to the resource numbered
    // 0x10000 + 7. Group 0 matches although the group's key is 1, and the status pointer may be
    // null.
    ImageRec *mask = engine_image_surface(handle(), 0, 7, 1, nullptr);
    ASSERT_NE(mask, nullptr) << "the alpha twin, found in any group";
    EXPECT_EQ(mask, resource_node_image(twin));

    // Three different misses with one status: an id that is absent, an id that belongs to a text,
    // and an existing image asked for in a group that does not exist.
    const struct {
        uint32_t group, id;
        rt_status status;
    } missing[] = {{1, 10, STATUS_NOT_FOUND}, {1, 9, STATUS_NOT_FOUND}, {2, 7, STATUS_NOT_FOUND}};
    for (const auto &m : missing) {
        EXPECT_EQ(engine_image_surface(handle(), m.group, m.id, 0, &status), nullptr);
        EXPECT_STATUS(status, m.status) << "group " << m.group << " id " << m.id;
    }
    EXPECT_EQ(engine_image_surface(nullptr, 1, 7, 0, &status), nullptr);
    EXPECT_STATUS(status, STATUS_BAD_ARGUMENT);
    PluginHead *handler = player()->frame_handler;
    // Image 7 already has its surface from the first call, yet the request is refused without a
    // frame handler. The handler is put back afterwards so that the teardown finds the player as
    // it was.
    player()->frame_handler = nullptr;
    EXPECT_EQ(engine_image_surface(handle(), 1, 7, 0, &status), nullptr);
    EXPECT_STATUS(status, STATUS_BAD_ARGUMENT);
    player()->frame_handler = handler;
}

TEST_F(EngineContent, ImagePairsTakeTheSeparateAlphaOrTheTwin) {
    ResourceNode *image = with_id(c.png(3, 2, {1, 2, 3, 4, 5, 6}), 7);
    ResourceNode *twin = with_id(c.raw_mask(3, 2, 8, {0, 50, 100, 150, 200, 250}), 0x10007);
    ResourceNode *with_alpha = with_id(c.png_alpha(2, 2, {9, 8, 7, 6}), 8);
    ResourceNode *alone = with_id(c.jpeg(1, 1, {5}), 11);
    instance()->table_2 = table({N(image), N(twin), N(with_alpha), N(alone), N(c.text_line("x"))});
    ImageRec *rgb = nullptr, *alpha = nullptr;
    ASSERT_STATUS(engine_image_surface_pair(handle(), 1, 7, &rgb, &alpha), STATUS_OK);
    EXPECT_EQ(rgb, resource_node_image(image));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha, resource_node_image(twin));
    EXPECT_EQ(alpha->flags & (ANCHOR_LEFT | ANCHOR_TOP), 0u) << "the twin's flags are its own";

    // No resource has the id 0x10008, so this alpha can only come from the image resource itself,
    // which keeps it in its data pointer.
    ASSERT_STATUS(engine_image_surface_pair(handle(), 1, 8, &rgb, &alpha), STATUS_OK);
    EXPECT_EQ(rgb, resource_node_image(with_alpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha, resource_node_data(with_alpha)) << "the separate alpha image";
    EXPECT_EQ(alpha->format, static_cast<uint32_t>(PF_ALPHA8));

    // A missing alpha is no error. The variable still holds the alpha of image 8 from the call
    // above, so the null below shows that the call writes it even when there is none.
    ASSERT_STATUS(engine_image_surface_pair(handle(), 1, 11, &rgb, &alpha), STATUS_OK);
    EXPECT_NE(rgb, nullptr);
    EXPECT_EQ(alpha, nullptr) << "no twin";
    // Here rgb still points at the surface of image 11, so the null below shows that a failed call
    // clears its outputs.
    EXPECT_STATUS(engine_image_surface_pair(handle(), 1, 12, &rgb, &alpha), STATUS_NOT_FOUND);
    EXPECT_EQ(rgb, nullptr);
    EXPECT_EQ(alpha, nullptr);
    EXPECT_STATUS(engine_image_surface_pair(handle(), 1, 7, nullptr, &alpha), STATUS_NULL_OUTPUT);
}

TEST_F(EngineContent, FindingElementsChecksItsArgumentsFirst) {
    uint32_t count = 0;
    // The search is given no capacity: count goes in as 0 and two elements still come out. The
    // caller must therefore supply an array large enough for all matches.
    ElementNode *found[4] = {};
    EXPECT_STATUS(engine_find_elements(nullptr, 1, 3, &count, found), STATUS_BAD_ARGUMENT);
    // The element table is not set yet in these calls, so each status shows which check comes
    // first: id 0 and null outputs are reported before the missing table is.
    EXPECT_STATUS(engine_find_elements(handle(), 1, 0, &count, found), STATUS_RANGE);
    EXPECT_STATUS(engine_find_elements(handle(), 1, 3, nullptr, found), STATUS_NULL_OUTPUT);
    EXPECT_STATUS(engine_find_elements(handle(), 1, 3, &count, nullptr), STATUS_NULL_OUTPUT);
    EXPECT_STATUS(engine_find_elements(handle(), 1, 3, &count, found), STATUS_BAD_ARGUMENT) << "no element table";
    ElementNode *a = c.element(ELEM_KIND_IMAGE, {}, {}, 3);
    ElementNode *b = c.element(ELEM_KIND_TEXT, {}, {}, 3);
    // Two matches of different kinds surround an element numbered 4. The search ignores the kind,
    // skips the one in between and packs its results in child order.
    instance()->table_6 = table({RT_NODE(a), RT_NODE(c.element(ELEM_KIND_IMAGE, {}, {}, 4)), RT_NODE(b)});
    const rt_status status = engine_find_elements(handle(), 1, 3, &count, found);
    ASSERT_STATUS(status, STATUS_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(found[0], a);
    EXPECT_EQ(found[1], b);
    EXPECT_STATUS(engine_find_elements(handle(), 1, 5, &count, found), STATUS_NOT_FOUND);
}

TEST_F(EngineContent, SettingDataRefusesNullBytesBeforeChangingAnything) {
    const uint8_t bytes[] = {'n', 'e', 'w'};
    ResourceNode *item = with_id(c.text_line("old"), 101);
    instance()->table_1 = table({N(item)});
    EXPECT_STATUS(engine_set_data(nullptr, 1, 101, 3, bytes), STATUS_BAD_ARGUMENT);
    // Null bytes are refused only together with a length above 0; the next test uses length 0 with
    // null bytes to empty an item.
    EXPECT_STATUS(engine_set_data(handle(), 1, 101, 3, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(resource_node_raw_size(item), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(item->raw_bytes), 3), "old");
}

TEST_F(EngineContent, SettingDataGivesEachItemItsOwnCopy) {
    const uint8_t bytes[] = {'n', 'e', 'w', '!'};
    ResourceNode *first = with_id(c.text_line("old"), 101);
    ResourceNode *second = with_id(c.text_box("older"), 101);
    ResourceNode *other = with_id(c.text_line("other"), 102);
    ElementNode *text = c.element(ELEM_KIND_TEXT, {}, {}, 101);
    // The two items with id 101 lie on either side of 102, so the replacement must go on after its
    // first match and leave the one between alone.
    instance()->table_1 = table({N(first), N(other), N(second)});
    instance()->table_6 = table({RT_NODE(text)});
    // Cleared so that the changed flag checked below can only come from engine_set_data. The
    // element was built with 101, the id being replaced.
    text->header.flags = 0;
    // Group -1 reaches the items although their group has key 1.
    const rt_status status = engine_set_data(handle(), -1, 101, 4, bytes);
    ASSERT_STATUS(status, STATUS_OK);
    for (ResourceNode *r : {first, second}) {
        ASSERT_EQ(resource_node_raw_size(r), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->raw_bytes), 4), "new!");
        EXPECT_NE(r->header.flags & RES_FLAG_OWNED, 0u);
    }
    // Both resources are flagged as owning their bytes, so a shared buffer would have two owners.
    EXPECT_NE(first->raw_bytes, second->raw_bytes) << "a copy each";
    EXPECT_EQ(resource_node_raw_size(other), 5u);
    EXPECT_NE(text->header.flags & ELEM_FLAG_CHANGED, 0u) << "laid out again";
    ASSERT_STATUS(engine_set_data(handle(), 1, 102, 0, nullptr), STATUS_OK);
    EXPECT_EQ(resource_node_raw_size(other), 0u);
    EXPECT_EQ(other->raw_bytes, nullptr);
    EXPECT_STATUS(engine_set_data(handle(), 1, 103, 1, bytes), STATUS_NOT_FOUND);
}
