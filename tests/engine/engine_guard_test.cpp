// Calls from inside the engine: every call-out the runtime makes, each
// calling destroy, unload, apply, a frame and a render frame in turn; what
// the other operations answer there; the frame walk with slots emptied from
// callbacks; a frame run through the player from inside a draw; and a
// display list kept for a later flush followed by each kind of release.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/page_walk.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_plugins.h"
#include "support/extra_double.h"
#include "support/group_table.h"
#include "support/kind_handler_double.h"
#include "support/load_scene.h"
#include "support/reader_double.h"
#include "support/render_rig.h"
#include "support/resolver_double.h"
#include "support/scripting_engine_double.h"
#include "support/status_names.h"
#include "support/test_stream.h"

namespace {

using testkit::Attr;
using testkit::Bytes;
using testkit::Journal;
using testkit::TrackingAllocator;
using testkit::word;

constexpr uint32_t kW = 64, kH = 48;
constexpr uint32_t kKindC0Id = 5;
constexpr uint32_t kImageId = 3;
constexpr uint32_t kTextId = 9;
constexpr uint32_t kHandlerKey = 0x35;

// The callbacks that are plain functions journal their calls like the
// doubles do, so that the journal's re-entrant hook runs inside them too.
// Those given a context get the journal; the others find it here.
Journal *g_callbacks = nullptr;

Journal *journal_of(rt_word context) {
    return reinterpret_cast<Journal *>(context);
}
void user_callback(EngineHandle) {
    g_callbacks->add("UserCallback", {});
}
int event_hook(EngineHandle, EventId) {
    g_callbacks->add("EventHook", {});
    return 0;
}
int abort_poll(rt_word context, rt_word) {
    journal_of(context)->add("AbortPoll", {});
    return 0;
}
int dirty_hook(rt_word context, const DrawRecord *) {
    journal_of(context)->add("DirtyHook", {});
    return -1;
}
rt_status draw_callback(rt_word context, const DrawRecord *) {
    journal_of(context)->add("DrawCallback", {});
    return STATUS_OK;
}

Bytes raw_bytes(uint16_t side, uint16_t colour) {
    return testkit::raw_rgb565_bytes(side, side, std::vector<uint16_t>(size_t{side} * side, colour));
}

// An engine playing content that reaches every call-out the runtime makes.
// Page 0 shows a background fill, a PNG, a transformed image, a PNG fetched
// through the resolver, a text line (also data item kText of table 1), a
// text box, kind-C0, kind-44 and kind-08 elements and a registered
// resource, a JPEG and a PNG with alpha; page 1 one image. The name
// table holds a key handler for page 0. Every plug-in slot holds a recording double
// (the kind slots the drawing doubles or the life-cycle ones), the event
// sink is the built-in listener or the recording sink, every callback
// journals, and the reader holds the loading tests' package as "pkg".
class Rig {
public:
    enum class Kinds { drawing, lifecycle };

    Rig(TrackingAllocator &a, Kinds kinds = Kinds::drawing, bool recording_sink = false)
        : plugins(journal, a),
          script(journal),
          c0(journal, a, sizeof(KindC0Descriptor)),
          k44(journal, a, sizeof(Kind44Descriptor)),
          k08(journal, a, sizeof(Kind08Descriptor)),
          extra(journal),
          resolver(journal, a),
          reader(journal),
          package(testkit::two_page_scene().zip()),
          stream(package),
          data(a),
          images(a),
          names(a),
          content(a),
          display(kW, kH, 0x1234) {
        g_callbacks = &journal;
        EXPECT_STATUS(engine_create(handle(), a), STATUS_OK);
        plugins.set_all(handle());
        set(PLUGIN_SCRIPT_ENGINE, script.record());
        set(PLUGIN_RESOURCE_READER, reader.record());
        if (kinds == Kinds::drawing) {
            set(PLUGIN_KIND_C0, c0.record());
            set(PLUGIN_KIND_44, k44.record());
            set(PLUGIN_KIND_08, k08.record());
        }
        if (recording_sink) {
            set(PLUGIN_EVENT_SINK, plugins.event_sink.record());
        }
        plugins.font_engine.offer_drawing();
        plugins.render_hook.offer_notices();
        plugins.registry.offer_reset();
        plugins.registry.ids = {7};
        plugins.key_source.otherwise = 2;
        reader.files["pkg"] = package;
        reader.files["img.raw"] = raw_bytes(2, 0x07E0);
        EXPECT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);

        build();
        display.install(slot);
        engine_set_user_callback(handle(), 0, &user_callback);
        engine_set_event_hook(handle(), &event_hook);
        engine_set_abort_callback(handle(), &abort_poll, word(&journal), 0);
        engine_set_dirty_hook(handle(), word(&journal), &dirty_hook);
        engine_set_resolver(handle(), word(&resolver), &testkit::RecordingResolver::resolve);
        engine_set_extra_plugin(handle(), &extra.record);
        stream.on_call = [this] { journal.add("Stream.call", {}); };
    }
    ~Rig() {
        engine_destroy(handle());
        g_callbacks = nullptr;
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    EngineHandle handle() { return &slot; }
    PlayerRec *player() { return engine_player(handle()); }

    Journal journal;
    testkit::EnginePlugins plugins;
    testkit::ScriptingEngine script;
    testkit::DescriptorKindHandler c0, k44, k08;
    testkit::ExtraDouble extra;
    testkit::RecordingResolver resolver;
    testkit::MemoryReader reader;
    Bytes package;
    testkit::TestStream stream;
    // After the plug-ins: their nodes hand decoded data back to them.
    testkit::GroupTable data;    // table 1: the text line as a data item
    testkit::GroupTable images;  // table 2: the PNG
    testkit::GroupTable names;   // table 4
    testkit::ContentBuilder content;
    testkit::Display display;
    ItemNode *item = nullptr;   // page 0's
    StateNode *part = nullptr;  // the item's only part
    std::vector<ElementNode *> elements;
    ElementNode *image = nullptr;
    ResourceNode *text = nullptr;  // the text line, data item kTextId
    EngineInstance *slot = nullptr;

private:
    void set(uint32_t type, PluginHead *record) { EXPECT_STATUS(engine_set_plugin(handle(), type, record), STATUS_OK); }

    ElementNode *show(uint16_t kind, const Bytes &attr, std::initializer_list<ResourceNode *> children,
                      uint32_t id = 0) {
        ElementNode *element = content.show(part, content.element(kind, attr, children, id));
        elements.push_back(element);
        return element;
    }

    void build() {
        item = content.add_item(content.add_layer(content.add_page()));
        part = content.add_part(item, testkit::spec_rect(0, 0, 0, 0, kW, kH, 0));
        const Bytes png = testkit::png_stand_in(4, 4, std::vector<uint16_t>(16, 0xF800));
        show(ELEM_KIND_IMAGE, Attr().colours(0xFF000000u, 0xFF203040u).bytes(), {});
        ResourceNode *picture = content.resource(RES_KIND_PNG, png, kImageId);
        image = show(ELEM_KIND_IMAGE, Attr().at(2, 2).bytes(), {picture}, kImageId);
        show(ELEM_KIND_IMAGE, Attr().type(5).at(20, 2).transform(8192, 8192, 0).bytes(),
             {content.resource(RES_KIND_RGB565, raw_bytes(3, 0x001F))});
        ResourceNode *fetched = content.resource(RES_KIND_PNG, {});
        fetched->header.flags |= 1u << RES_FLAG_ENTRY_SHIFT;
        resolver.answers[testkit::RecordingResolver::index_key(1)] = {png, 2};
        show(ELEM_KIND_IMAGE, Attr().at(30, 2).bytes(), {fetched});
        show(ELEM_KIND_IMAGE, Attr().at(36, 2).bytes(), {content.jpeg(2, 2, {1, 2, 3, 4})});
        show(ELEM_KIND_IMAGE, Attr().at(42, 2).bytes(), {content.png_alpha(2, 2, {5, 6, 7, 8})});
        text = content.text_line("line");
        resource_node_set_id(text, kTextId);
        show(ELEM_KIND_TEXT, Attr().at(2, 20).bytes(), {text});
        show(ELEM_KIND_TEXT, Attr().at(2, 30).clip(0, 0, 40, 10).bytes(), {content.text_box("box")});
        // Only the element holds its kind data, which goes when it is replaced.
        ResourceNode *kind_c0 = content.kind_data(0xC001, {1, 2, 3, 4});
        show(ELEM_KIND_C0, Attr().at(40, 20).bytes(), {kind_c0}, kKindC0Id);
        content.let_go(&kind_c0->header);
        show(ELEM_KIND_44, Attr().at(40, 30).bytes(), {content.kind_data(0x4401, {5, 6})});
        show(ELEM_KIND_08, Attr().at(40, 40).bytes(), {content.kind_data(0x0803, {7, 8})});
        show(ELEM_KIND_REGISTERED, Attr().bytes(), {content.resource(0x0100, {9, 9})});

        StateNode *other = content.add_part(content.add_item(content.add_layer(content.add_page())),
                                            testkit::spec_rect(0, 0, 0, 0, kW, kH, 0));
        ElementNode *second = content.show(
            other, content.element(ELEM_KIND_IMAGE, Attr().bytes(), {content.raw_image(2, 2, {1, 2, 3, 4})}));

        TableNode *table_6 = testkit::element_table(content.allocator(), {elements, {second}});
        testkit::play_content(handle(), content.root(), 0, table_6);
        node_release(&table_6->header);
        data.add(data.add_group(1), text);
        slot->table_1 = data.table();
        node_addref(&data.table()->header);
        images.add(images.add_group(1), picture);
        slot->table_2 = images.table();
        node_addref(&images.table()->header);
        // The name table: page 0's group holds a key handler.
        GroupNode *handlers = names.add_group(1);
        names.add(handlers, content.resource(RES_KIND_TEXT_LINE, {0}));
        names.add(handlers, content.resource(KEY_HANDLER_KIND, {1, 2, 3}, kHandlerKey));
        slot->table_4 = names.table();
        node_addref(&names.table()->header);
    }
};

// ---- Every call-out, each calling the operations that end or draw. ------

enum class Action { destroy, unload, apply, idle, render, display };
const char *const kActionNames[] = {"destroy", "unload", "apply", "idle", "render", "display"};

// What each action answers from inside the engine: nothing is ended and
// nothing drawn. The display target acts there: a new buffer replaces the
// rig's, whose pixels go at once, and nothing may draw into them after.
void act_inside(Rig &rig, Action action) {
    EngineHandle h = rig.handle();
    switch (action) {
        case Action::destroy:
            engine_destroy(h);
            EXPECT_NE(*h, nullptr) << "the handle keeps its instance";
            break;
        case Action::unload:
            EXPECT_STATUS(engine_unload(h), STATUS_BAD_ARGUMENT);
            break;
        case Action::apply:
            EXPECT_STATUS(engine_apply_plugins(h, 0), STATUS_BAD_ARGUMENT);
            break;
        case Action::idle:
            EXPECT_STATUS(engine_idle(h), STATUS_BAD_ARGUMENT);
            break;
        case Action::render:
            EXPECT_STATUS(engine_render_frame(h, nullptr), STATUS_BAD_ARGUMENT);
            break;
        case Action::display: {
            // Setting the target tells the output device, itself a call-out.
            static bool replacing = false;
            if (replacing) {
                break;
            }
            replacing = true;
            std::vector<uint16_t> fresh(rig.display.pixels.size(), 0x4321);
            engine_set_render_target(h, PF_RGB565, kW, kH, kW, fresh.data());
            rig.display.pixels.swap(fresh);
            replacing = false;
            break;
        }
    }
}

using Trigger = void (*)(Rig &);

void idle(Rig &rig) {
    engine_idle(rig.handle());
}
void destroy(Rig &rig) {
    engine_destroy(rig.handle());
    EXPECT_EQ(rig.slot, nullptr) << "the outer destroy still ends the instance";
}
void apply(Rig &rig) {
    engine_apply_plugins(rig.handle(), 0);
}
void unload(Rig &rig) {
    EXPECT_STATUS(engine_unload(rig.handle()), STATUS_OK);
}
void load_file(Rig &rig) {
    EXPECT_STATUS(engine_load_file(rig.handle(), 3, "pkg"), STATUS_OK);
}
void load_stream(Rig &rig) {
    EXPECT_STATUS(engine_load_stream(rig.handle(), rig.stream), STATUS_OK);
}
void post(Rig &rig, EventId id) {
    EXPECT_STATUS(engine_post_event(rig.handle(), id), STATUS_OK);
}

struct CallOut {
    const char *what;  // the journal entry the call-out makes
    const char *how;   // the operation that makes it
    Trigger trigger;
    Trigger prime = nullptr;  // run before the hook is set
    Rig::Kinds kinds = Rig::Kinds::drawing;
    bool recording_sink = false;
};

const CallOut kCallOuts[] = {
    {"OutputDevice.tick", "idle", &idle},
    {"OutputDevice.set_buffer", "set_render_target",
     [](Rig &r) { engine_set_render_target(r.handle(), PF_RGB565, kW, kH, kW, r.display.pixels.data()); }},
    {"OutputDevice.call", "output_call", [](Rig &r) { engine_output_call(r.handle(), 1, 2, 3); }},
    {"OutputDevice.close", "destroy", &destroy},
    {"ScriptEngine.init", "apply", &apply},
    {"ScriptEngine.content_loaded", "load_stream", &load_stream},
    {"ScriptEngine.poll", "advance", [](Rig &r) { EXPECT_STATUS(engine_advance(r.handle(), 1), STATUS_OK); }},
    {"ScriptEngine.bind", "script_call", [](Rig &r) { engine_script_call(r.handle(), 1, 2, 3, 4); }},
    {"ScriptEngine.get_variable", "get_variable", [](Rig &r) { engine_get_variable(r.handle(), 1, "v"); }},
    {"ScriptEngine.set_variable", "set_variable", [](Rig &r) { engine_set_variable(r.handle(), 1, "v", 2); }},
    {"ScriptEngine.call", "script_call", [](Rig &r) { engine_script_call(r.handle(), 1, 2, 3, 4); }},
    {"ScriptEngine.call_int", "script_call_int", [](Rig &r) { engine_script_call_int(r.handle(), 1, 2, 3, 4); }},
    {"ScriptEngine.run_handler", "script_run", [](Rig &r) { engine_script_run(r.handle(), 1, 2, 3, 4, 5); }},
    {"ScriptEngine.load_handler", "run_key_handler", [](Rig &r) { engine_run_key_handler(r.handle(), kHandlerKey); }},
    {"ScriptEngine.close", "unload", &unload},
    {"ScriptEngine.close", "destroy", &destroy},
    {"KindHandler.init", "apply", &apply, nullptr, Rig::Kinds::lifecycle},
    {"KindHandler.close", "destroy", &destroy, nullptr, Rig::Kinds::lifecycle},
    {"KindHandler.release", "add_item over decoded data",
     [](Rig &r) {
         const uint8_t bytes[] = {4, 3, 2, 1};
         EXPECT_STATUS(engine_add_item_copy(r.handle(), -1, ELEM_KIND_C0, kKindC0Id, 0xC001, 4, bytes), STATUS_OK);
     },
     &idle},
    {"KindHandler.decode", "idle", &idle},
    {"KindHandler.load", "idle", &idle},
    {"KindHandler.draw", "idle", &idle},
    {"Kind08Handler.node_notice", "idle", &idle},
    {"ImageDecoder.init", "apply", &apply},
    {"ImageDecoder.decode_png", "idle", &idle},
    {"ImageDecoder.decode_jpeg", "idle", &idle},
    {"ImageDecoder.decode_png_alpha", "idle", &idle},
    {"ImageDecoder.close", "destroy", &destroy},
    {"RenderHook.page_changed", "set_page", [](Rig &r) { EXPECT_STATUS(engine_set_page(r.handle(), 1), STATUS_OK); }},
    {"RenderHook.page_changed", "unload", &unload},
    {"RenderHook.page_changed", "a step's page switch",
     [](Rig &r) {
         engine_request_page(r.handle(), 1);
         EXPECT_STATUS(engine_advance(r.handle(), 1), STATUS_OK);
     }},
    {"RenderHook.node_begin", "idle", &idle},
    {"RenderHook.fill_rect", "idle", &idle},
    {"RenderHook.draw_image", "idle", &idle},
    {"RenderHook.draw_transformed", "idle", &idle},
    {"RenderHook.create_image", "idle", &idle},
    {"ResourceRegistry.register", "idle", &idle},
    {"ResourceRegistry.release", "the 21st idle", &idle,
     [](Rig &r) {
         for (int i = 0; i < 20; ++i) {
             EXPECT_STATUS(engine_idle(r.handle()), STATUS_OK);
         }
     }},
    {"ResourceRegistry.reset", "reset_resources", [](Rig &r) { engine_reset_resources(r.handle()); }},
    {"ResourceRegistry.close", "destroy", &destroy},
    {"EventSink.key_press", "key_click", [](Rig &r) { engine_key_click(r.handle(), 0, 5); }, nullptr,
     Rig::Kinds::drawing, true},
    {"EventSink.key_release", "key_click", [](Rig &r) { engine_key_click(r.handle(), 0, 5); }, nullptr,
     Rig::Kinds::drawing, true},
    {"EventSink.on_event", "post_event", [](Rig &r) { post(r, 0x00010001u); }, nullptr, Rig::Kinds::drawing, true},
    {"EventSink.on_content_event", "post_event", [](Rig &r) { post(r, 0x00010001u); }, nullptr, Rig::Kinds::drawing,
     true},
    {"EventSink.on_key_event", "post_event", [](Rig &r) { post(r, 0x40010001u); }, nullptr, Rig::Kinds::drawing, true},
    {"EventSink.on_navigation_event", "post_event", [](Rig &r) { post(r, 0x80010001u); }, nullptr, Rig::Kinds::drawing,
     true},
    {"EventSink.on_control_event", "post_event", [](Rig &r) { post(r, 0xC0010001u); }, nullptr, Rig::Kinds::drawing,
     true},
    {"EventSink.on_event", "a seek through the player",
     [](Rig &r) { EXPECT_STATUS(player_seek(r.player(), 0, 0), STATUS_OK); }, nullptr, Rig::Kinds::drawing, true},
    {"EventSink.on_event", "processing through the player",
     [](Rig &r) {
         post(r, 0x00010001u);
         EXPECT_STATUS(event_process_queue(r.player(), EVENT_QUEUE_CONTENT), STATUS_OK);
     },
     nullptr, Rig::Kinds::drawing, true},
    {"KeySource.translate_key", "key_click", [](Rig &r) { engine_key_click(r.handle(), 0, 5); }},
    {"CommandSink.device_command", "device_command", [](Rig &r) { engine_device_command(r.handle(), 3); }},
    {"FontEngine.select_font", "idle", &idle},
    {"FontEngine.measure_line", "idle", &idle},
    {"FontEngine.measure_box", "idle", &idle},
    {"FontEngine.draw_line", "idle", &idle},
    {"FontEngine.draw_box", "idle", &idle},
    {"ResourceReader.open", "load_file", &load_file},
    {"ResourceReader.size", "load_file", &load_file},
    {"ResourceReader.read", "load_file", &load_file},
    {"ResourceReader.close", "load_file", &load_file},
    {"Stream.call", "load_stream", &load_stream},
    {"FrameHook.enter_root", "idle", &idle},
    {"FrameHook.enter_page", "idle", &idle},
    {"FrameHook.enter_item", "idle", &idle},
    {"FrameHook.enter_part", "idle", &idle},
    {"FrameHook.draw_node", "idle", &idle},
    {"FrameHook.prepare_resource", "image_surface",
     [](Rig &r) { EXPECT_NE(engine_image_surface(r.handle(), 0, kImageId, 0, nullptr), nullptr); }},
    {"FrameHook.end_frame", "idle", &idle},
    {"Extra.poll", "extra_poll", [](Rig &r) { engine_extra_poll(r.handle()); }},
    {"Extra.1", "extra_call1", [](Rig &r) { engine_extra_call1(r.handle(), 1); }},
    {"Extra.2", "extra_call3", [](Rig &r) { engine_extra_call3(r.handle(), 1, 2, 3); }},
    {"Extra.3", "extra_call2", [](Rig &r) { engine_extra_call2(r.handle(), 1, 2); }},
    {"Extra.4", "extra_page_call", [](Rig &r) { engine_extra_page_call(r.handle(), 1, 2); }},
    {"Resolver", "idle", &idle},
    {"UserCallback", "call_user_callback", [](Rig &r) { engine_call_user_callback(r.handle(), 0); }},
    {"UserCallback", "a control event in a step",
     [](Rig &r) {
         post(r, EVENT_USER_CALLBACK_0);
         EXPECT_STATUS(engine_advance(r.handle(), 0), STATUS_OK);
     }},
    {"EventHook", "post_event", [](Rig &r) { post(r, EVENT_NAV_BACK); }},
    {"AbortPoll", "idle", &idle},
    {"DirtyHook", "render_frame", [](Rig &r) { engine_render_frame(r.handle(), nullptr); }},
    {"DrawCallback", "a frame through the player",
     [](Rig &r) {
         player_set_draw_callback(r.player(), word(&r.journal), &draw_callback);
         player_step_mode(r.player(), FRAME_SKIP_DRAW);
     }},
};

// A font engine's draw is given a copy of the display's description: one
// that replaces the display itself and then draws into the copy draws into
// the buffer it let go, its own fault.
bool given_the_display(const CallOut &call) {
    return std::string(call.what) == "FontEngine.draw_line" || std::string(call.what) == "FontEngine.draw_box";
}

TEST(EngineGuard, FromEveryCallOutDestroyUnloadApplyAndFramesAreRefused) {
    for (const CallOut &call : kCallOuts) {
        for (Action action :
             {Action::destroy, Action::unload, Action::apply, Action::idle, Action::render, Action::display}) {
            if (action == Action::display && given_the_display(call)) {
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << call.what << " in " << call.how << ", calling " << kActionNames[static_cast<int>(action)]);
            TrackingAllocator allocator;
            {
                Rig rig(allocator, call.kinds, call.recording_sink);
                if (call.prime != nullptr) {
                    call.prime(rig);
                }
                uint32_t reached = 0;
                rig.journal.on_add(call.what, [&] {
                    ++reached;
                    EXPECT_NE(rig.slot->busy_depth, 0u);
                    act_inside(rig, action);
                });
                call.trigger(rig);
                rig.journal.on_add(call.what, nullptr);
                EXPECT_NE(reached, 0u) << "the call-out was made";
                if (rig.slot != nullptr) {
                    EXPECT_EQ(rig.slot->busy_depth, 0u);
                    EXPECT_EQ(rig.slot->frame_depth, 0u);
                    EXPECT_STATUS(engine_unload(rig.handle()), STATUS_OK) << "the instance is whole";
                }
            }
            EXPECT_EQ(allocator.live_blocks(), 0u);
        }
    }
}

// ---- The other operations that must not run nested. --------------------

// Inside a call-out that is no frame (the device's tick) and inside one
// that is (a frame hook): frames and steps are refused, and a standalone
// page is neither rendered nor torn down.
TEST(EngineGuard, NestedDrawingStepsAndStandaloneTeardownsAnswerAsWritten) {
    for (const char *what : {"OutputDevice.tick", "FrameHook.draw_node"}) {
        SCOPED_TRACE(what);
        TrackingAllocator allocator;
        {
            Rig rig(allocator);
            EngineHandle h = rig.handle();
            StandalonePageSlot page = standalone_page_create(h, nullptr, nullptr, rig.part);
            ASSERT_NE(page, nullptr);
            const uint32_t time = state_node_cell_time(rig.part, 0, 0);
            bool ran = false;
            rig.journal.on_add(what, [&] {
                ran = true;
                ImageRec rect;
                image_clear(&rect);
                image_set_clip(&rect, 0, 0, 8, 8);
                EXPECT_STATUS(engine_draw_clipped(h, &rect), STATUS_BAD_ARGUMENT);
                EXPECT_STATUS(engine_draw_clipped(h, nullptr), STATUS_BAD_ARGUMENT);
                EXPECT_STATUS(engine_flush_draw(h), STATUS_BAD_ARGUMENT);
                EXPECT_STATUS(engine_render_standalone_page(h, page, 0), STATUS_BAD_ARGUMENT);
                EXPECT_STATUS(engine_start(h), STATUS_OK);
                EXPECT_STATUS(engine_seek(h, 500), STATUS_OK);
                EXPECT_STATUS(engine_advance(h, 500), STATUS_OK);
                standalone_page_destroy(h, page);
                EXPECT_NE(*page, nullptr) << "the standalone page stays";
            });
            EXPECT_STATUS(engine_idle(h), STATUS_OK);
            rig.journal.on_add(what, nullptr);
            EXPECT_TRUE(ran);
            EXPECT_EQ(state_node_cell_time(rig.part, 0, 0), time) << "no step moved the cells";
            standalone_page_destroy(h, page);
        }
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// An image asked for by id is prepared through the decoder, which may
// prune the image table meanwhile: what the table no longer holds is not
// handed out.
TEST(EngineGuard, AnImagePrunedWhileItIsPreparedIsNotHandedOut) {
    TrackingAllocator allocator;
    {
        Rig rig(allocator);
        // Id 0, which pruning drops, held by its group alone.
        ResourceNode *unnamed = rig.content.png(2, 2, {1, 2, 3, 4});
        GroupNode *group = rig.images.add_group(2);
        ASSERT_STATUS(group_node_set_child_count(group, 1), STATUS_OK);
        ASSERT_STATUS(group_node_set_resource(group, 0, &unnamed->header), STATUS_OK);
        rig.content.let_go(&unnamed->header);
        rig.journal.on_add("ImageDecoder.decode_png",
                           [&] { EXPECT_EQ(engine_prune_image_table(rig.handle()), rig.slot->table_2); });
        rt_status status = STATUS_OK;
        EXPECT_EQ(engine_image_surface(rig.handle(), 2, 0, 0, &status), nullptr);
        EXPECT_STATUS(status, STATUS_NOT_FOUND);
        rig.journal.on_add("ImageDecoder.decode_png", nullptr);
        EXPECT_NE(engine_image_surface(rig.handle(), 1, kImageId, 0, nullptr), nullptr) << "a named image stays";
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

// ---- Content changes and preparations: refused inside a frame. ---------
//
// They act elsewhere. A preparation inside a frame may be of the resource
// being prepared, whose bytes it would replace under the plug-in reading
// them.

// What a frame has listed that a change could release, read before and
// after a refused change.
struct Shown {
    int32_t page;
    NodeHeader *image_child;
    const uint8_t *text_bytes;
    bool operator==(const Shown &o) const {
        return page == o.page && image_child == o.image_child && text_bytes == o.text_bytes;
    }
};

Shown shown(Rig &rig) {
    return {engine_current_page(rig.handle()), element_node_child(rig.image, 0), resource_node_raw_data(rig.text)};
}

struct Change {
    const char *name;
    rt_status (*call)(Rig &);
    rt_status outside;  // what it answers inside a step
    bool releases;      // whether it releases something of this content there
};

ResourceNode *fresh_image(Rig &rig) {
    return rig.content.raw_image(2, 2, {1, 2, 3, 4});
}

const Change kChanges[] = {
    {"set_page", [](Rig &r) { return engine_set_page(r.handle(), 1); }, STATUS_OK, false},
    {"release_page_images", [](Rig &r) { return engine_release_page_images(r.handle(), 0); }, STATUS_UNSUPPORTED,
     false},
    {"add_item with a block handed over",
     [](Rig &r) {
         const Bytes raw = raw_bytes(2, 0xFFFF);
         auto *block =
             static_cast<uint8_t *>(engine_allocator(r.handle())->ops->alloc(engine_allocator(r.handle()), raw.size()));
         std::copy(raw.begin(), raw.end(), block);
         return engine_add_item(r.handle(), -1, ELEM_KIND_IMAGE, kImageId, RES_KIND_RGB565, 0,
                                static_cast<uint32_t>(raw.size()), block, nullptr);
     },
     STATUS_OK, true},
    {"add_item_copy",
     [](Rig &r) {
         const Bytes raw = raw_bytes(2, 0xFFFF);
         return engine_add_item_copy(r.handle(), -1, ELEM_KIND_IMAGE, kImageId, RES_KIND_RGB565,
                                     static_cast<uint32_t>(raw.size()), raw.data());
     },
     STATUS_OK, true},
    {"attach_item",
     [](Rig &r) { return engine_attach_item(r.handle(), -1, ELEM_KIND_IMAGE, kImageId, fresh_image(r)); }, STATUS_OK,
     true},
    {"element_attach", [](Rig &r) { return engine_element_attach(r.handle(), r.image, fresh_image(r)); }, STATUS_OK,
     true},
    {"attach_to_elements",
     [](Rig &r) {
         return engine_attach_to_elements(r.handle(), r.slot->table_6, -1, ELEM_KIND_IMAGE, kImageId, fresh_image(r));
     },
     STATUS_OK, true},
    {"set_image_file",
     [](Rig &r) {
         return engine_set_image_file(r.handle(), -1, ELEM_KIND_IMAGE, kImageId, RES_KIND_RGB565, IMAGE_FILE_READER, 7,
                                      "img.raw");
     },
     STATUS_OK, true},
    {"set_data",
     [](Rig &r) {
         const uint8_t text[] = {'n', 'e', 'w'};
         return engine_set_data(r.handle(), -1, kTextId, 3, text);
     },
     STATUS_OK, true},
    {"merge_part_rows", [](Rig &r) { return engine_merge_part_rows(r.handle(), -1, 1, 0); }, STATUS_NOT_FOUND, false},
    {"image_surface",
     [](Rig &r) {
         rt_status status = STATUS_OK;
         engine_image_surface(r.handle(), 0, kImageId, 0, &status);
         return status;
     },
     STATUS_OK, false},
    {"image_surface_pair",
     [](Rig &r) {
         ImageRec *image = nullptr;
         ImageRec *alpha = nullptr;
         return engine_image_surface_pair(r.handle(), 0, kImageId, &image, &alpha);
     },
     STATUS_OK, false},
    {"play_items", [](Rig &r) { return engine_play_items(r.handle(), -1, ELEM_KIND_C0, kKindC0Id, 1, 2, 3, 4, 5, 0); },
     STATUS_OK, false},
};

// A frame, and the work outside frames that prepares resources as a frame
// does and hands their bytes and decoded data to plug-ins: a change there
// could release what the plug-in is reading.
const CallOut kFrames[] = {
    {"FrameHook.draw_node", "idle", &idle},
    {"ImageDecoder.decode_png", "image_surface",
     [](Rig &r) { EXPECT_NE(engine_image_surface(r.handle(), 0, kImageId, 0, nullptr), nullptr); }},
    {"ImageDecoder.decode_png", "image_surface_pair",
     [](Rig &r) {
         ImageRec *image = nullptr;
         ImageRec *alpha = nullptr;
         engine_image_surface_pair(r.handle(), 0, kImageId, &image, &alpha);
         EXPECT_NE(image, nullptr);
     }},
    {"KindHandler.load", "play_items",
     [](Rig &r) { engine_play_items(r.handle(), -1, ELEM_KIND_C0, kKindC0Id, 1, 2, 3, 4, 5, 0); },
     // A frame first: the frame handler takes the kind handlers when a
     // page begins.
     [](Rig &r) {
         idle(r);
         const uint8_t bytes[] = {1, 2, 3, 4};
         EXPECT_STATUS(engine_add_item_copy(r.handle(), -1, ELEM_KIND_C0, kKindC0Id, 0xC101, 4, bytes), STATUS_OK);
     }},
};

TEST(EngineGuard, ContentChangesAreRefusedInsideAFrame) {
    for (const CallOut &frame : kFrames) {
        for (const Change &change : kChanges) {
            SCOPED_TRACE(testing::Message() << change.name << " from " << frame.what << " in " << frame.how);
            TrackingAllocator allocator;
            {
                Rig rig(allocator);
                if (frame.prime != nullptr) {
                    frame.prime(rig);
                }
                const Shown before = shown(rig);
                bool ran = false;
                rig.journal.on_add(frame.what, [&] {
                    ran = true;
                    EXPECT_STATUS(change.call(rig), STATUS_BAD_ARGUMENT);
                    EXPECT_TRUE(shown(rig) == before) << "nothing changed";
                });
                frame.trigger(rig);
                rig.journal.on_add(frame.what, nullptr);
                EXPECT_TRUE(ran);
            }
            EXPECT_EQ(allocator.live_blocks(), 0u) << "a handed-over block goes with the refusal";
        }
    }
}

// Inside a step (a user callback of a control event) the changes act, and
// one that releases first drops the display list kept for a later flush.
TEST(EngineGuard, ContentChangesInsideAStepActAndDropTheKeptList) {
    for (const Change &change : kChanges) {
        SCOPED_TRACE(change.name);
        TrackingAllocator allocator;
        {
            Rig rig(allocator);
            rig.player()->flags |= PLAYER_DEFER_DRAW;
            ASSERT_STATUS(engine_idle(rig.handle()), STATUS_OK);
            const uint32_t listed = rig.player()->node_count;
            ASSERT_NE(listed, 0u);
            bool ran = false;
            rig.journal.on_add("UserCallback", [&] {
                ran = true;
                EXPECT_STATUS(change.call(rig), change.outside);
                EXPECT_EQ(rig.player()->node_count, change.releases ? 0u : listed);
            });
            post(rig, EVENT_USER_CALLBACK_0);
            EXPECT_STATUS(engine_advance(rig.handle(), 0), STATUS_OK);
            rig.journal.on_add("UserCallback", nullptr);
            EXPECT_TRUE(ran);
            EXPECT_STATUS(engine_flush_draw(rig.handle()), STATUS_OK);
        }
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// ---- The walk holds what callbacks empty. --------------------------------

// The part and its timelines live only in their slots, as loaded content
// does; a callback empties the slots in the middle of the frame.
struct Emptying {
    const char *what;
    bool part_slot;       // the item's slot of the part
    bool timeline_slots;  // the part's slots of its timelines
    Trigger trigger;
    // The elements live only in their timelines too: the part the walk is
    // in takes what the frame listed from it along when the walk lets go.
    bool sole = false;
};

const Emptying kEmptyings[] = {
    {"FrameHook.enter_part", true, false, &idle},
    {"FrameHook.enter_part", true, false, &idle, true},
    {"FrameHook.enter_part", false, true, &idle},
    {"FrameHook.draw_node", true, false, &idle},
    {"FrameHook.draw_node", false, true, &idle},
    {"FrameHook.draw_node", true, true, &idle},
    {"DrawCallback", true, true,
     [](Rig &r) {
         player_set_draw_callback(r.player(), word(&r.journal), &draw_callback);
         EXPECT_STATUS(player_step_mode(r.player(), FRAME_SKIP_DRAW), STATUS_OK);
     }},
};

TEST(EngineGuard, TheWalkHoldsThePartAndTimelinesACallbackEmpties) {
    for (const Emptying &e : kEmptyings) {
        SCOPED_TRACE(testing::Message() << e.what << (e.part_slot ? ", part slot" : "")
                                        << (e.timeline_slots ? ", timeline slots" : "")
                                        << (e.sole ? ", elements only there" : ""));
        TrackingAllocator allocator;
        {
            Rig rig(allocator);
            StateNode *part = rig.part;
            for (uint32_t i = 0; i < state_node_child_count(part); ++i) {
                rig.content.let_go(state_node_child(part, i));
            }
            rig.content.let_go(&part->header);
            if (e.sole) {
                node_release(&rig.slot->table_6->header);
                rig.slot->table_6 = nullptr;
                for (ElementNode *element : rig.elements) {
                    rig.content.let_go(&element->header);
                }
            }
            rig.journal.on_add(e.what, [&] {
                if (e.timeline_slots) {
                    for (uint32_t i = 0; i < state_node_child_count(part); ++i) {
                        EXPECT_STATUS(state_node_set_child(part, i, nullptr), STATUS_OK);
                    }
                }
                if (e.part_slot) {
                    EXPECT_STATUS(item_node_set_part(rig.item, 0, nullptr), STATUS_OK);
                }
            });
            if (e.trigger == &idle) {
                EXPECT_STATUS(engine_idle(rig.handle()), STATUS_OK);
            } else {
                e.trigger(rig);
            }
            rig.journal.on_add(e.what, nullptr);
            rig.journal.clear();
            EXPECT_STATUS(engine_idle(rig.handle()), STATUS_OK);
            for (const testkit::Entry &entry : rig.journal.entries()) {
                EXPECT_NE(entry.what, "FrameHook.draw_node") << "nothing of the part is drawn any more";
            }
        }
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// ---- A frame through the player from inside a draw. --------------------

// The nested frame empties the display list the outer draw walks, draws it
// and leaves it empty; the outer draw ends there.
TEST(EngineGuard, AFrameRunThroughThePlayerFromADrawEmptiesTheListSafely) {
    for (const char *what : {"KindHandler.draw", "FontEngine.draw_line", "RenderHook.draw_image"}) {
        SCOPED_TRACE(what);
        TrackingAllocator allocator;
        {
            Rig rig(allocator);
            uint32_t nested = 0;
            rig.journal.on_add(what, [&] {
                ++nested;
                EXPECT_STATUS(engine_idle(rig.handle()), STATUS_BAD_ARGUMENT) << "the engine's frame is refused";
                EXPECT_STATUS(player_step(rig.player()), STATUS_OK);
                EXPECT_EQ(rig.player()->list_head, nullptr);
            });
            EXPECT_STATUS(engine_idle(rig.handle()), STATUS_OK);
            rig.journal.on_add(what, nullptr);
            EXPECT_EQ(nested, 1u) << "the outer draw ended with the list";
            EXPECT_EQ(rig.player()->node_count, 0u);
            EXPECT_STATUS(engine_idle(rig.handle()), STATUS_OK);
        }
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// ---- A display list kept for a later flush, then a release. -------------

// A lazily loaded package whose page images go at a page switch; a
// standalone page rendered on the stopped engine keeps every later frame's
// list for the flush.
class KeptList : public testing::Test {
public:
    void SetUp() override {
        ASSERT_STATUS(engine_create(handle(), allocator), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, decoder.record()), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, reader.record()), STATUS_OK);
        ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        engine_set_render_target(handle(), PF_RGB565, display.width, display.height,
                                 static_cast<int32_t>(display.width), display.pixels.data());
        engine_set_clip(handle(), 0, 0, static_cast<int32_t>(display.width), static_cast<int32_t>(display.height));
        ASSERT_STATUS(engine_load_stream_flags(handle(), stream, LOAD_LAZY_RELEASE), STATUS_OK);
        reader.files["img.raw"] = raw_bytes(2, 0x07E0);
    }
    void TearDown() override {
        standalone_page_destroy(handle(), page);
        engine_destroy(handle());
    }

    EngineHandle handle() { return &slot; }

    // The reproducer's first steps: the standalone page rendered while
    // stopped, then a start and two frames, whose nodes are kept.
    void keep_two_frames() {
        PlayerRec *player = engine_player(handle());
        LayerNode *layer = rt::page_layer(player_current_page(player), 0);
        StateNode *part = rt::item_part(rt::layer_item(layer, 0), 0);
        page = standalone_page_create(handle(), nullptr, nullptr, part);
        ASSERT_NE(page, nullptr);
        ASSERT_STATUS(engine_render_standalone_page(handle(), page, 0), STATUS_OK);
        ASSERT_STATUS(engine_start(handle()), STATUS_OK);
        ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
        ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
        ASSERT_NE(player->node_count, 0u) << "the frames' nodes are kept";
    }

    TrackingAllocator allocator;
    Journal journal;
    testkit::RecordingDecoder decoder{journal};
    testkit::MemoryReader reader{journal};
    testkit::Scene scene = testkit::two_page_scene();
    testkit::TestStream stream{scene.zip()};
    testkit::TestStream second{scene.zip()};
    testkit::Display display{kW, kH, 0x1234};
    EngineInstance *slot = nullptr;
    StandalonePageSlot page = nullptr;
};

TEST_F(KeptList, EveryReleaseDropsTheKeptListAndTheFlushDrawsNothing) {
    using Test = KeptList;
    static const struct {
        const char *name;
        std::function<rt_status(Test &)> release;
    } releases[] = {
        {"page images", [](Test &t) { return engine_release_page_images(t.handle(), 0); }},
        {"a lazy page switch", [](Test &t) { return engine_set_page(t.handle(), 1); }},
        {"unload", [](Test &t) { return engine_unload(t.handle()); }},
        {"a new load", [](Test &t) { return engine_load_stream_flags(t.handle(), t.second, LOAD_LAZY_RELEASE); }},
        {"an element update",
         [](Test &t) {
             const Bytes raw = raw_bytes(2, 0xFFFF);
             return engine_add_item_copy(t.handle(), 1, ELEM_KIND_IMAGE, 0, RES_KIND_RGB565,
                                         static_cast<uint32_t>(raw.size()), raw.data());
         }},
        {"an image by name",
         [](Test &t) {
             return engine_set_image_file(t.handle(), 1, ELEM_KIND_IMAGE, 0, RES_KIND_RGB565, IMAGE_FILE_READER, 7,
                                          "img.raw");
         }},
        {"data",
         [](Test &t) {
             const uint8_t text[] = {'n', 'e', 'w'};
             return engine_set_data(t.handle(), 1, 101, 3, text);
         }},
        {"the standalone page",
         [](Test &t) {
             standalone_page_destroy(t.handle(), t.page);
             t.page = nullptr;  // create made the slot, and destroy freed it
             return rt_status{STATUS_OK};
         }},
    };
    const std::vector<uint16_t> untouched = display.pixels;
    for (const auto &r : releases) {
        SCOPED_TRACE(r.name);
        keep_two_frames();
        EXPECT_STATUS(r.release(*this), STATUS_OK);
        EXPECT_EQ(engine_player(handle())->node_count, 0u) << "the kept list is dropped";
        EXPECT_STATUS(engine_flush_draw(handle()), STATUS_OK);
        EXPECT_TRUE(display.pixels == untouched) << "the flush drew nothing";
        standalone_page_destroy(handle(), page);
        page = nullptr;
        ASSERT_STATUS(engine_stop(handle()), STATUS_OK);
        ASSERT_STATUS(engine_load_stream_flags(handle(), stream, LOAD_LAZY_RELEASE), STATUS_OK);
    }
}

}  // namespace
