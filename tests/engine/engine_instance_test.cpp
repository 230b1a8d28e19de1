/*
 * Checks the life of an engine instance from creation through plug-in setup to destruction, using
 * doubles that write their calls into a journal. A handle is the address of a pointer to the
 * instance, so destruction can null that pointer and a test can still name the handle afterwards.
 * Storing a plug-in only fills a slot; engine_apply_plugins then initialises the plug-ins and
 * binds them to the player, and engine_destroy closes or detaches them. The tracking allocator
 * counts blocks and injects failures, which lets the tests check what an error path leaves behind.
 * Tests that compare the journal of a destruction clear it after the apply.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <vector>

#include "runtime.h"
#include "support/abort_counter.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/engine_plugins.h"
#include "support/frame_handler_double.h"
#include "support/journal.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

using testkit::AbortCounter;
using testkit::TrackingAllocator;
using testkit::word;

// The player is built inside a zeroed instance, without engine_create, so the moment its owner is
// stored is under the test's control. Polling before and after that moment shows that the abort
// callback is reached through the owner and not through the shared address.
TEST(EngineInstanceRecord, ThePlayerReachesTheAbortPollOnlyThroughItsOwner) {
    TrackingAllocator allocator;
    auto instance = std::make_unique<EngineInstance>();
    std::memset(instance.get(), 0, sizeof(EngineInstance));
    ASSERT_EQ(player_rec_create(&instance->player, allocator), &instance->player);
    // The player sits at offset zero, so both records have the same address. That alone must not
    // be taken as proof of an owner, which the first abort request below checks.
    EXPECT_EQ(static_cast<void *>(&instance->player), static_cast<void *>(instance.get()));

    AbortCounter counter;
    // The counter answers yes on its second poll. The request made before the owner is stored must
    // not use one up: the two requests after it then answer false and true, and polls ends at 2.
    counter.stop_at = 2;
    instance->abort_fn = &AbortCounter::poll;
    instance->abort_context = word(&counter);
    instance->abort_argument = 0x5A;
    EXPECT_FALSE(rt::engine_abort_requested(&instance->player)) << "a player whose owner was not stored";
    EXPECT_EQ(counter.polls, 0u);

    rt::player_set_owner(&instance->player, instance.get());
    EXPECT_EQ(rt::engine_instance_of(&instance->player), instance.get());
    EXPECT_FALSE(rt::engine_abort_requested(&instance->player));
    EXPECT_TRUE(rt::engine_abort_requested(&instance->player));
    EXPECT_EQ(counter.polls, 2u);
    EXPECT_EQ(counter.last_argument, 0x5Au);
    // With the owner still stored but no callback, the answer is false. A null player gets the
    // same answer, so callers need not test for either.
    instance->abort_fn = nullptr;
    EXPECT_FALSE(rt::engine_abort_requested(&instance->player));
    EXPECT_FALSE(rt::engine_abort_requested(nullptr));
    EXPECT_EQ(rt::engine_instance_of(nullptr), nullptr);

    // The player lives in storage it was given, and the unique_ptr still holds that storage, so
    // its owner can be read after the destroy. It must be null by then, or a later lookup would
    // reach the instance.
    player_rec_destroy(&instance->player);
    EXPECT_EQ(rt::player_owner(&instance->player), nullptr);
}

// ---- Creation. -------------------------------------------------------------

namespace {

using testkit::EngineFixture;
using testkit::EnginePlugins;
using testkit::Entry;
using testkit::Journal;

// A word a test can recognise in a journal.
const rt_word kArgument = static_cast<rt_word>(0x5EED0001u);

// Returns the handler the player owns, which is not always the one in its slot: an embedder's
// handler can take the slot while ownership stays as it was.
FrameHandler *own_handler(EngineInstance *instance) {
    return rt::player_own_frame_handler(&instance->player);
}

}  // namespace

TEST(EngineCreate, NullArgumentsAnswerBadArgumentAndLeaveTheHandle) {
    TrackingAllocator allocator;
    EXPECT_STATUS(engine_create(nullptr, allocator), STATUS_BAD_ARGUMENT);
    // A non-null marker that is compared but not dereferenced. Starting from null would hide a
    // call that clears the slot before it checks the allocator.
    auto *sentinel = reinterpret_cast<EngineInstance *>(static_cast<uintptr_t>(0x10));
    EngineInstance *slot = sentinel;
    EXPECT_STATUS(engine_create(&slot, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(slot, sentinel);
    // Both refusals come before any memory is requested, so there is nothing to give back on these
    // paths.
    EXPECT_EQ(allocator.allocations(), 0u);
}

class EngineCreated : public EngineFixture {};

// Describes an instance straight after creation, before any apply. The back pointers between
// instance, player and graphics context must already agree, because later calls start from any one
// of them.
TEST_F(EngineCreated, HoldsItsPlayerContextListenerAndHookTable) {
    EngineInstance *e = instance();
    EXPECT_EQ(static_cast<void *>(&e->player), static_cast<void *>(e));
    EXPECT_EQ(e->player_ref, &e->player);
    EXPECT_EQ(e->gfx_ref, &e->gfx);
    EXPECT_EQ(e->player.gfx, &e->gfx);
    EXPECT_EQ(rt::player_owner(&e->player), e);
    EXPECT_EQ(e->allocator, allocator.get());
    EXPECT_EQ(e->gfx.allocator, allocator.get());

    FrameHandler *handler = own_handler(e);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(e->default_frame_handler, handler);
    // The player's own handler runs on the instance's hook table. This ties the handler to the
    // instance's lifetime, so destruction has to undo it when another player still uses the
    // handler.
    EXPECT_EQ(handler->head.ops, e->frame_hook_ops);
    EXPECT_EQ(handler->engine_handle, handle());

    // The event sink is the one slot filled at creation, with the built-in listener. The types
    // listed by EnginePlugins leave it out, which is why the loop below can expect null for each
    // of them.
    EXPECT_EQ(engine_get_plugin(handle(), PLUGIN_EVENT_SINK), &e->listener.head);
    EXPECT_EQ(e->listener.head.ops, e->listener.ops);
    EXPECT_EQ(e->listener.handle, nullptr) << "written only by engine_apply_plugins";
    for (uint32_t type : EnginePlugins::types()) {
        EXPECT_EQ(engine_get_plugin(handle(), type), nullptr) << "type " << type;
    }

    EXPECT_EQ(e->play_state, static_cast<uint32_t>(PLAY_STOPPED));
    // The history starts with page value 1 in its first entry and zeros after it. The reset in
    // engine_apply_plugins must return to this same pattern, not to all zeros.
    EXPECT_EQ(e->history[0], 1);
    for (uint32_t i = 1; i < ENGINE_HISTORY_SIZE; ++i) {
        EXPECT_EQ(e->history[i], 0);
    }
    EXPECT_EQ(e->content.allocator, allocator.get());
    // The root count before a load is -1, which keeps that state distinct from a count of zero.
    EXPECT_EQ(e->content.root_count, -1);
    EXPECT_EQ(e->dirty_a.allocator, allocator.get());
    EXPECT_EQ(e->dirty_b.allocator, allocator.get());
    EXPECT_EQ(e->busy_depth, 0u);
}

// The sweep repeats the body with a failure injected at a different allocation, so each partial
// stage of creation has to unwind itself. A run without a failure must succeed, and the number of
// runs shows how many allocations were covered.
TEST(EngineCreate, EveryFailedAllocationLeavesTheHandleNullAndNothingLive) {
    const uint64_t runs = testkit::oom_sweep([](TrackingAllocator &allocator) {
        EngineInstance *slot = nullptr;
        rt_status status = engine_create(&slot, allocator);
        // The allocator tells whether this run was made to fail, so the expected status comes from
        // what was injected and not from the status under test.
        if (allocator.failures_injected() != 0) {
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
            EXPECT_EQ(slot, nullptr);
            EXPECT_EQ(allocator.live_blocks(), 0u);
            return;
        }
        ASSERT_STATUS(status, STATUS_OK);
        engine_destroy(&slot);
        EXPECT_EQ(slot, nullptr);
    });
    EXPECT_GE(runs, 3u) << "the record, the frame handler and its ids";
}

// Create, set the plug-ins, apply and destroy, with each allocation failing
// once; each configuration leaves nothing live and every plug-in without
// players.
TEST(EngineCreate, SweepWithAndWithoutEachPluginType) {
    // Starts with no plug-ins and with the whole set, then adds each type alone. A single type
    // shows an unwinding step that depends on another plug-in being present. The event sink is
    // appended separately because types() does not contain it.
    std::vector<std::vector<uint32_t>> configurations = {{}, EnginePlugins::types()};
    for (uint32_t type : EnginePlugins::types()) {
        configurations.push_back({type});
    }
    configurations.push_back({PLUGIN_EVENT_SINK});
    for (const std::vector<uint32_t> &types : configurations) {
        SCOPED_TRACE(::testing::Message() << types.size() << " types, first " << (types.empty() ? 0u : types.front()));
        testkit::oom_sweep([&](TrackingAllocator &allocator) {
            // The journal and the doubles are made anew in each run, so player lists from a failed
            // run cannot affect the next one.
            Journal journal;
            EnginePlugins plugins(journal, allocator);
            EngineInstance *slot = nullptr;
            rt_status status = engine_create(&slot, allocator);
            if (status != STATUS_OK) {
                EXPECT_STATUS(status, STATUS_NO_MEMORY);
                EXPECT_EQ(slot, nullptr);
                return;
            }
            for (uint32_t type : types) {
                // Storing a plug-in has to succeed even in runs with a failure, so the injected
                // failure can only show up in the creation or in the apply.
                EXPECT_STATUS(plugins.set(&slot, type), STATUS_OK);
            }
            status = engine_apply_plugins(&slot, kArgument);
            // Creation has succeeded by this point, so a failure injected so far struck during the
            // apply. The instance must remain fit for engine_destroy in that case too.
            EXPECT_STATUS(status, allocator.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
            engine_destroy(&slot);
            EXPECT_EQ(slot, nullptr);
            for (uint32_t type : EnginePlugins::types()) {
                // A count of zero and a null list are separate conditions: the player must be gone
                // from the plug-in, and the list that held it must be released.
                EXPECT_EQ(plugins.of(type)->count, 0u) << "type " << type;
                EXPECT_EQ(plugins.of(type)->players, nullptr) << "type " << type;
            }
        });
    }
}

// ---- Plug-in slots. ----------------------------------------------------------

struct SlotCase {
    // The number passed to the setter and getter. It is unsigned, so the largest value can be
    // tried as well.
    uint32_t type;
    // When false, the setter must answer STATUS_RANGE and the getter null.
    bool has_slot;
};

class EnginePluginSlots : public EngineFixture {
protected:
    // Outlives the instance, which reads the slots once more when it goes.
    testkit::PluginDouble<16> record{journal};
};

TEST_F(EnginePluginSlots, EveryTypeNumberWithASlotRoundTripsAndOthersAreRefused) {
    // Slots exist for 1 to 13 and for 30 and 31. The refused values 0, 14, 29 and 32 lie directly
    // beside those ranges, and 0xFFFFFFFF shows that a huge number is refused and not wrapped into
    // an index.
    const SlotCase cases[] = {
        {0, false},  {1, true},  {2, true},  {3, true},   {4, true},
        {5, true},   {6, true},  {7, true},  {8, true},   {9, true},
        {10, true},  {11, true}, {12, true}, {13, true},  {14, false},
        {29, false}, {30, true}, {31, true}, {32, false}, {0xFFFFFFFFu, false},
    };
    for (const SlotCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        // The same record goes into each slot, so reading it back does not yet prove the slots are
        // separate. Clearing type 12 and finding type 13 unchanged does that below.
        EXPECT_STATUS(engine_set_plugin(handle(), c.type, record.record()), c.has_slot ? STATUS_OK : STATUS_RANGE);
        EXPECT_EQ(engine_get_plugin(handle(), c.type), c.has_slot ? record.record() : nullptr);
    }
    // Each type has a slot of its own.
    EXPECT_STATUS(engine_set_plugin(handle(), 12, nullptr), STATUS_OK);
    EXPECT_EQ(engine_get_plugin(handle(), 12), nullptr);
    EXPECT_EQ(engine_get_plugin(handle(), 13), record.record());
    // Only type 12 was cleared, so the null here ties output_device to that number while the other
    // named members still hold the record.
    EXPECT_EQ(instance()->output_device, nullptr);
    EXPECT_EQ(instance()->script_engine, record.record());
    EXPECT_EQ(instance()->frame_hook_pre, record.record());
    // The plugins array is indexed by type minus one, since type 0 has no slot.
    EXPECT_EQ(instance()->plugins[PLUGIN_RESOURCE_READER - 1], record.record());
}

TEST_F(EnginePluginSlots, RecordsAreStoredUncheckedAndNullHandlesRefused) {
    testkit::PluginDouble<16> &tableless = record;
    // A record without an operation table is accepted when stored and refused when used. Code that
    // calls through a slot must therefore check the table itself and cannot rely on the setter.
    tableless.drop_table();
    EXPECT_STATUS(engine_set_plugin(handle(), PLUGIN_OUTPUT_DEVICE, tableless.record()), STATUS_OK);
    EXPECT_EQ(engine_get_plugin(handle(), PLUGIN_OUTPUT_DEVICE), tableless.record());
    // The engine's own use of the slot goes through the one lookup.
    EXPECT_STATUS(engine_output_call(handle(), 1, 2, 3), STATUS_BAD_ARGUMENT);

    // A handle can be empty in two ways: the handle is null, or it points to a null instance
    // pointer. Both need a check, because testing the first alone would still dereference a null
    // instance.
    EngineInstance *empty = nullptr;
    EXPECT_STATUS(engine_set_plugin(nullptr, 1, tableless.record()), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_set_plugin(&empty, 1, tableless.record()), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_get_plugin(nullptr, 5), nullptr);
    EXPECT_EQ(engine_get_plugin(&empty, 5), nullptr);
    EXPECT_STATUS(engine_apply_plugins(&empty, 0), STATUS_BAD_ARGUMENT);
}

// ---- Applying plug-ins. ------------------------------------------------------

class EngineApply : public EngineFixture {
protected:
    // Built from the base fixture's journal and allocator, which exist first because base members
    // are constructed before those of the derived class.
    EnginePlugins plugins{journal, allocator};
};

TEST_F(EngineApply, InitialisesInOrderAndBindsEverySlot) {
    // Leaves the event sink slot alone, so the built-in listener is the sink that gets bound.
    plugins.set_all(handle());
    ASSERT_STATUS(engine_apply_plugins(handle(), kArgument), STATUS_OK);
    const rt_word h = testkit::word(handle());
    // The arguments differ by plug-in: the decoder gets two trailing zeros, and the last two
    // entries also receive the engine handle. The script engine comes last, when the handlers
    // before it are initialised.
    const std::vector<Entry> expected = {
        {"ImageDecoder.init", {testkit::word(plugins.decoder.record()), kArgument, 0, 0}},
        {"KindHandler.init", {testkit::word(plugins.kind_c0.record()), kArgument}},
        {"KindHandler.init", {testkit::word(plugins.kind44.record()), kArgument}},
        {"KindHandler.init", {testkit::word(plugins.kind08.record()), kArgument, h}},
        {"ScriptEngine.init", {testkit::word(plugins.script_engine.record()), kArgument, h}},
    };
    // Comparing the whole journal fixes the order and also fails on an extra call, which searching
    // for single entries would miss.
    EXPECT_EQ(journal.entries(), expected);

    PlayerRec *p = player();
    EXPECT_EQ(p->event_sink, &instance()->listener.head);
    EXPECT_EQ(instance()->listener.handle, handle());
    EXPECT_EQ(p->command_sink, plugins.command_sink.record());
    EXPECT_EQ(p->key_source, plugins.key_source.record());
    EXPECT_EQ(p->resource_registry, plugins.registry.record());
    EXPECT_EQ(p->font_engine, plugins.font_engine.record());
    EXPECT_EQ(p->image_decoder, plugins.decoder.record());
    EXPECT_EQ(p->kind_c0_handler, plugins.kind_c0.record());
    EXPECT_EQ(p->kind44_handler, plugins.kind44.record());
    EXPECT_EQ(p->kind08_handler, plugins.kind08.record());
    EXPECT_EQ(instance()->gfx.render_hook, plugins.render_hook.record());
    for (uint32_t type : {PLUGIN_COMMAND_SINK, PLUGIN_KEY_SOURCE, PLUGIN_FONT_ENGINE, PLUGIN_RESOURCE_REGISTRY,
                          PLUGIN_IMAGE_DECODER, PLUGIN_KIND_C0, PLUGIN_KIND_44, PLUGIN_KIND_08}) {
        // Binding has two sides: the player points to the plug-in and the plug-in lists the
        // player. The count is asserted first because a list with no players has no first entry to
        // read.
        ASSERT_EQ(plugins.of(type)->count, 1u) << "type " << type;
        EXPECT_EQ(plugins.of(type)->players[0], p) << "type " << type;
    }
    for (uint32_t type : {PLUGIN_RENDER_HOOK, PLUGIN_RESOURCE_READER, PLUGIN_OUTPUT_DEVICE, PLUGIN_SCRIPT_ENGINE,
                          PLUGIN_FRAME_HOOK_PRE, PLUGIN_FRAME_HOOK_POST}) {
        EXPECT_EQ(plugins.of(type)->count, 0u) << "type " << type << " is the engine's alone";
    }

    // A second apply with fewer plug-ins unbinds the ones taken away.
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_FONT_ENGINE, nullptr), STATUS_OK);
    // Emptying the slots is followed by another apply, which has to carry null through to the
    // player and the graphics context. Without that, both would keep using a plug-in the embedder
    // has withdrawn.
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RENDER_HOOK, nullptr), STATUS_OK);
    ASSERT_STATUS(engine_apply_plugins(handle(), kArgument), STATUS_OK);
    EXPECT_EQ(p->font_engine, nullptr);
    EXPECT_EQ(plugins.font_engine.head.count, 0u);
    EXPECT_EQ(instance()->gfx.render_hook, nullptr);
}

TEST_F(EngineApply, StatusesAreOredAndLaterStepsStillRun) {
    plugins.set_all(handle());
    // Four separate steps are made to fail, each with a status of its own. The combined result
    // must contain them all, so neither the first nor the last failure may replace the others.
    plugins.decoder.init_answer = STATUS_BAD_DATA;
    plugins.kind44.init_answer = STATUS_RANGE;
    plugins.command_sink.drop_table();  // the player refuses a record without a table
    // The key source already serves ten other players.
    std::vector<PlayerRec *> others;
    // Fills the key source up to PLUGIN_PLAYER_MAX. The engine's player is then one too many, and
    // its binding answers STATUS_INDEX.
    for (int i = 0; i < PLUGIN_PLAYER_MAX; ++i) {
        others.push_back(player_rec_create(nullptr, allocator));
        ASSERT_STATUS(player_set_key_source(others.back(), plugins.key_source.record()), STATUS_OK);
    }
    EXPECT_STATUS(engine_apply_plugins(handle(), kArgument),
                  STATUS_BAD_DATA | STATUS_RANGE | STATUS_BAD_ARGUMENT | STATUS_INDEX);
    PlayerRec *p = player();
    // A refused binding leaves null in the player, not a pointer to a plug-in that does not list
    // it.
    EXPECT_EQ(p->command_sink, nullptr);
    EXPECT_EQ(p->key_source, nullptr);
    EXPECT_EQ(p->font_engine, plugins.font_engine.record());
    EXPECT_EQ(p->kind08_handler, plugins.kind08.record());
    // The script engine's init is the last step of the apply, so finding it shows that no earlier
    // failure ended the sequence. The search answers -1 when there is no such entry.
    EXPECT_NE(journal.find("ScriptEngine.init",
                           {testkit::word(plugins.script_engine.record()), kArgument, testkit::word(handle())}),
              -1);
    // These players came from the allocator and stand in the key source's list, so they are
    // destroyed while that plug-in is still alive.
    for (PlayerRec *other : others) {
        player_rec_destroy(other);
    }
}

TEST_F(EngineApply, ResetsThePlayStateAndReleasesTheTablesOfAnEarlierLoad) {
    EngineInstance *e = instance();
    testkit::ContentBuilder content(allocator);
    // Gives the player content before the reset, so the end of the test can show that the root
    // survives an apply.
    ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
    // Tables as a load leaves them: one reference each, held by the instance.
    TableNode *table = table_node_create(nullptr, allocator);
    // The instance's pointer counts as one reference. The apply has to drop it along with the
    // pointer, or the table would stay allocated.
    node_addref(RT_NODE(table));
    e->table_4 = table;
    // Taken from the engine's own allocator, because the apply gives the array back there. Its
    // size matches the four entries announced by collected_count.
    e->collected_nodes = static_cast<ElementNode **>(allocator.get()->ops->alloc(allocator, 4 * sizeof(void *)));
    e->collected_count = 4;

    AbortCounter counter;
    // From here on, fields get values that differ from their starting state, so a field the apply
    // forgets to reset fails its check below.
    engine_set_abort_callback(handle(), &AbortCounter::poll, testkit::word(&counter), 7);
    engine_set_event_hook(handle(), [](EngineHandle, EventId) { return 1; });
    e->user_callbacks[2] = [](EngineHandle) {};
    e->user_value = 99;
    e->play_state = PLAY_RUNNING;
    e->quit_request = 1;
    e->page_request = 3;
    e->history[1] = 4;
    e->history_pos = 1;
    e->marked_page = 2;
    e->pending_focus = 12;
    e->listener_status = STATUS_BAD_DATA;
    e->pending_status = STATUS_RANGE;
    e->last_page = 5;
    e->resolver_context = 1;

    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
    EXPECT_EQ(e->table_4, nullptr);
    EXPECT_EQ(e->collected_nodes, nullptr);
    EXPECT_EQ(e->collected_count, 0u);
    EXPECT_EQ(e->abort_fn, nullptr);
    EXPECT_EQ(e->abort_context, 0u);
    EXPECT_EQ(e->abort_argument, 0u);
    EXPECT_EQ(e->event_hook, nullptr);
    EXPECT_EQ(e->user_callbacks[2], nullptr);
    EXPECT_EQ(e->user_value, 0u);
    EXPECT_EQ(e->play_state, static_cast<uint32_t>(PLAY_STOPPED));
    EXPECT_EQ(e->quit_request, 0u);
    EXPECT_EQ(e->page_request, 0);
    // The first history entry returns to 1, as after creation, while the entry written above and
    // the position go back to zero.
    EXPECT_EQ(e->history[0], 1);
    EXPECT_EQ(e->history[1], 0);
    EXPECT_EQ(e->history_pos, 0);
    EXPECT_EQ(e->marked_page, 0);
    EXPECT_EQ(e->pending_focus, 0);
    EXPECT_STATUS(e->listener_status, STATUS_OK);
    EXPECT_STATUS(e->pending_status, STATUS_OK);
    EXPECT_EQ(e->last_page, 0);
    EXPECT_EQ(e->resolver_context, 0u);
    EXPECT_FALSE(rt::engine_abort_requested(player()));
    // No polls at all means the apply dropped the callback without consulting it, and the request
    // just above found none to call.
    EXPECT_EQ(counter.polls, 0u);
    // What the reset leaves: the player's content and the slots.
    EXPECT_EQ(player()->root, content.root());
    EXPECT_EQ(engine_get_plugin(handle(), PLUGIN_EVENT_SINK), &e->listener.head);
}

// The listener's handle follows the slot being filled, not the listener being the sink. With a
// replacement in the slot the handle is still written; with an empty slot it is left alone.
TEST_F(EngineApply, AReplacementSinkStillGetsTheListenerItsHandleAndNoneUnbinds) {
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_EVENT_SINK), STATUS_OK);
    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
    EXPECT_EQ(player()->event_sink, plugins.event_sink.record());
    EXPECT_EQ(instance()->listener.handle, handle());

    // Cleared by hand so that a write during the next apply would show. The earlier apply had
    // already set it, so without this line the last check could not tell a fresh write from an old
    // value.
    instance()->listener.handle = nullptr;
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_EVENT_SINK, nullptr), STATUS_OK);
    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
    EXPECT_EQ(player()->event_sink, nullptr);
    EXPECT_EQ(plugins.event_sink.head.count, 0u);
    EXPECT_EQ(instance()->listener.handle, nullptr);
}

TEST_F(EngineApply, SettersStoreAndNullHandlesAreIgnored) {
    AbortCounter counter;
    // A stop at the first poll makes one request enough to prove that the setter stored the
    // function, its context and its argument together.
    counter.stop_at = 1;
    engine_set_abort_callback(handle(), &AbortCounter::poll, testkit::word(&counter), 0xAB);
    EXPECT_TRUE(rt::engine_abort_requested(player()));
    EXPECT_EQ(counter.last_argument, 0xABu);
    EngineEventHook hook = [](EngineHandle, EventId) { return 0; };
    engine_set_event_hook(handle(), hook);
    EXPECT_EQ(instance()->event_hook, hook);
    // Passing null is how a hook is removed; it must overwrite the stored one.
    engine_set_event_hook(handle(), nullptr);
    EXPECT_EQ(instance()->event_hook, nullptr);

    EngineInstance *empty = nullptr;
    // The setters return no status, so the requirement for both kinds of empty handle is simply
    // that the call comes back and creates nothing.
    engine_set_event_hook(nullptr, hook);
    engine_set_event_hook(&empty, hook);
    engine_set_abort_callback(&empty, &AbortCounter::poll, 0, 0);
    EXPECT_EQ(empty, nullptr);
}

// ---- Destruction. --------------------------------------------------------------

TEST_F(EngineApply, DestroyClosesThePluginsThatOfferCloseAndDetachesTheRest) {
    plugins.set_all(handle());
    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
    // Drops the init entries, so the list below holds the calls of the destruction alone.
    journal.clear();
    EngineHandle h = handle();
    engine_destroy(h);
    EXPECT_EQ(instance(), nullptr);
    // The script engine is closed twice: once by the unload and once as a plug-in. The bind
    // between the two hands it the engine handle again before the final close. The registry's
    // close comes from losing its last player, so it depends on the player being taken down before
    // the plug-ins are closed.
    const std::vector<Entry> expected = {
        {"ScriptEngine.close", {testkit::word(plugins.script_engine.record())}},  // by the unload
        {"ResourceRegistry.close", {0}},                                          // its last player went
        {"ImageDecoder.close", {testkit::word(plugins.decoder.record())}},
        {"KindHandler.close", {testkit::word(plugins.kind_c0.record())}},
        {"KindHandler.close", {testkit::word(plugins.kind44.record())}},
        {"KindHandler.close", {testkit::word(plugins.kind08.record())}},
        {"OutputDevice.close", {testkit::word(plugins.output_device.record())}},
        {"ScriptEngine.bind", {testkit::word(plugins.script_engine.record()), testkit::word(h)}},
        {"ScriptEngine.close", {testkit::word(plugins.script_engine.record())}},
    };
    EXPECT_EQ(journal.entries(), expected);
    for (uint32_t type : EnginePlugins::types()) {
        EXPECT_EQ(plugins.of(type)->count, 0u) << "type " << type;
        EXPECT_EQ(plugins.of(type)->players, nullptr) << "type " << type;
    }
}

TEST_F(EngineApply, DestroyWithoutCloseOperationsOnlyForgetsThePlugins) {
    plugins.set_all(handle());
    // Withdrawing removes a single operation and keeps the table, while dropping removes the table
    // itself. Destruction has to check for both before it calls a close.
    plugins.decoder.withdraw(DECODER_CLOSE);
    plugins.output_device.withdraw(OUTPUT_DEVICE_CLOSE);
    plugins.script_engine.withdraw(SCRIPT_ENGINE_CLOSE);
    plugins.kind44.drop_table();
    // The handler without a table cannot be bound, which gives the bad-argument status. The other
    // steps succeed and add nothing to it.
    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_BAD_ARGUMENT);
    journal.clear();
    engine_destroy(handle());
    EXPECT_EQ(
        journal.find("ScriptEngine.bind", {testkit::word(plugins.script_engine.record()), testkit::word(handle())}), -1)
        << "no bind without a close to bind for";
    // Looks for any entry that names the record, so a different call made in place of the missing
    // close would fail too.
    EXPECT_EQ(journal.mentioning(testkit::word(plugins.decoder.record())).size(), 0u);
    EXPECT_EQ(journal.mentioning(testkit::word(plugins.output_device.record())).size(), 0u);
    EXPECT_EQ(journal.mentioning(testkit::word(plugins.kind44.record())).size(), 0u);
}

TEST(EngineDestroy, AnEmptyHandleDoesNothing) {
    // Covers both empty forms, so cleanup code can destroy a handle whose creation failed.
    engine_destroy(nullptr);
    EngineInstance *empty = nullptr;
    engine_destroy(&empty);
    EXPECT_EQ(empty, nullptr);
}

TEST_F(EngineApply, PluginsStillServingOtherPlayersKeepThem) {
    plugins.set_all(handle());
    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
    // A second player outside the engine shares three plug-ins. The event sink double is bound to
    // this player only, because the engine keeps its built-in listener.
    PlayerRec *other = player_rec_create(nullptr, allocator);
    ASSERT_STATUS(player_set_resource_registry(other, plugins.registry.record()), STATUS_OK);
    ASSERT_STATUS(player_set_image_decoder(other, plugins.decoder.record()), STATUS_OK);
    ASSERT_STATUS(player_set_event_sink(other, plugins.event_sink.record()), STATUS_OK);
    journal.clear();

    engine_destroy(handle());
    EXPECT_EQ(journal.find("ResourceRegistry.close", {0}), -1) << "the registry still has a player";
    for (PluginHead *record : {plugins.registry.record(), plugins.decoder.record()}) {
        // Destruction must remove exactly the engine's player. Had it cleared the whole list, the
        // other player would point to a plug-in that no longer knows it.
        ASSERT_EQ(record->count, 1u);
        EXPECT_EQ(record->players[0], other);
    }
    // The key source served the engine's player alone, so its count drops to zero while the shared
    // plug-ins keep one.
    EXPECT_EQ(plugins.key_source.head.count, 0u);
    player_rec_destroy(other);
    EXPECT_EQ(plugins.registry.head.players, nullptr);
}

// The frame handler an instance made can be shared with another player; it
// then outlives the instance and must work without it.
TEST_F(EngineCreated, ASharedFrameHandlerOutlivesTheInstanceWithItsOwnTable) {
    // Fetched while the instance exists, since the lookup goes through the instance's player.
    FrameHandler *handler = own_handler(instance());
    PlayerRec *other = player_rec_create(nullptr, allocator);
    ASSERT_STATUS(player_set_frame_handler(other, &handler->head), STATUS_OK);
    engine_destroy(handle());

    // The hook table and the handle belong to the instance. Destruction has to switch the handler
    // back to its default table and clear the handle, or the other player's next frame would reach
    // into freed memory.
    EXPECT_EQ(handler->head.ops, handler->default_ops);
    EXPECT_EQ(handler->engine_handle, nullptr);
    auto begin = rt::plugin_fn<rt::op::FrameBeginFrame>(&handler->head);
    ASSERT_NE(begin, nullptr);
    // Calls through the restored table with no engine behind it. The stored mode shows that the
    // default operation really ran.
    EXPECT_STATUS(begin(&handler->head, FRAME_SKIP_DRAW, 0, 0), STATUS_OK);
    EXPECT_EQ(handler->mode, static_cast<uint32_t>(FRAME_SKIP_DRAW));

    // The other player only detaches from a handler it did not make.
    player_rec_destroy(other);
    // Neither player frees this handler, so the test does. The release comes first because it
    // works on the handler's contents, and only then is the block itself returned.
    frame_handler_release(handler);
    allocator.get()->ops->free(allocator, handler);
}

// The instance's player keeps its engine and its own handler when an
// embedder's handler takes its slot; destroying the instance frees the one
// and leaves the other.
TEST_F(EngineCreated, AnotherHandlerInThePlayersSlotChangesNeitherOwnerNorOwnership) {
    FrameHandler *own = own_handler(instance());
    // This handler belongs to the test, not to the engine's allocator, so the player may detach
    // from it but must not free it.
    testkit::RecordingFrameHandler embedders(journal);
    ASSERT_STATUS(player_set_frame_handler(player(), embedders.record()), STATUS_OK);
    EXPECT_EQ(rt::engine_instance_of(player()), instance());
    // Ownership is kept apart from the slot. If it followed the slot, destruction would lose the
    // original handler and try to free the embedder's.
    EXPECT_EQ(own_handler(instance()), own);
    AbortCounter counter;
    counter.stop_at = 1;
    engine_set_abort_callback(handle(), &AbortCounter::poll, testkit::word(&counter), 0);
    // The abort request must still find the engine, which shows that the owner is not looked up
    // through whichever handler is in the slot.
    EXPECT_TRUE(rt::engine_abort_requested(player()));

    engine_destroy(handle());
    EXPECT_EQ(embedders.head.players, nullptr) << "the embedder's handler is only detached";
    // Only the instance's own handler has its table switched back at destruction; a foreign
    // handler keeps the table it came with.
    EXPECT_EQ(embedders.head.ops, embedders.table);
    EXPECT_EQ(allocator.live_blocks(), 0u) << "the instance's own handler went with it";
}
