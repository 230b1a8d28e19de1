// Images by package entry name on a lazily loaded package: resources reused
// from the page image lists, taken over from an earlier page's list, made
// new and recorded with their entry key, alpha twins by name, the plain
// name path, and failures that neither leak nor free twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/load_fixture.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/load_scene.h"
#include "support/status_names.h"

namespace {

// Reads the entry key packed into the header flags. The result is 0 for a null node and for a
// resource that carries no key.
uint32_t key_of(const ResourceNode *node) {
    return node != nullptr ? (node->header.flags & RES_FLAG_ENTRY_MASK) >> RES_FLAG_ENTRY_SHIFT : 0;
}

// Works on a loaded two-page scene. Mind the page numbers: set() passes the engine's one-based
// page, or -1 for the current one, while shown(), list(), entries() and expect_sorted() count from
// 0. An image set on page 1 is therefore looked up with shown(0, id).
class ImagesByName : public engine_test::LoadFixture {
protected:
    void SetUp() override {
        LoadFixture::SetUp();
        scene = testkit::two_page_scene();
        // Entries no page shows yet.
        scene.images.push_back({"img/new.jpg", RES_KIND_JPEG, 5, 2, 2, std::vector<uint16_t>(4, 0x1234)});
        scene.images.push_back({"img/wide.565", RES_KIND_RGB565, 6, 1, 1, {0x4321}});
        // This load mode keeps the package for later lookups by name; after a plain load the same
        // request ends in STATUS_UNSUPPORTED, as the last test shows.
        ASSERT_STATUS(load(scene.zip(), LOAD_LAZY_RELEASE), STATUS_OK);
        // The page image lists hang off this table and list() reads them from it, so no test can
        // go on without it.
        ASSERT_NE(instance()->table_10, nullptr);
        journal.clear();
    }

    rt_status set(int32_t page, uint32_t element, const std::string &name, uint16_t kind = RES_KIND_PNG,
                  uint32_t flags = 0) {
        return engine_set_image_file(handle(), page, ELEM_KIND_IMAGE, element, kind, flags,
                                     static_cast<uint32_t>(name.size()), name.data());
    }
    // The image the page's element with the id shows.
    ResourceNode *shown(uint32_t page, uint32_t id) {
        // Children that are not elements are skipped, and only the first child of the matching
        // element is looked at. The result is null when no element has the id.
        auto *group = static_cast<GroupNode *>(node_as(table_node_child(instance()->table_6, page), NODE_GROUP));
        for (uint32_t i = 0; i < group_node_child_count(group); ++i) {
            auto *element = static_cast<ElementNode *>(node_as(group_node_child(group, i), NODE_ELEMENT));
            if (element != nullptr && element->header.id == id) {
                return static_cast<ResourceNode *>(node_as(element_node_child(element, 0), NODE_RESOURCE));
            }
        }
        return nullptr;
    }
    GroupNode *list(uint32_t page) {
        return static_cast<GroupNode *>(node_as(table_node_child(instance()->table_10, page), NODE_GROUP));
    }
    // A snapshot of borrowed pointers in list order. It does not follow later changes, which lets
    // tests compare the sizes before and after a call.
    std::vector<ResourceNode *> entries(uint32_t page) {
        std::vector<ResourceNode *> nodes;
        for (uint32_t i = 0; i < group_node_child_count(list(page)); ++i) {
            nodes.push_back(static_cast<ResourceNode *>(node_as(group_node_child(list(page), i), NODE_RESOURCE)));
        }
        return nodes;
    }
    uint32_t entry_key(const std::string &name) {
        uint32_t index = 0;
        EXPECT_PKG(package_entry_index(instance()->content.package, name.c_str(), &index), PKG_OK);
        // Keys are the entry index plus one, so the entry at index 0 has key 1 and 0 stays free
        // for resources without a key.
        return index + 1;
    }
    void expect_sorted(uint32_t page) {
        uint32_t last = 0;
        for (ResourceNode *node : entries(page)) {
            // Equal neighbours are allowed because an alpha twin has the same key as its plain
            // image.
            EXPECT_LE(last, key_of(node));
            last = key_of(node);
        }
    }

    testkit::Scene scene;
};

TEST_F(ImagesByName, AResourceOfThePagesListIsAttachedAgain) {
    ResourceNode *photo = shown(0, 12);
    ASSERT_NE(photo, nullptr);
    const size_t listed = entries(0).size();
    ASSERT_STATUS(set(1, 11, "img/photo.jpg", RES_KIND_JPEG), STATUS_OK);
    // Comparing pointers proves that the node itself is shared; an equal copy made from the
    // package would fail here.
    EXPECT_EQ(shown(0, 11), photo);
    EXPECT_EQ(entries(0).size(), listed);
}

TEST_F(ImagesByName, AnEarlierPagesResourceIsTakenOverAndRecorded) {
    // Moves the current page to the second one, which turns the first page's list into an earlier
    // list that may be searched.
    ASSERT_STATUS(engine_set_page(handle(), 1), STATUS_OK);
    ResourceNode *photo = shown(0, 12);
    ASSERT_STATUS(set(2, 22, "img/photo.jpg", RES_KIND_JPEG), STATUS_OK);
    EXPECT_EQ(shown(1, 22), photo);
    const std::vector<ResourceNode *> listed = entries(1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), photo), 1);
    expect_sorted(1);
}

TEST_F(ImagesByName, OnlyPagesBeforeTheCurrentOneAreSearched) {
    ResourceNode *photo = shown(0, 12);
    ASSERT_STATUS(set(2, 21, "img/photo.jpg", RES_KIND_JPEG), STATUS_OK);
    // The current page decides this, not the page passed to set(): the request targets page 2, but
    // nothing lies before the first page. A second node is made from the same entry, hence the
    // equal keys below.
    EXPECT_NE(shown(1, 21), photo) << "the first page is current: no earlier list is searched";
    EXPECT_EQ(key_of(shown(1, 21)), key_of(photo));
}

TEST_F(ImagesByName, ANewResourceGetsItsEntryKeyAndItsPlaceInTheList) {
    ASSERT_STATUS(set(-1, 11, "img/new.jpg", RES_KIND_JPEG), STATUS_OK);
    ResourceNode *made = shown(0, 11);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(resource_node_kind(made), RES_KIND_JPEG);
    EXPECT_EQ(key_of(made), entry_key("img/new.jpg"));
    const std::vector<ResourceNode *> listed = entries(0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), made), 1);
    expect_sorted(0);
    // The next request finds it.
    ASSERT_STATUS(set(1, 12, "img/new.jpg", RES_KIND_JPEG), STATUS_OK);
    // The list size must not have changed since the snapshot, so the second request added nothing.
    EXPECT_EQ(shown(0, 12), made);
    EXPECT_EQ(entries(0).size(), listed.size());
}

TEST_F(ImagesByName, AlphaNamesAskForTheTwinOrThePlainImage) {
    ResourceNode *logo = shown(0, 11);
    // The last two characters only choose the variant, and the entry is looked up without them.
    // The twin comes out as RES_KIND_PNG_ALPHA although set() passes RES_KIND_PNG.
    ASSERT_STATUS(set(1, 12, "img/logo.png_a"), STATUS_OK);
    ResourceNode *twin = shown(0, 12);
    ASSERT_NE(twin, nullptr);
    EXPECT_NE(twin, logo);
    EXPECT_EQ(resource_node_kind(twin), RES_KIND_PNG_ALPHA);
    // With equal keys, only the kind tells the two nodes apart.
    EXPECT_EQ(key_of(twin), key_of(logo));
    const std::vector<ResourceNode *> listed = entries(0);
    const auto at = std::find(listed.begin(), listed.end(), logo);
    ASSERT_NE(at, listed.end());
    ASSERT_NE(at + 1, listed.end());
    EXPECT_EQ(*(at + 1), twin) << "the twin follows its plain image";

    ASSERT_STATUS(set(1, 13, "img/logo.png_A"), STATUS_OK);
    EXPECT_EQ(shown(0, 13), twin);
    // A letter other than a or A after the underscore asks for the plain image.
    ASSERT_STATUS(set(1, 13, "img/logo.png_x"), STATUS_OK);
    EXPECT_EQ(shown(0, 13), logo);
    EXPECT_EQ(entries(0).size(), listed.size());
}

TEST_F(ImagesByName, PngNamesAndUnlistedNamesTakeThePlainPath) {
    ResourceNode *other = shown(1, 22);
    const size_t listed = entries(1).size();
    ASSERT_STATUS(set(2, 21, "img/other.png"), STATUS_OK);
    EXPECT_NE(shown(1, 21), other) << "read again by name, not taken from the list";
    // A name ending in .png gets a fresh node without a key that is not added to the page list,
    // even though the list already holds that image.
    EXPECT_EQ(key_of(shown(1, 21)), 0u);
    EXPECT_EQ(entries(1).size(), listed);
    // Entry names are matched by exact case, unlike the suffix in the rule for content files.
    EXPECT_STATUS(set(2, 21, "IMG/OTHER.PNG"), STATUS_NOT_FOUND);
    EXPECT_STATUS(set(2, 21, "img/missing.jpg", RES_KIND_JPEG), STATUS_NOT_FOUND);
    EXPECT_EQ(entries(1).size(), listed);
}

TEST_F(ImagesByName, TheReaderFlagReadsTheFileThroughTheResourceReader) {
    // This file exists only in the reader and not in the package, so the flag alone makes the name
    // resolvable.
    reader.files["ext/shot.jpg"] = testkit::jpeg_stand_in(1, 1, {0x0F0F});
    ASSERT_STATUS(set(1, 12, "ext/shot.jpg", RES_KIND_JPEG, IMAGE_FILE_READER), STATUS_OK);
    ResourceNode *read = shown(0, 12);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->raw_size, reader.files["ext/shot.jpg"].size());
    EXPECT_EQ(reader.open_count, 0u);
    EXPECT_STATUS(set(1, 12, "ext/none.jpg", RES_KIND_JPEG, IMAGE_FILE_READER), STATUS_NOT_FOUND);
}

TEST_F(ImagesByName, AFailedAttachFreesTheBytesOnce) {
    const size_t live = allocator.live_blocks();
    const size_t listed = entries(0).size();
    // The two names cover both routes: the .jpg goes through the page lists, the .png is read
    // plainly by name.
    for (const char *name : {"img/new.jpg", "img/other.png"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(set(1, 99, name, RES_KIND_JPEG), STATUS_OK) << "no element 99";
        EXPECT_TRUE(allocator.misuse().empty());
        EXPECT_EQ(allocator.live_blocks(), live);
        EXPECT_EQ(entries(0).size(), listed);
    }
}

TEST_F(ImagesByName, FailuresOfMemoryNeitherLeakNorFreeTwice) {
    // Fails the first allocation of the call, then the second, and so on. Once n exceeds the
    // number of allocations the call makes, nothing is injected, the call must succeed and the
    // loop ends.
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n << " fails");
        // Taken anew in each round, since a failed round may leave blocks behind that the next one
        // must not be charged for.
        const size_t live = allocator.live_blocks();
        allocator.fail_at(n);
        const rt_status status = set(1, 13, "img/wide.565", RES_KIND_RGB565);
        // Has to be read before reset_counters() below clears the count.
        const bool injected = allocator.failures_injected() != 0;
        allocator.fail_never();
        allocator.reset_counters();
        EXPECT_TRUE(allocator.misuse().empty());
        if (!injected) {
            EXPECT_STATUS(status, STATUS_OK);
            break;
        }
        // Tested as a bit and not for equality, so a status that carries further bits still
        // passes.
        EXPECT_NE(status & STATUS_NO_MEMORY, 0) << "status " << status;
        // Only a failed record may leave the new node with its element.
        EXPECT_LE(allocator.live_blocks(), live + 2);
    }
    EXPECT_EQ(key_of(shown(0, 13)), entry_key("img/wide.565"));
}

TEST_F(ImagesByName, ArgumentsAreCheckedFirst) {
    // The scene has two pages and the numbers are one-based, so 0 and 3 are both out of range, and
    // -1 is the only negative value accepted.
    EXPECT_STATUS(set(0, 11, "img/new.jpg"), STATUS_RANGE);
    EXPECT_STATUS(set(-2, 11, "img/new.jpg"), STATUS_RANGE);
    EXPECT_STATUS(set(3, 11, "img/new.jpg"), STATUS_RANGE);
    EXPECT_STATUS(set(1, 11, "SERIDATA.KRL"), STATUS_BAD_DATA);
    EXPECT_STATUS(engine_set_image_file(handle(), 1, ELEM_KIND_IMAGE, 11, RES_KIND_PNG, 0, 4, nullptr),
                  STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_set_image_file(nullptr, 1, ELEM_KIND_IMAGE, 11, RES_KIND_PNG, 0, 4, "a.jpg"),
                  STATUS_BAD_ARGUMENT);
    // Points the player at a page that does not exist, so -1 has no current page to stand for.
    player()->page = 7;
    EXPECT_STATUS(set(-1, 11, "img/new.jpg"), STATUS_RANGE);
}

TEST_F(ImagesByName, ResolveHandsOutAnOwnedCopyOfTheEntry) {
    // Junk start values make it visible that the failing call below resets both outputs.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(1);
    uint32_t size = 7;
    ASSERT_STATUS(engine_resolve_named(handle(), 11, "img/new.jpg", &bytes, &size), STATUS_OK);
    // Index 4 is img/new.jpg, the first image that SetUp() appends to the scene.
    EXPECT_EQ(testkit::Bytes(bytes, bytes + size), scene.images[4].file());
    engine_free(handle(), bytes);

    const std::string long_name = std::string(200, 'x') + ".jpg";
    EXPECT_STATUS(
        engine_resolve_named(handle(), static_cast<uint32_t>(long_name.size()), long_name.data(), &bytes, &size),
        STATUS_NOT_FOUND);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    // For this 204-byte name an allocation comes before the lookup: when it fails, the status is
    // STATUS_NO_MEMORY and not STATUS_NOT_FOUND.
    allocator.fail_at(1);
    EXPECT_STATUS(
        engine_resolve_named(handle(), static_cast<uint32_t>(long_name.size()), long_name.data(), &bytes, &size),
        STATUS_NO_MEMORY);
    allocator.fail_never();
    // The length is 4, but the first byte is zero, so the name counts as empty and is refused like
    // one of length 0.
    EXPECT_STATUS(engine_resolve_named(handle(), 4, "\0abc", &bytes, &size), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_resolve_named(handle(), 0, "a", &bytes, &size), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_resolve_named(handle(), 1, "a", nullptr, &size), STATUS_BAD_ARGUMENT);
}

// Without a kept package, every name is read by name.
class ImagesByNameEager : public engine_test::LoadFixture {};

TEST_F(ImagesByNameEager, WithoutAKeptPackageNamesCannotBeRead) {
    testkit::Scene scene = testkit::two_page_scene();
    ASSERT_STATUS(load(scene.zip()), STATUS_OK);
    // The scene contains img/photo.jpg and 13 is its exact length, so the refusal comes from the
    // package not being kept and not from the name.
    EXPECT_STATUS(engine_set_image_file(handle(), 1, ELEM_KIND_IMAGE, 11, RES_KIND_JPEG, 0, 13, "img/photo.jpg"),
                  STATUS_UNSUPPORTED);
    EXPECT_TRUE(allocator.misuse().empty());
}

}  // namespace
