// The sample package loaded by the engine itself, eagerly and with each
// lazy flag, and played the same way each time: every frame must come out
// the same, whichever way the pictures reached the frame handler.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugins/font_engine.h"
#include "plugins/image_decoder.h"
#include "plugins/key_source.h"
#include "plugins/script_engine.h"
#include "runtime.h"
#include "sample_fixture.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

namespace sample = host::sample;

using Frame = std::vector<uint16_t>;

struct Played {
    std::vector<Frame> frames;
    bool package_kept = false;  // after the load: a lazy load keeps it open
};

// Loads the package with the flags and plays it as the host does: ticks
// with a frame after each, a SELECT, a move to the second page and back
// through the history, scrolled once. Statuses must all be 0.
Played play(const std::vector<uint8_t> &package, uint32_t flags) {
    Played played;
    testkit::TrackingAllocator allocator;
    host::ImageDecoder decoder;
    host::KeySource keys;
    host::ScriptEngine script;
    std::string error;
    std::unique_ptr<host::FontEngine> fonts = host::FontEngine::open(host::find_default_faces(), 14, &error);
    EXPECT_NE(fonts, nullptr) << error;
    if (fonts == nullptr) {
        return played;
    }
    EngineInstance *slot = nullptr;
    EngineHandle handle = &slot;
    EXPECT_STATUS(engine_create(handle, allocator), STATUS_OK);
    engine_set_plugin(handle, PLUGIN_IMAGE_DECODER, decoder.plugin());
    engine_set_plugin(handle, PLUGIN_KEY_SOURCE, keys.plugin());
    engine_set_plugin(handle, PLUGIN_FONT_ENGINE, fonts->plugin());
    engine_set_plugin(handle, PLUGIN_SCRIPT_ENGINE, script.plugin());
    EXPECT_STATUS(engine_apply_plugins(handle, 0), STATUS_OK);
    Frame pixels(static_cast<size_t>(sample::kScreenWidth) * sample::kScreenHeight, 0);
    engine_set_render_target(handle, PF_RGB565, sample::kScreenWidth, sample::kScreenHeight, sample::kScreenWidth,
                             pixels.data());
    engine_set_clip(handle, 0, 0, sample::kScreenWidth, sample::kScreenHeight);

    MemoryStream stream;
    memory_stream_init(&stream, package.data(), static_cast<uint32_t>(package.size()));
    const rt_status loaded = engine_load_stream_flags(handle, reinterpret_cast<Stream *>(&stream), flags);
    EXPECT_STATUS(loaded, STATUS_OK);
    played.package_kept = slot->content.package != nullptr;
    if (loaded != STATUS_OK) {
        engine_destroy(handle);
        return played;
    }
    EXPECT_STATUS(engine_start(handle), STATUS_OK);
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            EXPECT_STATUS(engine_advance(handle, 170), STATUS_OK);
            EXPECT_STATUS(engine_idle(handle), STATUS_OK);
            played.frames.push_back(pixels);
        }
    };
    ticks(3);
    engine_post_key(handle, host::kSelectKeyHigh, host::kSelectKeyLow, ENGINE_KEY_CLICK);
    ticks(2);
    engine_request_page(handle, 1);
    ticks(3);
    EXPECT_EQ(engine_current_page(handle), 1);
    engine_set_origin(handle, -60, -40);
    ticks(2);
    engine_set_origin(handle, 0, 0);
    engine_request_back(handle);
    ticks(3);
    EXPECT_EQ(engine_current_page(handle), 0);

    EXPECT_STATUS(engine_unload(handle), STATUS_OK);
    engine_destroy(handle);
    return played;
}

TEST(SampleLoad, PlaysTheSameFramesEagerlyAndWithEachLazyFlag) {
    const std::vector<uint8_t> package = sampletest::read_package();
    ASSERT_FALSE(package.empty()) << "the build wrote no " << SAMPLE_PACKAGE_PATH;
    const Played eager = play(package, 0);
    ASSERT_FALSE(eager.frames.empty());
    EXPECT_FALSE(eager.package_kept);
    EXPECT_NE(eager.frames.front(), eager.frames[8]) << "the second page looks unlike the first";
    struct Case {
        const char *what;
        uint32_t flags;
    } cases[] = {
        {"lazy, locking the new page's pictures", LOAD_LAZY_LOCK},
        {"lazy, releasing the old page's pictures", LOAD_LAZY_RELEASE},
        {"lazy with both flags", LOAD_LAZY_LOCK | LOAD_LAZY_RELEASE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Played lazy = play(package, c.flags);
        EXPECT_TRUE(lazy.package_kept) << "pictures are read from the package as they are drawn";
        ASSERT_EQ(lazy.frames.size(), eager.frames.size());
        for (size_t i = 0; i < eager.frames.size(); ++i) {
            EXPECT_TRUE(lazy.frames[i] == eager.frames[i]) << "frame " << i;
        }
    }
}

}  // namespace
