// From package bytes to pixels: a package of the test kit's scene loaded
// into an engine, eagerly and lazily, from every package form, then a frame
// of its first page drawn into the display and compared bit for bit with
// the reference model; lazy resources fetched on first use only.
//
// Each test takes the embedder's road: engine_start, the display as render
// target and clip, then engine_idle for every frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_load_internal.h"
#include "engine/load_fixture.h"
#include "graphics/reference_raster.h"
#include "support/image_compare.h"
#include "support/load_scene.h"
#include "support/oom_sweep_after.h"
#include "support/surfaces.h"
#include "support/temp_folder.h"

using engine_test::From;
using testkit::Bytes;

namespace {

constexpr uint16_t kBackground = 0x18E3;

// The display of the scene's size, cleared to the background.
struct Display {
    explicit Display(const testkit::Scene &scene) : surface(PF_RGB565, scene.width, scene.height, rng) {
        for (uint32_t y = 0; y < scene.height; ++y) {
            for (uint32_t x = 0; x < scene.width; ++x) {
                surface.set(x, y, kBackground);
            }
        }
    }
    testkit::Rng rng{0x10AD};
    testkit::GuardedImage surface;
};

// What a frame of the page shows: each placed image copied opaque, in
// placement order, by the model of the drawing rules.
testkit::GuardedImage expected_page(const testkit::Scene &scene, const Display &display, uint32_t page) {
    testkit::GuardedImage expected(display.surface);
    ref::State state;
    state.flags = GFX_GLOBAL_ALPHA;
    state.global_alpha = 0xFF;
    for (const testkit::ScenePlacement &p : scene.placements) {
        if (p.page != page) {
            continue;
        }
        const testkit::SceneImage &source = scene.images[p.image];
        std::vector<uint16_t> pixels = source.pixels;
        ImageRec image{};
        image.format = PF_RGB565;
        image.width = source.width;
        image.height = source.height;
        image.pitch = source.width;
        image.pixels = pixels.data();
        image.clip_w = static_cast<int32_t>(scene.width);
        image.clip_h = static_cast<int32_t>(scene.height);
        EXPECT_STATUS(ref::draw_image(state, expected.image(), p.x, p.y, image, nullptr), STATUS_OK);
    }
    return expected;
}

// The display made the render target of a loaded instance, clipped to the
// whole of it.
void show_on(EngineHandle handle, Display &display) {
    const ImageRec &d = display.surface.image();
    engine_set_render_target(handle, d.format, d.width, d.height, d.pitch, d.pixels);
    engine_set_clip(handle, 0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height));
}

// A loaded instance started and its first frame drawn into the display.
rt_status start_on(EngineHandle handle, Display &display) {
    show_on(handle, display);
    const rt_status started = engine_start(handle);
    return started != STATUS_OK ? started : engine_idle(handle);
}

ResourceNode *image_resource(EngineInstance *e, uint32_t index) {
    auto *group = static_cast<GroupNode *>(node_as(table_node_child(e->table_2, 0), NODE_GROUP));
    return static_cast<ResourceNode *>(node_as(group_node_child(group, index), NODE_RESOURCE));
}

size_t count(const testkit::Journal &journal, const std::string &prefix) {
    size_t n = 0;
    for (const auto &entry : journal.entries()) {
        n += entry.what.rfind(prefix, 0) == 0;
    }
    return n;
}

class EngineLoadDisplay : public engine_test::LoadFixture {
protected:
    testkit::Scene scene = testkit::two_page_scene();
    Display display{scene};
};

}  // namespace

TEST_F(EngineLoadDisplay, EveryFormAndModeDrawsTheFirstPage) {
    const testkit::GuardedImage expected = expected_page(scene, display, 0);
    size_t baseline = 0;  // the instance with the display pool its first frame made
    for (uint32_t flags : {0u, uint32_t{LOAD_LAZY_RELEASE}, uint32_t{LOAD_LAZY_LOCK | LOAD_UNVERIFIED}}) {
        for (int form = 0; form < 4; ++form) {
            const From from = form % 2 == 0 ? From::stream : From::file;
            SCOPED_TRACE(testing::Message()
                         << "flags " << flags << (form < 2 ? ", ZIP " : ", wrapped ") << engine_test::from_name(from));
            const Bytes package = form < 2 ? scene.zip() : testkit::wrap_package(scene.zip());
            ASSERT_STATUS(load(package, flags, from), STATUS_OK);
            Display fresh(scene);
            ASSERT_STATUS(start_on(handle(), fresh), STATUS_OK);
            EXPECT_TRUE(testkit::same_pixels("load_display_first_page", expected.image(), fresh.surface.image()));
            EXPECT_TRUE(fresh.surface.guard_intact());
            ASSERT_STATUS(engine_unload(handle()), STATUS_OK);
            if (baseline == 0) {
                baseline = allocator.live_blocks();
            }
            EXPECT_EQ(allocator.live_blocks(), baseline);
        }
    }
}

TEST_F(EngineLoadDisplay, AFolderPackageDrawsEagerly) {
    testkit::TempFolder folder;
    folder.write(CONTENT_STREAM_ENTRY, scene.stream().build());
    for (const auto &entry : scene.entries()) {
        folder.write(entry.first, entry.second);
    }
    ASSERT_STATUS(load(folder.package(), 0, From::file), STATUS_OK);
    ASSERT_STATUS(start_on(handle(), display), STATUS_OK);
    EXPECT_TRUE(
        testkit::same_pixels("load_display_folder", expected_page(scene, display, 0).image(), display.surface.image()));
    // Lazily, a folder cannot bind its entries by index.
    EXPECT_STATUS(load(folder.package(), LOAD_LAZY_RELEASE, From::file), STATUS_BAD_DATA);
    expect_unloaded();
}

TEST_F(EngineLoadDisplay, LazyResourcesAreFetchedOnFirstUseOnly) {
    ASSERT_STATUS(load(scene.zip(), LOAD_LAZY_RELEASE | LOAD_LAZY_LOCK), STATUS_OK);
    EngineInstance *e = instance();
    ASSERT_NE(e->content.package, nullptr) << "the package stays open";
    EXPECT_EQ(e->resolver_context, testkit::word(e));
    ASSERT_NE(e->resolver, nullptr);
    for (uint32_t i = 0; i < scene.images.size(); ++i) {
        ResourceNode *r = image_resource(e, i);
        EXPECT_EQ(r->raw_bytes, nullptr) << "image " << i << " not read at load";
        EXPECT_EQ(rt::resource_entry_key(r), i + 2) << "entry i + 1, after the content stream";
    }
    // Every fetch goes through a spy in front of the package resolver.
    struct Spy {
        static rt_status resolve(rt_word context, const char *key, uint32_t *size, uint8_t **bytes, uint32_t *mode) {
            keys().push_back({key[0], key[1], key[2], key[3]});
            return rt::engine_resolve_resource(context, key, size, bytes, mode);
        }
        static std::vector<std::vector<char>> &keys() {
            static std::vector<std::vector<char>> seen;
            return seen;
        }
    };
    Spy::keys().clear();
    e->resolver = &Spy::resolve;
    ASSERT_STATUS(start_on(handle(), display), STATUS_OK);
    EXPECT_TRUE(
        testkit::same_pixels("load_display_lazy", expected_page(scene, display, 0).image(), display.surface.image()));
    EXPECT_EQ(Spy::keys(), (std::vector<std::vector<char>>{{0, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 0, 4}}))
        << "page 0's three images, each once";
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(image_resource(e, i)->header.flags & RES_FLAG_FETCHED, 0u) << "image " << i;
    }
    EXPECT_EQ(image_resource(e, 3)->header.flags & RES_FLAG_FETCHED, 0u) << "page 1 only: not fetched";
    EXPECT_EQ(count(journal, "ImageDecoder.decode"), 2u) << "the PNG and the JPEG";

    // Later frames find the work done.
    journal.clear();
    ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_EQ(Spy::keys().size(), 3u);
    EXPECT_EQ(count(journal, "ImageDecoder.decode"), 0u);

    // The second page fetches only what it has not seen.
    ASSERT_STATUS(engine_set_page(handle(), 1), STATUS_OK);
    EXPECT_NE(image_resource(e, 0)->header.flags & RES_FLAG_FETCHED, 0u) << "the logo, on both pages, is kept";
    for (uint32_t i : {1u, 2u}) {
        EXPECT_EQ(image_resource(e, i)->header.flags & RES_FLAG_FETCHED, 0u) << "image " << i << " let go";
        EXPECT_EQ(image_resource(e, i)->image, nullptr);
    }
    Display second(scene);
    show_on(handle(), second);
    ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_EQ(Spy::keys().size(), 4u);
    EXPECT_EQ(Spy::keys().back(), (std::vector<char>{0, 0, 0, 5}));
    EXPECT_TRUE(testkit::same_pixels("load_display_lazy_page_2", expected_page(scene, second, 1).image(),
                                     second.surface.image()));

    // Back on the first page, what the second let go is fetched again.
    ASSERT_STATUS(engine_set_page(handle(), 0), STATUS_OK);
    EXPECT_EQ(image_resource(e, 3)->header.flags & RES_FLAG_FETCHED, 0u);
    Display first(scene);
    show_on(handle(), first);
    ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_EQ(std::vector<std::vector<char>>(Spy::keys().begin() + 4, Spy::keys().end()),
              (std::vector<std::vector<char>>{{0, 0, 0, 3}, {0, 0, 0, 4}}));
    EXPECT_TRUE(
        testkit::same_pixels("load_display_lazy_back", expected_page(scene, first, 0).image(), first.surface.image()));
    ASSERT_STATUS(engine_unload(handle()), STATUS_OK);
    EXPECT_EQ(e->content.package, nullptr) << "closed at unload";
}

TEST_F(EngineLoadDisplay, ALazyStreamIsReadAgainForEveryFetch) {
    ASSERT_STATUS(load(scene.zip(), LOAD_LAZY_RELEASE, From::stream), STATUS_OK);
    testkit::TestStream &stream = *streams.back();
    EXPECT_EQ(instance()->content.stream, stream.get());
    stream.reset_counters();
    ASSERT_STATUS(start_on(handle(), display), STATUS_OK);
    EXPECT_GT(stream.total_calls(), 0u) << "the images come from the caller's stream";
}

// Releasing a page's images makes the next frame fetch and decode them
// again; a resource the next page shows too is kept when locked.
TEST_F(EngineLoadDisplay, ReleasedPagesAreFetchedAgain) {
    ASSERT_STATUS(load(scene.zip(), LOAD_LAZY_RELEASE), STATUS_OK);
    ASSERT_STATUS(start_on(handle(), display), STATUS_OK);
    const rt_status released = engine_release_page_images(handle(), -1);
    ASSERT_STATUS(released, STATUS_OK);
    for (uint32_t i = 0; i < 3; ++i) {
        ResourceNode *r = image_resource(instance(), i);
        EXPECT_EQ(r->header.flags & RES_FLAG_FETCHED, 0u) << "image " << i;
        EXPECT_EQ(r->image, nullptr);
        EXPECT_EQ(r->raw_bytes, nullptr);
    }
    journal.clear();
    Display again(scene);
    show_on(handle(), again);
    ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_EQ(count(journal, "ImageDecoder.decode"), 2u);
    EXPECT_TRUE(
        testkit::same_pixels("load_display_released", expected_page(scene, again, 0).image(), again.surface.image()));
}

namespace {

// An engine with a reader, a decoder and a display, made before the
// sweep's failures begin.
struct DisplayRig {
    explicit DisplayRig(testkit::TrackingAllocator &a) : reader(journal), decoder(journal), display(scene) {
        EXPECT_STATUS(engine_create(&slot, a), STATUS_OK);
        engine_set_plugin(&slot, PLUGIN_RESOURCE_READER, reader.record());
        engine_set_plugin(&slot, PLUGIN_IMAGE_DECODER, decoder.record());
        engine_apply_plugins(&slot, 0);
        reader.files["p"] = package;
    }
    ~DisplayRig() { engine_destroy(&slot); }

    testkit::Journal journal;
    testkit::MemoryReader reader;
    testkit::RecordingDecoder decoder;
    testkit::Scene scene = testkit::two_page_scene();
    Bytes package = scene.zip();
    Display display;
    EngineInstance *slot = nullptr;
};

}  // namespace

// Out of memory anywhere in the load, the start or the first frame: the load
// answers STATUS_NO_MEMORY and leaves nothing, or the start or the frame does
// and the next frame draws the whole page; nothing leaks.
TEST(EngineLoadDisplayMemory, LoadAndFirstFrameUnderFailingAllocations) {
    for (uint32_t flags : {0u, uint32_t{LOAD_LAZY_RELEASE}}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        testkit::oom_sweep_after<DisplayRig>([&](DisplayRig &rig, testkit::TrackingAllocator &a) {
            rt_status status = engine_load_file_flags(&rig.slot, 1, "p", flags);
            if (status != STATUS_OK) {
                EXPECT_STATUS(status, STATUS_NO_MEMORY);
                EXPECT_NE(a.failures_injected(), 0u);
                EXPECT_EQ(rig.slot->player.root, nullptr);
                return;
            }
            status = start_on(&rig.slot, rig.display);
            const bool failed = a.failures_injected() != 0;
            a.fail_never();
            if (status != STATUS_OK) {
                EXPECT_STATUS(status, STATUS_NO_MEMORY);
                EXPECT_TRUE(failed);
                // A failed start leaves play stopped; a failed frame leaves it
                // running.
                if (rig.slot->play_state != PLAY_RUNNING) {
                    ASSERT_STATUS(engine_start(&rig.slot), STATUS_OK);
                }
                ASSERT_STATUS(engine_idle(&rig.slot), STATUS_OK);
            }
            EXPECT_TRUE(testkit::same_pixels("load_display_after_oom", expected_page(rig.scene, rig.display, 0).image(),
                                             rig.display.surface.image()));
        });
    }
}
