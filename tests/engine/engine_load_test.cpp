#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/engine_internal.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/engine_plugins.h"
#include "support/status_names.h"
#include "support/zip_writer.h"

using testkit::Entry;
using testkit::word;

namespace {

rt_status journal_page_changed(PluginHead *hook, rt_word zero) {
    testkit::RecordingRenderHook::self<testkit::RecordingRenderHook>(hook).journal->add("RenderHook.page_changed",
                                                                                        {word(hook), zero});
    return STATUS_OK;
}

class EngineUnload : public testkit::EngineFixture {
protected:
    // A table reference as a load leaves it in the instance.
    TableNode *loaded_table() {
        TableNode *table = table_node_create(nullptr, allocator);
        node_addref(RT_NODE(table));
        return table;
    }

    testkit::EnginePlugins plugins{journal, allocator};
    testkit::ContentBuilder content{allocator};
};

}  // namespace

TEST_F(EngineUnload, TakesTheContentOutAndLeavesThePlayState) {
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_SCRIPT_ENGINE), STATUS_OK);
    ASSERT_STATUS(plugins.set(handle(), PLUGIN_RENDER_HOOK), STATUS_OK);
    plugins.render_hook.offer<rt::op::HookPageChanged>(&journal_page_changed);
    EngineInstance *e = instance();
    ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
    TableNode **const tables[] = {&e->table_1, &e->table_2, &e->table_3, &e->table_4, &e->table_5,
                                  &e->table_6, &e->table_7, &e->table_8, &e->table_9, &e->table_10};
    for (TableNode **table : tables) {
        *table = loaded_table();
    }
    TableNode *shared = e->table_6;
    node_addref(RT_NODE(shared));  // someone else holds it too
    e->collected_nodes = static_cast<ElementNode **>(allocator.get()->ops->alloc(allocator, 3 * sizeof(void *)));
    e->collected_count = 3;
    e->last_page = 2;
    e->play_state = PLAY_PAUSED;
    e->page_request = 4;
    e->history[1] = 3;
    e->history_pos = 1;
    e->resolver_context = word(e);
    journal.clear();

    ASSERT_STATUS(engine_unload(handle()), STATUS_OK);
    for (TableNode **table : tables) {
        EXPECT_EQ(*table, nullptr);
    }
    EXPECT_EQ(shared->header.refs, 1u) << "each table reference released once";
    EXPECT_EQ(player()->root, nullptr);
    EXPECT_EQ(e->collected_nodes, nullptr);
    EXPECT_EQ(e->collected_count, 0u);
    EXPECT_EQ(e->last_page, 0);
    EXPECT_EQ(journal.entries(), (std::vector<Entry>{
                                     {"ScriptEngine.close", {word(plugins.script_engine.record())}},
                                     {"RenderHook.page_changed", {word(plugins.render_hook.record()), 0}},
                                 }));
    EXPECT_EQ(e->play_state, static_cast<uint32_t>(PLAY_PAUSED));
    EXPECT_EQ(e->page_request, 4);
    EXPECT_EQ(e->history[1], 3);
    EXPECT_EQ(e->history_pos, 1);
    EXPECT_EQ(e->resolver_context, word(e));
    node_release(RT_NODE(shared));

    // Unloading what is already unloaded does it all again, harmlessly.
    journal.clear();
    EXPECT_STATUS(engine_unload(handle()), STATUS_OK);
    EXPECT_EQ(journal.entries().size(), 2u);
}

TEST_F(EngineUnload, ClosesAPackageALazyLoadKept) {
    testkit::ZipWriter zip;
    zip.add("SERIDATA.KRL", {1, 2, 3});
    const testkit::Bytes archive = zip.build().bytes;
    ContentSet &set = instance()->content;
    const size_t before = allocator.live_blocks();
    auto *copy = static_cast<uint8_t *>(allocator.get()->ops->alloc(allocator, archive.size()));
    std::copy(archive.begin(), archive.end(), copy);
    set.package_bytes = copy;
    set.package_length = static_cast<uint32_t>(archive.size());
    set.copied = 1;
    set.package = package_open_buffer(allocator, copy, set.package_length);
    ASSERT_NE(set.package, nullptr);
    ASSERT_STATUS(engine_unload(handle()), STATUS_OK);
    EXPECT_EQ(set.package, nullptr);
    EXPECT_EQ(set.package_bytes, nullptr);
    EXPECT_EQ(allocator.live_blocks(), before) << "the reader and the private copy are gone";
}

TEST(EngineUnloadArguments, AnEmptyHandleIsABadArgument) {
    EngineInstance *empty = nullptr;
    EXPECT_STATUS(engine_unload(nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_unload(&empty), STATUS_BAD_ARGUMENT);
}

TEST(EngineLoadStatus, OddStatusesAreOutOfMemoryAndOthersBadData) {
    const struct {
        rt_status in, out;
    } cases[] = {
        {STATUS_OK, STATUS_OK},     {STATUS_NO_MEMORY, STATUS_NO_MEMORY},   {STATUS_ABORTED, STATUS_BAD_DATA},
        {0x0003, STATUS_NO_MEMORY}, {STATUS_BAD_ARGUMENT, STATUS_BAD_DATA}, {STATUS_NOT_FOUND, STATUS_BAD_DATA},
        {0xFFFF, STATUS_NO_MEMORY},
    };
    for (const auto &c : cases) {
        EXPECT_STATUS(rt::engine_map_load_status(c.in), c.out) << "from " << c.in;
    }
}
