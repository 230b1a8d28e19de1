// The embedder's quick start (docs/quick_start/), built as the README shows
// it and played on the sample package with the host's plug-ins: each of its
// frames must be the picture a whole frame draws, and without the plug-ins
// it must draw what the README says it draws.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/sample_layout.h"
#include "plugins/font_engine.h"
#include "plugins/image_decoder.h"
#include "plugins/key_source.h"
#include "plugins/resource_reader.h"
#include "quick_start.h"
#include "support/image_compare.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

namespace sample = host::sample;

constexpr int32_t kTick = 40;
constexpr size_t kScreenPixels = static_cast<size_t>(QUICK_START_WIDTH) * QUICK_START_HEIGHT;

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ImageRec screen_image(std::vector<uint16_t> &pixels) {
    ImageRec image{};
    image_set_format(&image, PF_RGB565);
    image_set_pixels(&image, QUICK_START_WIDTH, QUICK_START_HEIGHT, QUICK_START_WIDTH, pixels.data());
    return image;
}

// The host's image decoder, font engine and file reader, for one instance.
struct HostPlugins {
    host::ImageDecoder decoder;
    host::ResourceReader reader;
    host::KeySource keys;
    std::unique_ptr<host::FontEngine> fonts;

    HostPlugins() {
        std::string error;
        fonts = host::FontEngine::open(host::find_default_faces(), 14, &error);
        EXPECT_NE(fonts, nullptr) << error;
    }
    QuickStartPlugins all() {
        return {decoder.plugin(), fonts != nullptr ? fonts->plugin() : nullptr, reader.plugin()};
    }
};

// The same package in a second instance, drawn by hand: each frame whole,
// or (first_frame_whole false) the first frame by a render frame alone.
class HostInstance {
public:
    HostInstance(Allocator *allocator, HostPlugins *plugins, bool first_frame_whole = true) {
        EXPECT_STATUS(engine_create(handle(), allocator), STATUS_OK);
        engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, plugins->decoder.plugin());
        engine_set_plugin(handle(), PLUGIN_FONT_ENGINE, plugins->fonts->plugin());
        engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, plugins->reader.plugin());
        EXPECT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        engine_set_render_target(handle(), PF_RGB565, QUICK_START_WIDTH, QUICK_START_HEIGHT, QUICK_START_WIDTH,
                                 pixels.data());
        engine_set_clip(handle(), 0, 0, QUICK_START_WIDTH, QUICK_START_HEIGHT);
        const std::string package = SAMPLE_PACKAGE_PATH;
        EXPECT_STATUS(engine_load_file(handle(), static_cast<uint32_t>(package.size()), package.c_str()), STATUS_OK);
        EXPECT_STATUS(engine_start(handle()), STATUS_OK);
        if (first_frame_whole) {
            EXPECT_STATUS(engine_idle(handle()), STATUS_OK);
        } else {
            EXPECT_STATUS(engine_render_frame(handle(), &repainted), STATUS_OK);
        }
    }
    ~HostInstance() {
        engine_unload(handle());
        engine_destroy(handle());
    }
    void whole_tick() {
        EXPECT_STATUS(engine_advance(handle(), kTick), STATUS_OK);
        EXPECT_STATUS(engine_idle(handle()), STATUS_OK);
    }
    EngineHandle handle() { return &slot_; }
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * QUICK_START_WIDTH + x]; }

    std::vector<uint16_t> pixels = std::vector<uint16_t>(kScreenPixels, 0);
    ImageRec repainted{};  // what the first render frame repainted

private:
    EngineInstance *slot_ = nullptr;
};

class QuickStartTest : public testing::Test {
protected:
    testkit::TrackingAllocator allocator;
    HostPlugins plugins;
    QuickStart qs{};
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kScreenPixels, 0);
    EngineHandle handle() { return &qs.slot; }
    void TearDown() override {
        if (qs.slot != nullptr) {
            quick_start_close(&qs);
        }
    }

    rt_status open(const QuickStartPlugins &table) {
        return quick_start_open(&qs, allocator, &table, SAMPLE_PACKAGE_PATH, pixels.data());
    }
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * QUICK_START_WIDTH + x]; }
};

TEST(QuickStartText, TheReadmeShowsTheFilesAsTheyAre) {
    const std::string readme = read_file(README_PATH);
    for (const char *name : {"quick_start.h", "quick_start.c"}) {
        const std::string code = read_file(std::string(QUICK_START_DIR) + "/" + name);
        ASSERT_FALSE(code.empty()) << name;
        EXPECT_NE(readme.find("```c\n" + code + "```\n"), std::string::npos)
            << "the README's code block differs from docs/quick_start/" << name;
    }
}

TEST_F(QuickStartTest, EveryFrameIsTheWholePicture) {
    ASSERT_STATUS(open(plugins.all()), STATUS_OK);
    HostPlugins reference_plugins;
    HostInstance reference(allocator, &reference_plugins);
    // The select key, which toggles the focused checkbox, from the host's
    // key source; a slot the engine reads when a key is posted.
    engine_set_plugin(handle(), PLUGIN_KEY_SOURCE, plugins.keys.plugin());
    engine_set_plugin(reference.handle(), PLUGIN_KEY_SOURCE, reference_plugins.keys.plugin());
    ImageRec shown = screen_image(pixels);
    ImageRec whole = screen_image(reference.pixels);
    ASSERT_TRUE(testkit::same_pixels("quick_start_first_frame", whole, shown));

    // Page 0 while the ball slides and the first focus shows, a scroll, page
    // 1 with its fading bar, back to page 0, and the select key, after which
    // the application asks for a whole frame.
    struct Event {
        int tick;
        void (*act)(EngineHandle);
        bool redraw_all;
    } events[] = {
        {12, [](EngineHandle h) { engine_set_origin(h, -40, -120); }, false},
        {20, [](EngineHandle h) { engine_request_page(h, 1); }, false},
        {34, [](EngineHandle h) { engine_request_page(h, 0); }, false},
        {42, [](EngineHandle h) { engine_post_key(h, host::kSelectKeyHigh, host::kSelectKeyLow, ENGINE_KEY_CLICK); },
         true},
    };
    int pages_seen = 0;
    for (int tick = 1; tick <= 48; ++tick) {
        for (const Event &e : events) {
            if (e.tick == tick) {
                e.act(handle());
                e.act(reference.handle());
                qs.redraw_all = e.redraw_all;
            }
        }
        const int32_t page = engine_current_page(handle());
        ASSERT_STATUS(quick_start_tick(&qs, kTick), STATUS_OK);
        reference.whole_tick();
        pages_seen += engine_current_page(handle()) != page;
        ASSERT_TRUE(testkit::same_pixels("quick_start_tick_" + std::to_string(tick), whole, shown)) << "tick " << tick;
    }
    EXPECT_EQ(pages_seen, 2);
    quick_start_close(&qs);
    EXPECT_EQ(qs.slot, nullptr);
}

TEST_F(QuickStartTest, ARenderFrameAloneRepaintsOnlyTheTrackedElements) {
    // What the quick start's whole frames are for: drawn by a render frame
    // alone, the first frame of home shows the ball, its one element with
    // an id, on black.
    HostInstance instance(allocator, &plugins, false);
    const sample::Animation &ball = sample::pages()[0].animation;
    EXPECT_EQ(instance.repainted.clip_x, ball.keys[0].x);
    EXPECT_EQ(instance.repainted.clip_y, ball.keys[0].y);
    EXPECT_EQ(instance.repainted.clip_w, ball.box.w);
    EXPECT_EQ(instance.repainted.clip_h, ball.box.h);
    size_t lit = 0;
    for (int y = 0; y < QUICK_START_HEIGHT; ++y) {
        for (int x = 0; x < QUICK_START_WIDTH; ++x) {
            const bool inside = x >= ball.keys[0].x && x < ball.keys[0].x + ball.box.w && y >= ball.keys[0].y &&
                                y < ball.keys[0].y + ball.box.h;
            if (inside) {
                lit += instance.at(x, y) != 0;
            } else {
                ASSERT_EQ(instance.at(x, y), 0) << x << ", " << y << " lies outside the ball";
            }
        }
    }
    EXPECT_EQ(lit, static_cast<size_t>(ball.box.w * ball.box.h));
}

TEST_F(QuickStartTest, WithoutDecoderAndFontsOnlyFillsAndBmpPicturesShow) {
    HostPlugins reference_plugins;
    HostInstance with_all(allocator, &reference_plugins);
    ASSERT_STATUS(open({nullptr, nullptr, plugins.reader.plugin()}), STATUS_OK);
    const sample::Page &home = sample::pages()[0];
    // Whether every pixel of the box is one of the colours.
    auto only = [&](const sample::Rect &box, std::vector<uint32_t> colours) {
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) {
                bool found = false;
                for (uint32_t c : colours) {
                    found = found || at(x, y) == argb_to_rgb565(c);
                }
                if (!found) {
                    return false;
                }
            }
        }
        return true;
    };
    const uint32_t grid = 0xFFD8D2C4;
    EXPECT_TRUE(only({0, 0, QUICK_START_WIDTH, sample::kHeaderHeight}, {home.header})) << "the title is left out";
    EXPECT_TRUE(only({16, 48, 96, 64}, {home.background, grid})) << "the PNG badge is left out";
    EXPECT_TRUE(only(home.texts[3].box, {home.background, grid})) << "the text box is left out";
    EXPECT_TRUE(only({home.animation.keys[0].x, home.animation.keys[0].y, 24, 24}, {home.background}))
        << "the PNG ball is left out";
    for (int y = 48; y < 48 + 64; ++y) {
        for (int x = 128; x < 128 + 64; ++x) {
            ASSERT_EQ(at(x, y), with_all.at(x, y))
                << "the BMP tiles, which the runtime decodes itself, at " << x << ", " << y;
        }
    }
}

TEST_F(QuickStartTest, AFileLoadWithoutAReaderIsABadArgument) {
    EXPECT_STATUS(open({plugins.decoder.plugin(), plugins.fonts->plugin(), nullptr}), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(qs.slot, nullptr) << "a failed open leaves nothing";
}

}  // namespace
