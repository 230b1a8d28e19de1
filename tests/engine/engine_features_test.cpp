// Feature queries: the bit of each resource kind, the walk from a page to
// the resources its elements show, every page ORed, and the version.

#include <gtest/gtest.h>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/status_names.h"

namespace {

TEST(Features, EachKindHasItsBit) {
    const struct {
        uint32_t kind;
        uint32_t bit;
    } cases[] = {
        {0x1001, 0x0001}, {0x1004, 0x0002}, {0x10A0, 0x0004}, {0x10C0, 0x0004}, {0x10D0, 0x0004}, {0x10B0, 0x0008},
        {0x2100, 0x0010}, {0x2200, 0x0020}, {0x4401, 0x0080}, {0x4408, 0x0080}, {0x4410, 0x0080}, {0x4402, 0x0100},
        {0x4404, 0x0200}, {0xC002, 0x0400}, {0xC004, 0x0400}, {0xC008, 0x0400}, {0xC010, 0x0400}, {0xC101, 0x0800},
        {0xC102, 0x0800}, {0x0801, 0x1000}, {0x1002, 0x2000}, {0x0802, 0},      {0x0808, 0},      {0x1080, 0},
        {0x4480, 0},      {0xC001, 0},      {0xC180, 0},      {0, 0},           {0x110A0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(item_kind_feature(c.kind), c.bit) << std::hex << c.kind;
    }
}

TEST(Features, VersionWritesWhatItIsGiven) {
    int32_t major = 0;
    int32_t minor = 0;
    engine_version(&major, &minor);
    EXPECT_EQ(major, 153);
    EXPECT_EQ(minor, 3);
    minor = 0;
    engine_version(nullptr, &minor);
    EXPECT_EQ(minor, 3);
    major = 0;
    engine_version(&major, nullptr);
    EXPECT_EQ(major, 153);
}

class PageFeatures : public testkit::EngineFixture {
protected:
    // A page whose one part shows an element holding resources of the kinds.
    PageNode *page_with(std::initializer_list<uint16_t> kinds) {
        PageNode *page = content.add_page();
        StateNode *part = content.add_part(content.add_item(content.add_layer(page)));
        for (uint16_t kind : kinds) {
            content.show(part, content.element(ELEM_KIND_IMAGE, {}, {content.resource(kind, {1})}));
        }
        return page;
    }

    testkit::ContentBuilder content{allocator};
};

TEST_F(PageFeatures, TheWalkReachesEveryElementsResources) {
    PageNode *mixed = page_with({0x1001, 0x10B0, 0x4402});
    // A second layer, a second item, an empty part slot and a foreign key
    // object on the way.
    LayerNode *layer = content.add_layer(mixed);
    ItemNode *item = content.add_item(layer);
    content.add_part(item);
    StateNode *part = content.add_part(item);
    content.show(part, content.resource(0x2200, {1}));  // a key object that is not an element
    content.show(part, content.element(ELEM_KIND_IMAGE, {}, {nullptr, content.resource(0x1002, {1})}));
    EXPECT_EQ(engine_page_features(mixed), 0x0001u | 0x0008u | 0x0100u | 0x2000u);
    EXPECT_EQ(engine_page_features(page_with({0xC001})), 0u);
    EXPECT_EQ(engine_page_features(nullptr), 0u);
}

TEST_F(PageFeatures, PagesAreOneBasedAndZeroOrsThemAll) {
    page_with({0x1004});
    page_with({0x2100, 0xC101});
    page_with({});
    ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
    player()->page = 1;
    EXPECT_EQ(engine_features(handle(), 1), 0x0002u);
    EXPECT_EQ(engine_features(handle(), 2), 0x0810u);
    EXPECT_EQ(engine_features(handle(), -1), 0x0810u);
    EXPECT_EQ(engine_features(handle(), 3), 0u);
    EXPECT_EQ(engine_features(handle(), 0), 0x0812u);
    EXPECT_EQ(engine_features(handle(), 4), 0u);
    EXPECT_EQ(engine_features(handle(), -2), 0u);
    player()->page = 7;
    EXPECT_EQ(engine_features(handle(), -1), 0u) << "no current page";
    EXPECT_EQ(engine_features(nullptr, 0), 0u);
    ASSERT_STATUS(player_set_root(player(), nullptr), STATUS_OK);
    EXPECT_EQ(engine_features(handle(), 0), 0u);
}

}  // namespace
