/*
 * Checks the engine's script operations (variables, runs, calls and key handlers) against a script
 * engine double that writes the calls it receives into a journal. The fixture shows page 0 of a
 * two-page root and plugs the double in; a test then installs a name table, because the operations
 * are refused without one. The variable and call tests set the double's answers, call the engine
 * and compare the journal word for word, including the bind that comes before each call. The
 * lookup tests compare the slot order of a page group instead, since finding a key handler swaps
 * it into child 1 and marks the group as cached.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_internal.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/name_blocks.h"
#include "support/scripting_engine_double.h"
#include "support/status_names.h"

using testkit::Bytes;
using testkit::Entry;
using testkit::word;

namespace {

// One child of a page group: a resource with id, kind and raw bytes.
struct Child {
    uint32_t id;
    uint16_t kind;
    std::string code;
};

// An instance showing page 0 of a two-page root, with a script engine and,
// when a test gives one, a name table whose group at position p + 1 (key
// p + 1) holds page p's children.
class EngineScript : public testkit::EngineFixture {
protected:
    // The second page lets a test switch to page 1 and so search group 2 instead of group 1. No
    // name table is installed here, so that a test can check what happens without one.
    void SetUp() override {
        EngineFixture::SetUp();
        content.add_page();
        content.add_page();
        ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, script.record()), STATUS_OK);
    }

    // Installs the name table as table 4, which the engine releases.
    TableNode *use_names(const std::vector<std::vector<Child>> &pages) {
        // The shape starts with an empty group of key 0, which pushes page p to position p + 1.
        // Two pages thus give groups with keys 0, 1 and 2, and page 1's children are in the last
        // one.
        testkit::TableShape shape{{0, {}}};
        for (size_t p = 0; p < pages.size(); ++p) {
            testkit::GroupSpec group{static_cast<uint32_t>(p + 1), {}};
            for (const Child &c : pages[p]) {
                group.blocks.push_back({c.id, Bytes(c.code.begin(), c.code.end())});
            }
            shape.push_back(group);
        }
        TableNode *table = testkit::make_table(allocator, shape);
        // A block's spec carries an id and bytes but no kind, so the kinds are set on the finished
        // nodes, found again by the same page and slot indices.
        for (size_t p = 0; p < pages.size(); ++p) {
            for (size_t i = 0; i < pages[p].size(); ++i) {
                resource_node_set_kind(child(table, p + 1, i), pages[p][i].kind);
            }
        }
        // The pointer is overwritten without releasing a table already there, so a test that
        // installs tables repeatedly must release the old one first.
        instance()->table_4 = table;
        return table;
    }
    // Here g is a position in the table, not a page number: page 0's group is g = 1.
    static GroupNode *group(TableNode *table, size_t g) {
        return static_cast<GroupNode *>(node_as(table_node_child(table, static_cast<uint32_t>(g)), NODE_GROUP));
    }
    static ResourceNode *child(TableNode *table, size_t g, size_t i) {
        return static_cast<ResourceNode *>(
            node_as(group_node_child(group(table, g), static_cast<uint32_t>(i)), NODE_RESOURCE));
    }
    // The ids of the group's children in slot order.
    static std::vector<uint32_t> ids(GroupNode *group) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < group_node_child_count(group); ++i) {
            out.push_back(group_node_child(group, i)->id);
        }
        return out;
    }
    // The journal entry expected for a bind: the double's own record, then the handle it is bound
    // to.
    Entry bind() { return {"ScriptEngine.bind", {word(script.record()), word(handle())}}; }
    // Looks up a key on the current page and answers the handler's bytes as text, or "-" for any
    // failing status. The lookup itself may reorder the group's children, so the order of calls in
    // a test matters.
    std::string found_code(uint32_t key) {
        ResourceNode *node = nullptr;
        if (engine_find_key_handler(handle(), key, &node) != STATUS_OK) {
            return "-";
        }
        return std::string(resource_node_raw_data(node), resource_node_raw_data(node) + resource_node_raw_size(node));
    }

    testkit::ContentBuilder content{allocator};
    testkit::ScriptingEngine script{journal};
};

struct Refusal {
    const char *name;
    bool names;  // a name table is loaded
    // Runs once the engine is plugged in and takes one piece away. The first case does nothing
    // here, because its missing piece is the table that names = false leaves out.
    std::function<void(EngineHandle, testkit::ScriptingEngine &)> take_away;
    rt_status status;   // of the operations that answer one; the others answer 0
    rt_status pending;  // what a key-handler run leaves for the step
};

}  // namespace

// Each round builds a setup in which the calls would work, removes one piece and expects all
// operations to be refused before the script engine hears of them.
TEST_F(EngineScript, EveryCallIsRefusedInOrderWhenSomethingIsMissing) {
    // The first two cases leave pending_status at 0: a key-handler run without a name table or
    // script engine is dropped silently. An engine that is plugged in but lacks the operations
    // leaves STATUS_NO_OPERATION instead.
    const Refusal cases[] = {
        {"no name table", false, [](EngineHandle, testkit::ScriptingEngine &) {}, STATUS_NO_NAME_TABLE, 0},
        {"no script engine", true,
         [](EngineHandle h, testkit::ScriptingEngine &) { engine_set_plugin(h, PLUGIN_SCRIPT_ENGINE, nullptr); },
         STATUS_NO_OPERATION, 0},
        {"no operation table", true, [](EngineHandle, testkit::ScriptingEngine &e) { e.drop_table(); },
         STATUS_NO_OPERATION, STATUS_NO_OPERATION},
        {"none of the called slots", true,
         [](EngineHandle, testkit::ScriptingEngine &e) {
             // Counting upwards relies on the slot constants from load handler to call being
             // consecutive.
             for (uint32_t slot = SCRIPT_ENGINE_LOAD_HANDLER; slot <= SCRIPT_ENGINE_CALL; ++slot) {
                 e.withdraw(slot);
             }
         },
         STATUS_NO_OPERATION, STATUS_NO_OPERATION},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the table of the round before, which use_names would otherwise overwrite, and
        // leaves the instance without one when names is false.
        rt::engine_release_tables(instance());
        if (c.names) {
            // The group holds a real handler for key 9, so a refused run can't be mistaken for a
            // key without a handler.
            use_names({{{9, KEY_HANDLER_KIND, "code"}, {1, 0, ""}}});
        }
        // A new double for each round, because take_away strips its table or slots for good.
        testkit::ScriptingEngine engine(journal);
        engine.variables["v"] = 5;
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, engine.record()), STATUS_OK);
        c.take_away(handle(), engine);
        // Failures are ORed into this field, so one left by the round before would show up in this
        // round's check.
        instance()->pending_status = 0;
        journal.clear();
        // This call has no status to answer with, so a refusal reads as 0. The double holds 5 for
        // "v", which would come back if the call got through.
        EXPECT_EQ(engine_get_variable(handle(), 1, "v"), 0);
        EXPECT_STATUS(engine_set_variable(handle(), 1, "v", 6), c.status);
        EXPECT_STATUS(engine_script_run(handle(), 1, 2, 3, 4, 5), c.status);
        EXPECT_EQ(engine_script_call_int(handle(), 1, 2, 3, 4), 0);
        EXPECT_STATUS(engine_script_call(handle(), 1, 2, 3, 4), c.status);
        engine_run_key_handler(handle(), 9);
        EXPECT_STATUS(instance()->pending_status, c.pending);
        EXPECT_EQ(journal.entries(), std::vector<Entry>{}) << "not even bind is called";
        // Still 5, so the refused set did not store its 6.
        EXPECT_EQ(engine.variables["v"], 5);
        // The double dies at the end of the round, so the handle must let go of its record first.
        engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, nullptr);
    }
    // With a null handle, the operations that answer a status report a bad argument, the ones that
    // answer a number give 0, and the key-handler run just returns.
    EXPECT_EQ(engine_get_variable(nullptr, 1, "v"), 0);
    EXPECT_STATUS(engine_set_variable(nullptr, 1, "v", 6), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_script_run(nullptr, 1, 2, 3, 4, 5), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_script_call_int(nullptr, 1, 2, 3, 4), 0);
    EXPECT_STATUS(engine_script_call(nullptr, 1, 2, 3, 4), STATUS_BAD_ARGUMENT);
    engine_run_key_handler(nullptr, 9);
    ResourceNode *node = nullptr;
    EXPECT_STATUS(engine_find_key_handler(nullptr, 9, &node), STATUS_BAD_ARGUMENT);
}

TEST_F(EngineScript, VariablesAreLengthCountedAndBoundBeforeEachCall) {
    // An empty table is enough here: variables need a name table to be present, not anything in
    // it.
    use_names({});
    script.variables["menu.x"] = 42;
    const char text[] = "menu.xyz";  // only the first six bytes are the name
    EXPECT_EQ(engine_get_variable(handle(), 6, text), 42);
    // Length 4 cuts the same text down to "menu", so this writes a different variable from the one
    // read above.
    EXPECT_STATUS(engine_set_variable(handle(), 4, text, -7), STATUS_OK);
    EXPECT_EQ(script.variables["menu"], -7);
    // The double's failure comes back unchanged, and its name still shows up in the list below
    // because the call did reach the engine.
    script.set_answer = STATUS_BAD_DATA;
    EXPECT_STATUS(engine_set_variable(handle(), 6, text, 1), STATUS_BAD_DATA);
    EXPECT_EQ(script.names, (std::vector<std::string>{"menu.x", "menu", "menu.x"}));
    // The expected words hold the address of text itself, so the name is handed on in place with
    // its length, not as a copy cut to size. The value -7 travels converted to a whole word.
    const rt_word se = word(script.record());
    EXPECT_EQ(journal.entries(), (std::vector<Entry>{bind(),
                                                     {"ScriptEngine.get_variable", {se, 6, word(text)}},
                                                     bind(),
                                                     {"ScriptEngine.set_variable", {se, 4, word(text), rt_word(-7)}},
                                                     bind(),
                                                     {"ScriptEngine.set_variable", {se, 6, word(text), 1}}}));
}

// Bind is optional: when its slot is missing, the journal holds the get_variable call alone and
// the answer still arrives.
TEST_F(EngineScript, AnEngineWithoutBindIsStillCalled) {
    use_names({});
    script.withdraw(SCRIPT_ENGINE_BIND);
    script.variables["a"] = 3;
    EXPECT_EQ(engine_get_variable(handle(), 1, "a"), 3);
    EXPECT_EQ(journal.entries().size(), 1u);
}

TEST_F(EngineScript, RunsAndCallsPassTheirWordsAndOrTheRunWithThePoll) {
    use_names({});
    int anchor = 0;  // an address among the words, which must survive in both builds
    const rt_word a = word(&anchor);
    const rt_word se = word(script.record());
    script.run_answer = STATUS_BAD_DATA;
    script.poll_answer = STATUS_NO_MEMORY;
    // The poll follows even though the run failed, and the answer carries the bits of both
    // statuses. The 0 after the record in the run's words is the place where a key-handler run
    // passes its key.
    EXPECT_STATUS(engine_script_run(handle(), a, 2, 3, 4, 5), STATUS_BAD_DATA | STATUS_NO_MEMORY);
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{
                  bind(), {"ScriptEngine.run_handler", {se, 0, a, 2, 3, 4, 5}}, bind(), {"ScriptEngine.poll", {se}}}));
    // Without a poll slot the run's own status is the whole answer; the missing poll is not
    // reported as a missing operation.
    script.withdraw(SCRIPT_ENGINE_POLL);
    EXPECT_STATUS(engine_script_run(handle(), a, 2, 3, 4, 5), STATUS_BAD_DATA);
    journal.clear();
    // Unlike a run, neither kind of call is followed by a poll: the journal below shows one bind
    // and one call for each.
    script.call_int_answer = -12345;
    script.call_answer = STATUS_RANGE;
    EXPECT_EQ(engine_script_call_int(handle(), a, 6, 7, 8), -12345);
    EXPECT_STATUS(engine_script_call(handle(), 9, a, 10, 11), STATUS_RANGE);
    EXPECT_EQ(
        journal.entries(),
        (std::vector<Entry>{
            bind(), {"ScriptEngine.call_int", {se, a, 6, 7, 8}}, bind(), {"ScriptEngine.call", {se, 9, a, 10, 11}}}));
}

TEST_F(EngineScript, TheFoundHandlerMovesToChildOneAndIsAnsweredFromThere) {
    // Key 20 appears twice, first with another kind in slot 2 and then as a key handler in slot 3.
    // The search has to compare the kind as well as the id to pass over slot 2.
    TableNode *names = use_names({{{1, 0, "PD"},
                                   {10, KEY_HANDLER_KIND, "ten"},
                                   {20, 0x0806, "wrong kind"},
                                   {20, KEY_HANDLER_KIND, "twenty"},
                                   {30, KEY_HANDLER_KIND, "thirty"}}});
    GroupNode *page = group(names, 1);
    EXPECT_EQ(found_code(20), "twenty");
    // Slots 1 and 3 have traded places: 1, 10, 20, 20, 30 became 1, 20, 20, 10, 30. Child 0, the
    // page's data block, stays where it was.
    EXPECT_EQ(ids(page), (std::vector<uint32_t>{1, 20, 20, 10, 30}));
    EXPECT_NE(page->header.flags & KEY_HANDLER_CACHED, 0);
    // The second lookup is answered from child 1, so the order does not change again.
    EXPECT_EQ(found_code(20), "twenty");
    EXPECT_EQ(ids(page), (std::vector<uint32_t>{1, 20, 20, 10, 30}));
    // Another key takes child 1; the first goes back to where it was found.
    EXPECT_EQ(found_code(30), "thirty");
    // The handler of 30 came from slot 4 and trades with slot 1, so 20 now sits in slot 4 while 10
    // stays in slot 3.
    EXPECT_EQ(ids(page), (std::vector<uint32_t>{1, 30, 20, 10, 20}));
    EXPECT_EQ(found_code(10), "ten");
    EXPECT_EQ(ids(page), (std::vector<uint32_t>{1, 10, 20, 30, 20}));
    // A miss forgets the cache and moves nothing.
    EXPECT_EQ(found_code(40), "-");
    EXPECT_EQ(ids(page), (std::vector<uint32_t>{1, 10, 20, 30, 20}));
    // The flag is cleared although the handler of 10 still sits in child 1; the next lookup finds
    // it there by searching again.
    EXPECT_EQ(page->header.flags & KEY_HANDLER_CACHED, 0);
    EXPECT_EQ(found_code(10), "ten");
    for (uint32_t i = 0; i < group_node_child_count(page); ++i) {
        EXPECT_EQ(group_node_child(page, i)->refs, 1u) << "a swap changes no reference";
    }
}

// The cached flag is no proof that child 1 answers the key asked for. The lookup must still
// compare child 1 with the key and fall back to a search, or key 20 would get the code of key 10.
TEST_F(EngineScript, AStaleCacheIsSearchedAgain) {
    TableNode *names = use_names({{{1, 0, "PD"}, {10, KEY_HANDLER_KIND, "ten"}, {20, KEY_HANDLER_KIND, "twenty"}}});
    GroupNode *page = group(names, 1);
    page->header.flags = KEY_HANDLER_CACHED;  // claims child 1 (id 10) is the handler of 20
    EXPECT_EQ(found_code(20), "twenty");
    EXPECT_EQ(ids(page), (std::vector<uint32_t>{1, 20, 10}));
}

TEST_F(EngineScript, ASwapThroughChildZeroKeepsThePageBlockLookupRight) {
    // Key code 1 collides with the id of the page's data block, which the
    // name queries have cached as child 0.
    TableNode *names = use_names({{{1, KEY_HANDLER_KIND, "PD and handler"}, {5, 0, "other"}}});
    GroupNode *page = group(names, 1);
    ResourceNode *block = names_page_block(names, 1, 1);
    ASSERT_EQ(block, child(names, 1, 0));
    // Without this cached state the final lookup would search anyway and the test would prove
    // nothing.
    ASSERT_NE(page->header.flags & NAMES_GROUP_CACHED, 0);
    // Only child 0 holds the handler of 1: the search swaps it into child 1.
    ResourceNode *found = nullptr;
    ASSERT_STATUS(engine_find_key_handler(handle(), 1, &found), STATUS_OK);
    EXPECT_EQ(found, block);
    // The order was 1, 5 before the swap, so child 0 is now the block with id 5.
    EXPECT_EQ(ids(page), (std::vector<uint32_t>{5, 1}));
    // The name lookup must notice that its cached child 0 has changed; answering from the old
    // position would give the block with id 5.
    EXPECT_EQ(names_page_block(names, 1, 1), block);
}

// With a single child there is no child 1 to swap into, and the kind matches when it shares a bit
// with the wanted one. Kind 0x0806 is therefore accepted here, though a group of several children
// passes over it.
TEST_F(EngineScript, AGroupOfOneChildUsesTheGeneralItemSearch) {
    use_names({{{20, 0x0806, "any kind sharing a bit"}}, {{20, 0x1000, "no shared bit"}}});
    EXPECT_EQ(found_code(20), "any kind sharing a bit");
    // Page 1 uses the second group, whose only child has the right id but a kind without a common
    // bit.
    ASSERT_STATUS(player_set_page(player(), 1), STATUS_OK);
    EXPECT_EQ(found_code(20), "-");
}

TEST_F(EngineScript, WithoutACurrentPageNoGroupIsSearched) {
    // Group 0 holds the shared blocks; with no current page its key would
    // be looked up, and a swap there would move the page index.
    TableNode *names = use_names({});
    // Group 0 gets two children so that a swap into child 1 would be possible and the last check
    // could see it.
    ASSERT_STATUS(group_node_set_child_count(group(names, 0), 2), STATUS_OK);
    ResourceNode *pool = resource_node_create(nullptr, allocator);
    ResourceNode *handler = resource_node_create(nullptr, allocator);
    resource_node_set_kind(handler, KEY_HANDLER_KIND);
    ASSERT_STATUS(group_node_set_child(group(names, 0), 0, RT_NODE(pool)), STATUS_OK);
    ASSERT_STATUS(group_node_set_child(group(names, 0), 1, RT_NODE(handler)), STATUS_OK);
    // Clearing the root is what leaves the player without a current page.
    ASSERT_STATUS(player_set_root(player(), nullptr), STATUS_OK);
    // Starts out non-null, so the check below shows that a failed search writes null to the
    // result.
    ResourceNode *found = handler;
    EXPECT_STATUS(engine_find_key_handler(handle(), 0, &found), STATUS_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(group_node_child(group(names, 0), 0), RT_NODE(pool));
}

// One key-handler run: the answers the double gives to load and run, the calls expected and the
// failure left behind.
struct KeyRun {
    const char *name;
    uint32_t key;
    rt_status load, run;
    std::vector<const char *> calls;  // after each bind
    rt_status pending;                // ORed onto STATUS_RANGE already there
};

TEST_F(EngineScript, KeyHandlerRunsLeaveTheirMappedFailuresForTheStep) {
    use_names({{{1, 0, "PD"}, {9, KEY_HANDLER_KIND, "nine"}}});
    // The double's failures are mapped, not passed on: the odd answer 3 becomes STATUS_NO_MEMORY
    // and the even 0x40 becomes STATUS_BAD_DATA. For key 8, which has no handler, not even bind is
    // expected.
    const KeyRun cases[] = {
        {"load and run", 9, 0, 0, {"ScriptEngine.load_handler", "ScriptEngine.run_handler"}, 0},
        {"a failed load skips the run", 9, 3, 0, {"ScriptEngine.load_handler"}, STATUS_NO_MEMORY},
        {"an even failure is bad data",
         9,
         0,
         0x40,
         {"ScriptEngine.load_handler", "ScriptEngine.run_handler"},
         STATUS_BAD_DATA},
        {"no handler for the key", 8, 0, 0, {}, STATUS_NOT_FOUND},
    };
    for (const KeyRun &c : cases) {
        SCOPED_TRACE(c.name);
        script.load_answer = c.load;
        script.run_answer = c.run;
        // An earlier status is already waiting, which shows that the run adds its bits instead of
        // overwriting the field.
        instance()->pending_status = STATUS_RANGE;
        journal.clear();
        engine_run_key_handler(handle(), c.key);
        EXPECT_STATUS(instance()->pending_status, STATUS_RANGE | c.pending);
        // Only the names of the calls are compared here; their words are checked once after the
        // loop.
        std::vector<std::string> calls, expected;
        for (const Entry &e : journal.entries()) {
            calls.push_back(e.what);
        }
        for (const char *what : c.calls) {
            expected.push_back("ScriptEngine.bind");
            expected.push_back(what);
        }
        EXPECT_EQ(calls, expected);
    }
    // The handler's own bytes are loaded, and the key is passed to the run.
    script.load_answer = script.run_answer = STATUS_OK;
    journal.clear();
    engine_run_key_handler(handle(), 9);
    ResourceNode *handler = nullptr;
    // Fetches the handler to learn the address of its bytes, which the load call must have been
    // given along with their count, 4 for "nine". The run call then has key 9 in its first word
    // after the record, and no poll follows.
    ASSERT_STATUS(engine_find_key_handler(handle(), 9, &handler), STATUS_OK);
    const rt_word se = word(script.record());
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{bind(),
                                  {"ScriptEngine.load_handler", {se, 4, word(resource_node_raw_data(handler))}},
                                  bind(),
                                  {"ScriptEngine.run_handler", {se, 9, 0, 0, 0, 0, 0}}}));
    EXPECT_EQ(script.loaded.back(), (Bytes{'n', 'i', 'n', 'e'}));
}

TEST_F(EngineScript, AnEngineWithoutTheHandlerSlotsReportsTheMissingOperation) {
    use_names({{{9, KEY_HANDLER_KIND, "nine"}, {1, 0, "PD"}}});
    // Only the run slot is missing, yet the load must not happen either, so both slots have to be
    // checked before the first call.
    script.withdraw(SCRIPT_ENGINE_RUN_HANDLER);
    engine_run_key_handler(handle(), 9);
    EXPECT_STATUS(instance()->pending_status, STATUS_NO_OPERATION);
    EXPECT_EQ(journal.entries(), std::vector<Entry>{}) << "nothing is loaded that cannot run";
}

TEST_F(EngineScript, TheListenerRunsTheKeyHandlerANavigationEventNames) {
    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);  // the listener acts on this handle
    use_names({{{1, 0, "PD"}, {9, KEY_HANDLER_KIND, "nine"}}});
    LayerNode *layer =
        content.add_layer(static_cast<PageNode *>(node_as(root_node_child(content.root(), 0), NODE_PAGE)));
    // The instance's own listener is called directly through its operation table, the way a player
    // would report a navigation event.
    PluginHead *sink = &instance()->listener.head;
    auto notice = rt::plugin_fn<rt::op::SinkOnNavigationEvent>(sink);
    ASSERT_NE(notice, nullptr);
    journal.clear();
    // The low part of the event is the key: 0x80400009 runs the handler of key 9, while 0x80400008
    // below asks for key 8, which has none. That failure is left in pending_status.
    notice(sink, player(), layer, 0x80400009u);
    EXPECT_NE(journal.find("ScriptEngine.run_handler", {word(script.record()), 9, 0, 0, 0, 0, 0}), -1);
    EXPECT_STATUS(instance()->pending_status, STATUS_OK);
    notice(sink, player(), layer, 0x80400008u);
    EXPECT_STATUS(instance()->pending_status, STATUS_NOT_FOUND);
}
