/*
 * Exercises the forwarding of frame handler calls to a pre hook, the handler's default operation
 * and a post hook. A call enters through the table the handler's head points at; the forwarder
 * reaches the installed hooks through the handler's engine handle, puts the handler's own table in
 * place while the default runs, and joins the three answers with a bitwise OR. Doubles for the
 * defaults and for both hooks write to one journal, which shows the order of the calls and their
 * arguments. Tests that reset the defaults double run the real operations instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/frame_hooks.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/frame_defaults_double.h"
#include "support/frame_hook_double.h"
#include "support/status_names.h"

using testkit::Entry;
using testkit::FrameDefaultsDouble;
using testkit::kFrameSlotNames;
using testkit::RecordingFrameHook;
using testkit::word;

namespace {

// Stand-ins for the records a frame passes; the doubles only pass them on.
template <class T>
T *fake(uintptr_t address) {
    return reinterpret_cast<T *>(address);
}
const rt_word kResource = 0x1100, kA = 0x21, kB = 0x22, kPlayer = 0x1200, kRoot = 0x1300, kPage = 0x1400,
              kItem = 0x1500, kIndex = 3, kPart = 0x1600, kElement = 0x1700;

// The arguments after the handler that call_slot passes for each slot.
std::vector<rt_word> slot_args(uint32_t slot) {
    switch (slot) {
        case 0:
            return {kResource};
        case 1:
            return {kA, kB};
        case 2:
            return {kPlayer};
        case 3:
            return {kPlayer, kRoot};
        case 4:
            return {kPlayer, kPage};
        case 5:
            return {kPlayer, kItem};
        case 6:
            return {kPlayer, kItem, kIndex, kPart};
        default:
            return {kPlayer, kItem, kElement};
    }
}

// Calls slot 0-7 of the handler through whatever table its head points at,
// as the timeline player and the engine do.
rt_status call_slot(PluginHead *handler, uint32_t slot) {
    PlayerRec *player = fake<PlayerRec>(kPlayer);
    ItemNode *item = fake<ItemNode>(kItem);
    switch (slot) {
        case 0:
            return rt::plugin_fn<rt::op::FramePrepareResource>(handler)(handler, fake<ResourceNode>(kResource));
        case 1:
            // Slot 1 is reached by its index in the table and a cast to its function type, where
            // the other slots go through plugin_fn.
            return reinterpret_cast<rt::FrameHandlerReserved1Fn>(handler->ops[1])(handler, kA, kB);
        case 2:
            return rt::plugin_fn<rt::op::FrameEndFrame>(handler)(handler, player);
        case 3:
            return rt::plugin_fn<rt::op::FrameEnterRoot>(handler)(handler, player, fake<RootNode>(kRoot));
        case 4:
            return rt::plugin_fn<rt::op::FrameEnterPage>(handler)(handler, player, fake<PageNode>(kPage));
        case 5:
            return rt::plugin_fn<rt::op::FrameEnterItem>(handler)(handler, player, item);
        case 6:
            return rt::plugin_fn<rt::op::FrameEnterPart>(handler)(handler, player, item, kIndex,
                                                                  fake<StateNode>(kPart));
        // The default label is for slot 7 but would take any larger number as well, so callers
        // must stay within 0-7.
        default:
            return rt::plugin_fn<rt::op::FrameDrawNode>(handler)(handler, player, item, fake<ElementNode>(kElement));
    }
}

// Builds the journal entry expected for one call: who was called and the slot's name, then the
// called record as the first word, then the arguments. A hook is thus expected to receive its own
// record first, where the default operation receives the handler's head.
Entry entry(const std::string &who, uint32_t slot, PluginHead *record) {
    std::vector<rt_word> words = slot_args(slot);
    words.insert(words.begin(), word(record));
    return {who + "." + kFrameSlotNames[slot], words};
}

class FrameHooks : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The handler is read from the instance, so the base SetUp has to run first.
        handler = instance()->default_frame_handler;
        defaults = std::make_unique<FrameDefaultsDouble>(handler, journal);
    }
    void TearDown() override {
        // The double works on the handler, so it goes before the base class takes the engine down.
        defaults.reset();
        EngineFixture::TearDown();
    }
    PluginHead *head() { return &handler->head; }
    void set_hooks() {
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_FRAME_HOOK_PRE, pre.record()), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_FRAME_HOOK_POST, post.record()), STATUS_OK);
    }

    FrameHandler *handler = nullptr;
    std::unique_ptr<FrameDefaultsDouble> defaults;
    // Both hooks write to the base class's journal, which is constructed before them; sharing it
    // with the defaults double makes their relative order visible.
    RecordingFrameHook pre{journal};
    RecordingFrameHook post{journal};
};

}  // namespace

TEST_F(FrameHooks, InstallationPointsTheHandlerAtTheEnginesTableAndCopiesTheUnhookedSlots) {
    EXPECT_EQ(head()->ops, instance()->frame_hook_ops);
    EXPECT_EQ(handler->engine_handle, handle());
    // Slots from FRAME_HOOK_SLOT_COUNT on have no forwarder: the engine's table holds the
    // handler's default function itself.
    for (uint32_t k = FRAME_HOOK_SLOT_COUNT; k < FRAME_HANDLER_SLOT_COUNT; ++k) {
        EXPECT_EQ(instance()->frame_hook_ops[k], handler->default_ops[k]) << "slot " << k;
    }
    // begin_frame and the decoder pair reach the handler's own operations
    // with no hook told.
    set_hooks();
    auto begin = rt::plugin_fn<rt::op::FrameBeginFrame>(head());
    ASSERT_STATUS(begin(head(), FRAME_PREPARE_ONLY, 0, 0), STATUS_OK);
    EXPECT_EQ(handler->mode, static_cast<uint32_t>(FRAME_PREPARE_ONLY));
    RecordingFrameHook decoder(journal);
    rt::plugin_fn<rt::op::FrameSetImageDecoder>(head())(head(), decoder.record());
    EXPECT_EQ(rt::plugin_fn<rt::op::FrameImageDecoder>(head())(head()), decoder.record());
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(FrameHooks, WithoutHooksEachForwarderAnswersTheDefaultOperation) {
    for (uint32_t k = 0; k < FRAME_HOOK_SLOT_COUNT; ++k) {
        // Each slot answers a bit of its own, 1 for slot 0, 2 for slot 1, 4 for slot 2, so an
        // answer from the wrong slot cannot pass for the right one.
        defaults->answers[k] = static_cast<rt_status>(1u << k);
    }
    for (uint32_t k = 0; k < FRAME_HOOK_SLOT_COUNT; ++k) {
        SCOPED_TRACE(kFrameSlotNames[k]);
        journal.clear();
        defaults->tables_seen.clear();
        EXPECT_STATUS(call_slot(head(), k), defaults->answers[k]);
        EXPECT_EQ(journal.entries(), std::vector<Entry>{entry("FrameHandler", k, head())});
        ASSERT_EQ(defaults->tables_seen.size(), 1u);
        EXPECT_EQ(defaults->tables_seen[0], handler->default_ops) << "the default runs on its own table";
        EXPECT_EQ(head()->ops, instance()->frame_hook_ops) << "and the hooks' table is back after it";
    }
}

TEST_F(FrameHooks, SlotsEmptyInTheDefaultTableAnswerZero) {
    defaults.reset();  // the real default operations
    set_hooks();
    // The default table has no function in slots 1, 3 and 5, so the forwarder skips the middle
    // call and both hooks still run.
    for (uint32_t k : {1u, 3u, 5u}) {
        SCOPED_TRACE(kFrameSlotNames[k]);
        journal.clear();
        EXPECT_STATUS(call_slot(head(), k), STATUS_OK);
        EXPECT_EQ(journal.entries(),
                  (std::vector<Entry>{entry("FrameHook", k, pre.record()), entry("FrameHook", k, post.record())}));
    }
}

struct HookAnswers {
    rt_status pre, by_default, post;
};

TEST_F(FrameHooks, PreDefaultAndPostRunInOrderWhateverTheyAnswer) {
    set_hooks();
    // A failing step stops nothing, and no answer replaces another: in the last row the caller
    // gets STATUS_RANGE | STATUS_INDEX | STATUS_NOT_FOUND.
    const HookAnswers cases[] = {
        {STATUS_OK, STATUS_OK, STATUS_OK},
        {STATUS_ABORTED, STATUS_OK, STATUS_OK},
        {STATUS_OK, STATUS_BAD_DATA, STATUS_OK},
        {STATUS_OK, STATUS_OK, STATUS_NO_MEMORY},
        {STATUS_RANGE, STATUS_INDEX, STATUS_NOT_FOUND},
    };
    for (uint32_t k = 0; k < FRAME_HOOK_SLOT_COUNT; ++k) {
        for (const HookAnswers &c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << kFrameSlotNames[k] << " answers " << c.pre << ", " << c.by_default << ", " << c.post);
            pre.answers[k] = c.pre;
            defaults->answers[k] = c.by_default;
            post.answers[k] = c.post;
            journal.clear();
            EXPECT_STATUS(call_slot(head(), k), c.pre | c.by_default | c.post);
            EXPECT_EQ(journal.entries(),
                      (std::vector<Entry>{entry("FrameHook", k, pre.record()), entry("FrameHandler", k, head()),
                                          entry("FrameHook", k, post.record())}));
        }
    }
}

TEST_F(FrameHooks, HooksAreReadAtEveryCall) {
    // The first call runs with no hook and the second with a post hook set in between, so the
    // forwarder has to look the hooks up at call time.
    defaults->answers[4] = STATUS_BAD_DATA;
    EXPECT_STATUS(call_slot(head(), 4), STATUS_BAD_DATA);
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_FRAME_HOOK_POST, post.record()), STATUS_OK);
    post.answers[4] = STATUS_RANGE;
    journal.clear();
    EXPECT_STATUS(call_slot(head(), 4), STATUS_BAD_DATA | STATUS_RANGE);
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{entry("FrameHandler", 4, head()), entry("FrameHook", 4, post.record())}));
    // A hook without the slot, or without a table, is skipped.
    post.withdraw(4);
    pre.drop_table();
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_FRAME_HOOK_PRE, pre.record()), STATUS_OK);
    journal.clear();
    EXPECT_STATUS(call_slot(head(), 4), STATUS_BAD_DATA);
    EXPECT_EQ(journal.entries(), std::vector<Entry>{entry("FrameHandler", 4, head())});
}

TEST_F(FrameHooks, CallsTheDefaultMakesThroughTheTableAreNotHooked) {
    set_hooks();
    // draw_node prepares a resource through the handler's table, as the
    // node builders do.
    defaults->on_call = [&](uint32_t slot) {
        if (slot == FRAME_HANDLER_DRAW_NODE) {
            EXPECT_STATUS(call_slot(head(), FRAME_HANDLER_PREPARE_RESOURCE), STATUS_OK);
        }
    };
    EXPECT_STATUS(call_slot(head(), FRAME_HANDLER_DRAW_NODE), STATUS_OK);
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{entry("FrameHook", 7, pre.record()), entry("FrameHandler", 7, head()),
                                  entry("FrameHandler", 0, head()), entry("FrameHook", 7, post.record())}));
    EXPECT_EQ(head()->ops, instance()->frame_hook_ops);

    // A hook's own calls through the table go through the hooks again.
    defaults->on_call = nullptr;
    // While the pre hook runs, the hooks' table is still in place, so the nested slot 0 gets its
    // full round of pre, default and post before the outer default starts. Without the slot test
    // the nested pre hook would call slot 0 again without end.
    pre.on_call = [&](uint32_t slot) {
        if (slot == FRAME_HANDLER_DRAW_NODE) {
            call_slot(head(), FRAME_HANDLER_PREPARE_RESOURCE);
        }
    };
    journal.clear();
    call_slot(head(), FRAME_HANDLER_DRAW_NODE);
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{entry("FrameHook", 7, pre.record()), entry("FrameHook", 0, pre.record()),
                                  entry("FrameHandler", 0, head()), entry("FrameHook", 0, post.record()),
                                  entry("FrameHandler", 7, head()), entry("FrameHook", 7, post.record())}));
}

TEST_F(FrameHooks, AnAbortingPreHookStillLetsTheRealDefaultBuildTheNode) {
    defaults.reset();
    set_hooks();
    pre.answers[FRAME_HANDLER_DRAW_NODE] = STATUS_ABORTED;
    testkit::ContentBuilder content(allocator);
    ElementNode *fill =
        content.element(ELEM_KIND_IMAGE, testkit::Attr().clip(0, 0, 8, 8).colours(0, 0xFF00FF00u).bytes());
    // The pool is emptied first so that node_count counts just the node drawn below.
    ASSERT_STATUS(display_list_reset_pool(player()), STATUS_OK);
    ASSERT_STATUS(rt::plugin_fn<rt::op::FrameEnterPart>(head())(head(), player(), nullptr, 0, nullptr), STATUS_OK);
    EXPECT_STATUS(rt::plugin_fn<rt::op::FrameDrawNode>(head())(head(), player(), nullptr, fill), STATUS_ABORTED);
    EXPECT_EQ(player()->node_count, 1u);
    // The content builder is destroyed at the end of this body, before TearDown, so the pool is
    // reset while the element the node was drawn from still exists.
    ASSERT_STATUS(display_list_reset_pool(player()), STATUS_OK);
}

TEST_F(FrameHooks, AForwarderWithoutAnInstanceAnswersBadArgument) {
    EXPECT_STATUS(rt::frame_hook_draw_node(nullptr, nullptr, nullptr, nullptr), STATUS_BAD_ARGUMENT);
    EngineInstance *empty = nullptr;
    // Two ways to have no instance: a null handle, and a handle that points at a null instance
    // pointer. Both must be caught before the default is called, as the empty journal shows.
    for (EngineHandle reach : {static_cast<EngineHandle>(nullptr), &empty}) {
        handler->engine_handle = reach;
        for (uint32_t k = 0; k < FRAME_HOOK_SLOT_COUNT; ++k) {
            EXPECT_STATUS(call_slot(head(), k), STATUS_BAD_ARGUMENT) << kFrameSlotNames[k];
        }
    }
    EXPECT_TRUE(journal.entries().empty());
    handler->engine_handle = handle();
}

// A hook runs in the middle of a frame: what would free the frame's records
// answers without acting, and everything else still works.
TEST_F(FrameHooks, AHookCannotUnloadApplyOrDestroyFromInsideAFrame) {
    set_hooks();
    bool ran = false;
    pre.on_call = [&](uint32_t) {
        ran = true;
        // busy_depth is 1 while the hook runs and 0 again after the call; the same unload that is
        // refused here succeeds then.
        EXPECT_EQ(instance()->busy_depth, 1u);
        EXPECT_STATUS(engine_unload(handle()), STATUS_BAD_ARGUMENT);
        EXPECT_STATUS(engine_apply_plugins(handle(), 0), STATUS_BAD_ARGUMENT);
        // No status is checked for destroy; the instance still being there shows that it did
        // nothing.
        engine_destroy(handle());
        ASSERT_NE(instance(), nullptr);
        engine_set_user_value(handle(), 42);
    };
    EXPECT_STATUS(call_slot(head(), FRAME_HANDLER_END_FRAME), STATUS_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(engine_user_value(handle()), 42u);
    EXPECT_EQ(instance()->busy_depth, 0u);
    EXPECT_STATUS(engine_unload(handle()), STATUS_OK);
}
