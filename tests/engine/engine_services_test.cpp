/*
 * Checks the small services the engine offers its host: posting keys, user callbacks, a user
 * value, device commands, resource resets, output calls, freeing memory and navigation requests.
 * Calls that go out to a plugin are compared with the journal its double writes, and the others
 * with the fields they set in the instance. The tests also remove the plugin or one of its
 * operations, and pass a null handle or a handle to a null instance, to pin down what each service
 * does when it has nothing to work with.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime.h"
#include "support/engine_fixture.h"
#include "support/engine_plugins.h"
#include "support/status_names.h"

using testkit::Entry;
using testkit::word;

namespace {

// The doubles exist from the start but are not plugged in, so a test can check a service without
// its plugin before installing it with plugins.set.
class EngineServices : public testkit::EngineFixture {
protected:
    // The sink and source the keys go to; the sink is a recording one, so
    // that what reaches it is seen as it arrives.
    void use_key_plugins() {
        ASSERT_STATUS(plugins.set(handle(), PLUGIN_EVENT_SINK), STATUS_OK);
        ASSERT_STATUS(plugins.set(handle(), PLUGIN_KEY_SOURCE), STATUS_OK);
    }
    // The journal entry expected for a key that reaches the sink: a zero word, the key source's
    // record and the composed code.
    Entry key(const char *what, uint32_t code) { return {what, {0, word(plugins.key_source.record()), code}}; }

    testkit::EnginePlugins plugins{journal, allocator};
};

struct KeyPostCase {
    const char *name;
    std::function<void(EngineHandle)> post;
    std::vector<const char *> calls;  // in order, each with code
    uint32_t code;
};

}  // namespace

TEST_F(EngineServices, KeysArePostedInTheirModesWithTheComposedCode) {
    // The code is the first byte shifted up by eight with the second below it: 0x12 and 0x34 give
    // 0x1234. Each argument is cut to its low byte first, so 0x1FF and 0x2AB give 0xFFAB, and a
    // click by code 0x135 gives 0x0035.
    const KeyPostCase cases[] = {
        {"press", [](EngineHandle h) { engine_key_press(h, 0x12, 0x34); }, {"EventSink.key_press"}, 0x1234},
        {"release", [](EngineHandle h) { engine_key_release(h, 0x12, 0x34); }, {"EventSink.key_release"}, 0x1234},
        {"click",
         [](EngineHandle h) { engine_key_click(h, 0x12, 0x34); },
         {"EventSink.key_press", "EventSink.key_release"},
         0x1234},
        {"click by code",
         [](EngineHandle h) { engine_key_click_code(h, 0x35); },
         {"EventSink.key_press", "EventSink.key_release"},
         0x0035},
        {"bytes are masked",
         [](EngineHandle h) { engine_key_press(h, 0x1FF, 0x2AB); },
         {"EventSink.key_press"},
         0xFFAB},
        {"code bytes are masked",
         [](EngineHandle h) { engine_key_click_code(h, 0x135); },
         {"EventSink.key_press", "EventSink.key_release"},
         0x0035},
        {"other modes press", [](EngineHandle h) { engine_post_key(h, 0, 7, 3); }, {"EventSink.key_press"}, 7},
        {"negative modes press", [](EngineHandle h) { engine_post_key(h, 0, 7, -1); }, {"EventSink.key_press"}, 7},
    };
    use_key_plugins();
    for (const KeyPostCase &c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        c.post(handle());
        std::vector<Entry> expected;
        // A click expects a press and then a release with the same code; comparing whole vectors
        // checks the order and rules out extra calls.
        for (const char *what : c.calls) {
            expected.push_back(key(what, c.code));
        }
        EXPECT_EQ(journal.entries(), expected);
    }
}

// A key needs both plugins: the first click has a sink but no source, the second a source but no
// sink, and neither leaves a journal entry.
TEST_F(EngineServices, WithoutASourceOrASinkNoKeyIsPosted) {
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_EVENT_SINK), STATUS_OK);
    engine_key_click(handle(), 1, 2);
    EXPECT_EQ(engine_key_source(handle()), nullptr);
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_KEY_SOURCE), STATUS_OK);
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_EVENT_SINK, nullptr), STATUS_OK);
    engine_key_click(handle(), 1, 2);
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(engine_key_source(handle()), plugins.key_source.record());

    // A sink lacking an operation is skipped for that operation only.
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_EVENT_SINK), STATUS_OK);
    plugins.event_sink.withdraw(EVENT_SINK_KEY_PRESS);
    engine_key_click(handle(), 1, 2);
    // The click's press is dropped but its release still arrives, with 1 and 2 composed to 0x0102.
    EXPECT_EQ(journal.entries(), std::vector<Entry>{key("EventSink.key_release", 0x0102)});

    // A handle points to an instance pointer, so there are two empty forms to accept: a null
    // handle and a handle to a null instance.
    EngineInstance *empty = nullptr;
    engine_key_click(&empty, 1, 2);
    engine_key_press(nullptr, 1, 2);
    EXPECT_EQ(engine_key_source(nullptr), nullptr);
}

TEST_F(EngineServices, UserCallbacksRunOnlyForIndicesZeroToThree) {
    // Static because the callbacks are plain function pointers: their lambdas can't capture
    // locals. Statics outlive the test body, hence the clear before use.
    static std::vector<int> ran;
    static EngineHandle seen = nullptr;
    ran.clear();
    const EngineUserCallback callbacks[] = {
        [](EngineHandle h) {
            ran.push_back(0);
            seen = h;
        },
        [](EngineHandle) { ran.push_back(1); },
        [](EngineHandle) { ran.push_back(2); },
        [](EngineHandle) { ran.push_back(3); },
    };
    // Indices -1 and 4 are given callback 0. If one of them were clamped to a valid slot instead
    // of ignored, slot 3, for example, would record 0 in place of 3.
    for (int32_t i = -1; i <= 4; ++i) {
        engine_set_user_callback(handle(), i, i >= 0 && i < 4 ? callbacks[i] : callbacks[0]);
    }
    // The extreme values would expose a range check that overflows or looks at one end only.
    for (int32_t i : {-1, 0, 1, 2, 3, 4, INT32_MIN, INT32_MAX}) {
        engine_call_user_callback(handle(), i);
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(seen, handle());

    engine_set_user_callback(handle(), 2, nullptr);
    ran.clear();
    engine_call_user_callback(handle(), 2);
    EXPECT_TRUE(ran.empty()) << "an unset callback does nothing";
    EngineInstance *empty = nullptr;
    engine_call_user_callback(&empty, 0);
    engine_set_user_callback(nullptr, 0, callbacks[0]);
    EXPECT_TRUE(ran.empty());
}

TEST_F(EngineServices, TheUserValueIsAWholeWord) {
    // An address serves as the value, so a field narrower than a pointer would lose part of it.
    const rt_word value = word(this);
    engine_set_user_value(handle(), value);
    EXPECT_EQ(engine_user_value(handle()), value);
    EngineInstance *empty = nullptr;
    engine_set_user_value(&empty, 1);
    EXPECT_EQ(engine_user_value(&empty), 0u);
    EXPECT_EQ(engine_user_value(nullptr), 0u);
}

TEST_F(EngineServices, DeviceCommandsReachTheCommandSinkAsSixteenBits) {
    engine_device_command(handle(), 0x1234);  // no sink yet
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_COMMAND_SINK), STATUS_OK);
    // Only the low 16 bits go out: 0xABCD1234 arrives as 0x1234. This is the one command of the
    // three that leaves an entry, as the first has no sink and the last no operation.
    engine_device_command(handle(), 0xABCD1234u);
    plugins.command_sink.withdraw(COMMAND_SINK_DEVICE_COMMAND);
    engine_device_command(handle(), 0x55);
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{{"CommandSink.device_command", {word(plugins.command_sink.record()), 0x1234, 0}}}));
}

TEST_F(EngineServices, ResettingResourcesNeedsARegistry) {
    // A nonzero count, so that a restart can be told from no change.
    instance()->idle_ticks = 15;
    engine_reset_resources(handle());
    EXPECT_EQ(instance()->idle_ticks, 15) << "no registry: nothing changes";

    ASSERT_STATUS(plugins.set(handle(), PLUGIN_RESOURCE_REGISTRY), STATUS_OK);
    engine_reset_resources(handle());
    EXPECT_EQ(instance()->idle_ticks, 0) << "a registry without reset still restarts the count";

    // Adds the reset operation to the double. The lambda has no captures, so it gets back to the
    // journal through the registry pointer it is passed. Its failing answer shows that the idle
    // count restarts whatever the registry reports.
    plugins.registry.offer<rt::op::RegistryReset>([](PluginHead *registry, rt_word zero) -> rt_status {
        testkit::RecordingRegistry::self<testkit::RecordingRegistry>(registry).journal->add("ResourceRegistry.reset",
                                                                                            {word(registry), zero});
        return STATUS_BAD_DATA;
    });
    instance()->idle_ticks = 3;
    engine_reset_resources(handle());
    EXPECT_EQ(instance()->idle_ticks, 0);
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{{"ResourceRegistry.reset", {word(plugins.registry.record()), 0}}}));
}

TEST_F(EngineServices, OutputCallsAnswerByTheDevice) {
    EXPECT_STATUS(engine_output_call(handle(), 1, 2, 3), STATUS_OK) << "no device";
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_OUTPUT_DEVICE), STATUS_OK);
    plugins.output_device.call_answer = STATUS_NOT_FOUND;
    // Three different words show the argument order: the handle is placed between a and b in the
    // call to the device.
    const rt_word a = word(this), b = word(&journal), c = 0xC;
    EXPECT_STATUS(engine_output_call(handle(), a, b, c), STATUS_NOT_FOUND);
    EXPECT_EQ(
        journal.entries(),
        (std::vector<Entry>{{"OutputDevice.call", {word(plugins.output_device.record()), a, word(handle()), b, c}}}));
    // A device without the operation is a bad argument, whereas having no device at all counts as
    // success.
    plugins.output_device.withdraw(OUTPUT_DEVICE_CALL);
    EXPECT_STATUS(engine_output_call(handle(), a, b, c), STATUS_BAD_ARGUMENT);
    EngineInstance *empty = nullptr;
    EXPECT_STATUS(engine_output_call(&empty, a, b, c), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_output_call(nullptr, a, b, c), STATUS_BAD_ARGUMENT);
}

TEST_F(EngineServices, PlayerAllocatorAndFree) {
    EXPECT_EQ(engine_player(handle()), player());
    EXPECT_EQ(engine_allocator(handle()), allocator.get());
    // Taken straight from the allocator, so that the drop in live blocks below can only come from
    // engine_free.
    void *block = allocator.get()->ops->alloc(allocator, 16);
    const size_t live = allocator.live_blocks();
    engine_free(handle(), block);
    EXPECT_EQ(allocator.live_blocks(), live - 1);
    engine_free(handle(), nullptr);
    EXPECT_EQ(allocator.null_frees(), 0u) << "null blocks never reach the allocator";

    EngineInstance *empty = nullptr;
    EXPECT_EQ(engine_player(&empty), nullptr);
    EXPECT_EQ(engine_allocator(nullptr), nullptr);
    // The block was already freed above. Passing it again works only because an empty handle leads
    // to no allocator, so the pointer is never used.
    engine_free(&empty, block);  // nothing to free it with: ignored
}

// ---- Navigation requests. -----------------------------------------------------

TEST_F(EngineServices, RequestsAreStoredForTheNextStep) {
    EngineInstance *e = instance();
    engine_request_page(handle(), 4);
    // Requests are stored as page + 1, which keeps 0 free to mean that no request is waiting: page
    // 4 is stored as 5 and page 0 as 1.
    EXPECT_EQ(e->page_request, 5);
    engine_request_page(handle(), 0);
    EXPECT_EQ(e->page_request, 1);
    engine_request_back(handle());
    // A history move is a direction, -1 for back and 1 for forward, and the later request replaces
    // the earlier one.
    EXPECT_EQ(e->history_move, -1);
    engine_request_forward(handle());
    EXPECT_EQ(e->history_move, 1);
    engine_set_transition(handle(), 5);
    // The value is reduced to a flag: 5 is stored as 1.
    EXPECT_EQ(e->transition, 1u);
    engine_set_transition(handle(), 0);
    EXPECT_EQ(e->transition, 0u);
    engine_request_quit(handle(), 2);
    engine_request_quit(handle(), 1);
    EXPECT_EQ(e->quit_request, 3u) << "quit bits gather";
    engine_request_focus(handle(), 17);
    EXPECT_EQ(e->pending_focus, 17);
    // The mark is also stored as page + 1, so page 6 gives 7.
    e->player.page = 6;
    engine_mark_page(handle());
    EXPECT_EQ(e->marked_page, 7);

    // Each request must ignore an empty handle; reaching the end without a crash is the main check
    // here.
    EngineInstance *empty = nullptr;
    engine_request_page(&empty, 1);
    engine_request_back(nullptr);
    engine_request_forward(&empty);
    engine_mark_page(&empty);
    engine_set_transition(nullptr, 1);
    engine_request_quit(&empty, 1);
    engine_request_focus(nullptr, 1);
    EXPECT_EQ(empty, nullptr);
}
