/*
 * Exercises loading and unloading content in an engine instance, and the resolver that serves
 * resources from a package the instance keeps open. The unload tests fill the instance by hand and
 * check what is cleared and what stays. The load tests build packages in memory from a small
 * scene, feed them in as a stream or through a reader double, and compare nodes, flags, journal
 * entries and live allocation counts. Damaged packages, failing readers and failing allocations
 * must leave nothing loaded. The resolver tests open their own archive and look entries up by
 * index or by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_internal.h"
#include "engine/engine_load_internal.h"
#include "engine/load_fixture.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/engine_plugins.h"
#include "support/load_scene.h"
#include "support/oom_sweep_after.h"
#include "support/status_names.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"

using testkit::Entry;
using testkit::word;

namespace {

// Writes into the journal of the double behind the hook, so the call lands in one ordered list
// with the script engine's entries. The second word is logged as received, which lets the test
// check that it is 0.
rt_status journal_page_changed(PluginHead *hook, rt_word zero) {
    testkit::RecordingRenderHook::self<testkit::RecordingRenderHook>(hook).journal->add("RenderHook.page_changed",
                                                                                        {word(hook), zero});
    return STATUS_OK;
}

class EngineUnload : public testkit::EngineFixture {
protected:
    // A table reference as a load leaves it in the instance.
    TableNode *loaded_table() {
        // A new table starts with a count of zero, so the addref makes the instance's reference
        // the only one. The unload test depends on that start: 0, plus 1 here, plus 1 for the
        // extra holder, minus 1 at unload, leaves 1.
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
    // Keep the pointer in a local, because the unload sets the slot itself to null and the count
    // has to be read afterwards.
    TableNode *shared = e->table_6;
    node_addref(RT_NODE(shared));  // someone else holds it too
    // The array comes from the instance's own allocator. Its three slots are never written here:
    // the test sets up an array and a count, not nodes.
    e->collected_nodes = static_cast<ElementNode **>(allocator.get()->ops->alloc(allocator, 3 * sizeof(void *)));
    e->collected_count = 3;
    e->last_page = 2;
    e->play_state = PLAY_PAUSED;
    // These values are all non-zero so that a reset would show. They are expected back unchanged,
    // while the page number set above them must return to 0.
    e->page_request = 4;
    e->history[1] = 3;
    e->history_pos = 1;
    e->resolver_context = word(e);
    // Drop whatever the setup logged, since the comparison after the unload is against the whole
    // journal.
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
    // Comparing the full list also fixes the order, script engine first and page change second,
    // and rules out further calls.
    EXPECT_EQ(journal.entries(), (std::vector<Entry>{
                                     {"ScriptEngine.close", {word(plugins.script_engine.record())}},
                                     {"RenderHook.page_changed", {word(plugins.render_hook.record()), 0}},
                                 }));
    EXPECT_EQ(e->play_state, static_cast<uint32_t>(PLAY_PAUSED));
    EXPECT_EQ(e->page_request, 4);
    EXPECT_EQ(e->history[1], 3);
    EXPECT_EQ(e->history_pos, 1);
    EXPECT_EQ(e->resolver_context, word(e));
    // The last reference is the test's own, so it may go only after the count has been read.
    node_release(RT_NODE(shared));

    // Unloading what is already unloaded does it all again, harmlessly.
    journal.clear();
    // Root and tables are already null this time, yet both plugins are called again, hence two
    // entries.
    EXPECT_STATUS(engine_unload(handle()), STATUS_OK);
    EXPECT_EQ(journal.entries().size(), 2u);
}

TEST_F(EngineUnload, ClosesAPackageALazyLoadKept) {
    testkit::ZipWriter zip;
    zip.add("SERIDATA.KRL", {1, 2, 3});
    const testkit::Bytes archive = zip.build().bytes;
    ContentSet &set = instance()->content;
    // Counted before the private copy and the reader exist, so both have to be freed for the
    // number to come back.
    const size_t before = allocator.live_blocks();
    // The copy must be taken from the instance's allocator, because the unload is expected to give
    // it back there.
    auto *copy = static_cast<uint8_t *>(allocator.get()->ops->alloc(allocator, archive.size()));
    std::copy(archive.begin(), archive.end(), copy);
    set.package_bytes = copy;
    set.package_length = static_cast<uint32_t>(archive.size());
    // Marks the bytes as belonging to the set. The block count at the end holds only if the unload
    // frees them as well as closing the package.
    set.copied = 1;
    set.package = package_open_buffer(allocator, copy, set.package_length);
    ASSERT_NE(set.package, nullptr);
    ASSERT_STATUS(engine_unload(handle()), STATUS_OK);
    EXPECT_EQ(set.package, nullptr);
    EXPECT_EQ(set.package_bytes, nullptr);
    EXPECT_EQ(allocator.live_blocks(), before) << "the reader and the private copy are gone";
}

// Two ways to have no engine: a null handle, and a handle whose slot holds no instance. Neither
// may be followed any further, so the test needs no fixture.
TEST(EngineUnloadArguments, AnEmptyHandleIsABadArgument) {
    EngineInstance *empty = nullptr;
    EXPECT_STATUS(engine_unload(nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_unload(&empty), STATUS_BAD_ARGUMENT);
}

TEST(EngineLoadStatus, OddStatusesAreOutOfMemoryAndOthersBadData) {
    // OK and out of memory pass through unchanged, and the other named failures become bad data.
    // The bare numbers 0x0003 and 0xFFFF come out as out of memory, so an unlisted status cannot
    // be assumed to mean damaged content.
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

// ---- Loading ----

namespace {

using engine_test::From;
using testkit::Bytes;

class EngineLoad : public engine_test::LoadFixture {
protected:
    // Each test gets a fresh fixture, so a test may change its scene, as the version test does,
    // without affecting the others.
    testkit::Scene scene = testkit::two_page_scene();
};

// The scene's package in each form a load takes.
struct Form {
    const char *what;
    From from;
    // A plain function pointer, so the lambdas in the table cannot capture. The folder is passed
    // to each of them, though only the folder form uses it.
    Bytes (*make)(const testkit::Scene &, testkit::TempFolder &);
};

const Form kForms[] = {
    {"ZIP, stream", From::stream, [](const testkit::Scene &s, testkit::TempFolder &) { return s.zip(); }},
    {"ZIP stored, file", From::file, [](const testkit::Scene &s, testkit::TempFolder &) { return s.zip(0); }},
    {"wrapped, stream", From::stream,
     [](const testkit::Scene &s, testkit::TempFolder &) { return testkit::wrap_package(s.zip()); }},
    {"wrapped, file", From::file,
     [](const testkit::Scene &s, testkit::TempFolder &) { return testkit::wrap_package(s.zip()); }},
    {"folder, file", From::file,
     [](const testkit::Scene &s, testkit::TempFolder &folder) {
         // Here the content stream and the entries become separate files on disk, and what gets
         // loaded is the package the folder helper returns for them.
         folder.write(CONTENT_STREAM_ENTRY, s.stream().build());
         for (const auto &entry : s.entries()) {
             folder.write(entry.first, entry.second);
         }
         return folder.package();
     }},
};

// The index counts from zero, so group 1 of a table ordered by page belongs to the second page.
GroupNode *group_of(TableNode *table, uint32_t index) {
    return static_cast<GroupNode *>(node_as(table_node_child(table, index), NODE_GROUP));
}

}  // namespace

TEST_F(EngineLoad, EveryFormBindsTheRootAndTheTables) {
    // Taken once, before the first form. Each pass must return to it after its unload, so a leak
    // in one form cannot hide in the next.
    const size_t baseline = allocator.live_blocks();
    for (const Form &form : kForms) {
        SCOPED_TRACE(form.what);
        // Declared inside the loop, so each form has a folder of its own that still exists while
        // the load runs.
        testkit::TempFolder folder;
        ASSERT_STATUS(load(form.make(scene, folder), 0, form.from), STATUS_OK);
        EngineInstance *e = instance();
        ASSERT_NE(player()->root, nullptr);
        EXPECT_EQ(root_node_child_count(player()->root), 2u);
        EXPECT_EQ(player()->page, 0u);
        EXPECT_EQ(player()->root->header.refs, 1u) << "the player's reference alone";
        TableNode *const present[] = {e->table_1, e->table_2, e->table_3, e->table_4, e->table_5, e->table_6};
        for (TableNode *table : present) {
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->header.refs, 1u) << "the instance's reference alone";
        }
        EXPECT_EQ(table_node_child_count(e->table_6), 2u) << "elements by page";
        EXPECT_EQ(group_node_child_count(group_of(e->table_6, 1)), 2u);
        EXPECT_EQ(e->table_7, nullptr);
        EXPECT_EQ(e->table_10, nullptr) << "page image lists only for lazy loads";
        EXPECT_EQ(e->resolver, nullptr);
        EXPECT_EQ(e->content.objects, nullptr) << "the set lets go of its table";
        EXPECT_EQ(e->content.package, nullptr);
        // Eager: every image was read at load.
        GroupNode *images = group_of(e->table_2, 0);
        ASSERT_EQ(group_node_child_count(images), scene.images.size());
        for (uint32_t i = 0; i < scene.images.size(); ++i) {
            // Images are expected in scene order, with the node holding the complete file bytes
            // exactly as they were packed.
            auto *r = static_cast<ResourceNode *>(node_as(group_node_child(images, i), NODE_RESOURCE));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(Bytes(r->raw_bytes, r->raw_bytes + r->raw_size), scene.images[i].file());
        }
        // Counts files still open. The file forms do open one, so zero means it was closed again
        // before the load returned.
        EXPECT_EQ(reader.open_count, 0u);
        ASSERT_STATUS(engine_unload(handle()), STATUS_OK);
        EXPECT_EQ(allocator.live_blocks(), baseline);
    }
}

TEST_F(EngineLoad, TheFileIsReadWholeAndItsBytesFreed) {
    const Bytes package = scene.zip();
    ASSERT_STATUS(load(package, 0, From::file), STATUS_OK);
    // One open, one size query, one read for the full size, one close. The equality also fails on
    // a second read, so reading in pieces would break this test.
    EXPECT_EQ(journal.entries(), (std::vector<Entry>{
                                     {"ResourceReader.open", {kFileName.size(), 1}},
                                     {"ResourceReader.size", {}},
                                     {"ResourceReader.read", {package.size()}},
                                     {"ResourceReader.close", {}},
                                 }));
    EXPECT_EQ(reader.opened, std::vector<std::string>{kFileName});
}

TEST_F(EngineLoad, VersionAndVerificationFlags) {
    // The version bits change at two points: 0x100 counts as old content, 0x103 sets neither bit,
    // and 0x104 and 0x107 set the V104 bit. The unverified bit comes from the load flag and not
    // from the version.
    const struct {
        uint16_t version;
        uint32_t flags;
        uint32_t player_flags;
    } cases[] = {
        {0x100, 0, PLAYER_OLD_CONTENT},
        {0x103, 0, 0},
        {0x104, 0, PLAYER_CONTENT_V104},
        {0x107, LOAD_UNVERIFIED, PLAYER_CONTENT_V104 | PLAYER_UNVERIFIED},
    };
    const uint32_t version_bits = PLAYER_OLD_CONTENT | PLAYER_CONTENT_V104 | PLAYER_UNVERIFIED;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " flags " << c.flags);
        scene.version = c.version;
        // With all three bits set beforehand, a load has to clear bits as well as set them. For
        // 0x103 the result must be 0, so all three go.
        player()->flags |= version_bits;  // whatever an earlier load left
        ASSERT_STATUS(load(scene.zip(), c.flags), STATUS_OK);
        EXPECT_EQ(player()->flags & version_bits, c.player_flags);
    }
}

TEST_F(EngineLoad, ReaderFailuresLeaveNothingLoaded) {
    const size_t baseline = allocator.live_blocks();
    const Bytes package = scene.zip();
    struct Case {
        const char *what;
        std::function<void(testkit::MemoryReader &)> set;
        rt_status status;
    };
    // A reader lacking any one of its four functions is a bad argument. An open that fails passes
    // its own status through, so 0x4321 comes back unmapped. Once the file is open, a useless size
    // or a read one byte short is bad data; 0xFFFFFFFF is -1 when taken as signed.
    const Case cases[] = {
        {"no open", [](testkit::MemoryReader &r) { r.withdraw(READER_OPEN); }, STATUS_BAD_ARGUMENT},
        {"no size", [](testkit::MemoryReader &r) { r.withdraw(READER_SIZE); }, STATUS_BAD_ARGUMENT},
        {"no read", [](testkit::MemoryReader &r) { r.withdraw(READER_READ); }, STATUS_BAD_ARGUMENT},
        {"no close", [](testkit::MemoryReader &r) { r.withdraw(READER_CLOSE); }, STATUS_BAD_ARGUMENT},
        {"a failing open, answered as it is", [](testkit::MemoryReader &r) { r.open_answer = 0x4321; }, 0x4321},
        {"an empty file", [](testkit::MemoryReader &r) { r.size_answer = 0; }, STATUS_BAD_DATA},
        {"a negative size", [](testkit::MemoryReader &r) { r.size_answer = 0xFFFFFFFFu; }, STATUS_BAD_DATA},
        {"a short read", [](testkit::MemoryReader &r) { r.short_by = 1; }, STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This double lives for one pass while the engine keeps it registered. The next pass, or
        // the line after the loop, must therefore register another reader before anything is
        // loaded again.
        testkit::MemoryReader failing(journal);
        failing.files[kFileName] = package;
        c.set(failing);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, failing.record()), STATUS_OK);
        EXPECT_STATUS(engine_load_file(handle(), static_cast<uint32_t>(kFileName.size()), kFileName.data()), c.status);
        expect_unloaded();
        // Cases that fail after the open, such as the empty file and the short read, must still
        // have closed it.
        EXPECT_EQ(failing.open_count, 0u);
        EXPECT_EQ(allocator.live_blocks(), baseline);
    }
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, reader.record()), STATUS_OK);
    reader.files[kFileName] = package;
    // The name is a length and a pointer, and either one being empty is refused. The 7 further
    // down is the length of "missing", which is a valid name that the reader does not have.
    EXPECT_STATUS(engine_load_file(handle(), 0, kFileName.data()), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_load_file(handle(), 3, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_load_file(handle(), 7, "missing"), STATUS_NOT_FOUND) << "the double's open status";
    EXPECT_STATUS(engine_load_stream(handle(), nullptr), STATUS_BAD_ARGUMENT) << "no stream: a file without a name";
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, nullptr), STATUS_OK);
    EXPECT_STATUS(engine_load_file(handle(), static_cast<uint32_t>(kFileName.size()), kFileName.data()),
                  STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(load(package), STATUS_OK) << "a stream needs no reader";
}

TEST_F(EngineLoad, TheScriptEngineHearsOfANameTable) {
    testkit::RecordingScriptEngine script(journal);
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, script.record()), STATUS_OK);
    // Stale failures planted on purpose: the load has to clear both, or an old status would
    // outlive the content it came from.
    instance()->pending_status = STATUS_RANGE;
    instance()->listener_status = STATUS_RANGE;
    ASSERT_STATUS(load(scene.zip()), STATUS_OK);
    EXPECT_NE(journal.find("ScriptEngine.content_loaded", {word(script.record()), word(handle())}), -1);
    EXPECT_EQ(instance()->pending_status, 0u);
    EXPECT_EQ(instance()->listener_status, 0u);

    // The script engine's answer goes through the same kind of mapping as the load statuses: not
    // found turns into bad data, and 0x0101 into out of memory. The refusal arrives when content
    // is already loaded, and still nothing may remain.
    const struct {
        rt_status answer, status;
    } answers[] = {{STATUS_NOT_FOUND, STATUS_BAD_DATA}, {0x0101, STATUS_NO_MEMORY}};
    for (const auto &a : answers) {
        script.content_loaded_answer = a.answer;
        EXPECT_STATUS(load(scene.zip()), a.status);
        expect_unloaded();
    }
    engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, nullptr);  // the double goes before the instance
}

TEST_F(EngineLoad, ContentWithoutARootIsNotFound) {
    // Well-formed records but no root among them. This gets a status of its own, not the bad data
    // that damaged packages give.
    testkit::ContentWriter w;
    w.add(testkit::TableRec{});
    w.add(testkit::ElementRec{});
    EXPECT_STATUS(load(w.package()), STATUS_NOT_FOUND);
    expect_unloaded();
}

// A state row of a mode that sets no cells loads whatever its count, up to
// what the loader's scratch holds, and still counts in the packed counts.
TEST_F(EngineLoad, AStateRowWithoutCellsLoadsWithItsLongCount) {
    // Records are added from the innermost outwards, since each parent needs the reference of a
    // child already written. A reference to a later record is refused, as the damage table shows.
    testkit::ContentWriter w;
    testkit::StateRec state;
    state.rows = {testkit::StateRow(0, 2, {})};
    // Overwritten after construction, so that the count says 818 while the row has no cells at
    // all.
    state.rows[0].count = 818;
    testkit::ItemRec item;
    item.parts = {testkit::ItemPart{w.add(state), {}}};
    testkit::LayerRec layer;
    layer.items = {w.add(item)};
    const testkit::Ref page = w.add(testkit::PageRec{{w.add(layer)}, {}, {}});
    w.add(testkit::RootRec{{page}, {}, {}, {}});
    ASSERT_STATUS(load(w.package()), STATUS_OK);

    // Walk down from page to layer to item to state, each step taking the first child and
    // narrowing it to the expected node type.
    auto *p = static_cast<PageNode *>(node_as(root_node_child(player()->root, 0), NODE_PAGE));
    auto *l = static_cast<LayerNode *>(node_as(page_node_child(p, 0), NODE_LAYER));
    auto *i = static_cast<ItemNode *>(node_as(layer_node_child(l, 0), NODE_ITEM));
    auto *s = static_cast<StateNode *>(node_as(item_node_part(i, 0), NODE_STATE));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(state_node_row_count(s), 1);
    EXPECT_EQ(state_node_cell_count(s, 0), 0) << "the row is left as it is";
    // Only the low five bits of the count are kept: 818 is 25 * 32 + 18, so the packed count is
    // 18.
    EXPECT_EQ(state_node_packed_count(s, 0), 818u & 0x1Fu);
}

namespace {

// The scene's package with one thing broken.
struct Damage {
    const char *what;
    std::function<Bytes(const testkit::Scene &)> make;
    rt_status status;  // of a verified eager load
};

// Damages the container. The edit runs once the entries are in place and before the archive is
// built, so entry 0 is the content stream and the scene's own entries start at 1. Method 8 is
// deflate.
Bytes zip_edited(const testkit::Scene &s, const std::function<void(testkit::ZipWriter &)> &edit) {
    testkit::ZipWriter zip;
    zip.add(CONTENT_STREAM_ENTRY, s.stream().build(), 8);
    for (const auto &entry : s.entries()) {
        zip.add(entry.first, entry.second, 8);
    }
    edit(zip);
    return zip.build().bytes;
}

// Damages the records. The archive is built around the edited stream afterwards, so container and
// checksums fit together and the failure has to come from reading the content.
Bytes stream_edited(const testkit::Scene &s, const std::function<void(testkit::ContentWriter &)> &edit) {
    testkit::ContentWriter w = s.stream();
    edit(w);
    return w.package(s.entries());
}

// Cases run from the container inwards to single records. Where two fields state the same thing,
// as with the entry counts, both are set to 9, so they agree with each other and only the real
// listing contradicts them.
const Damage kDamage[] = {
    {"not a package", [](const testkit::Scene &) { return testkit::bytes_of("hello, not an archive"); },
     STATUS_BAD_DATA},
    {"the stream's CRC", [](const testkit::Scene &s) { return zip_edited(s, [](auto &z) { z.entry(0).crc = 7; }); },
     STATUS_BAD_DATA},
    {"an image's CRC", [](const testkit::Scene &s) { return zip_edited(s, [](auto &z) { z.entry(2).crc = 7; }); },
     STATUS_BAD_DATA},
    {"more entries counted than listed",
     [](const testkit::Scene &s) { return zip_edited(s, [](auto &z) { z.entries_here = z.entry_count = 9; }); },
     STATUS_BAD_DATA},
    {"a declared size deflate cannot reach",
     [](const testkit::Scene &s) { return zip_edited(s, [](auto &z) { z.entry(0).uncompressed_size = 0xFFFFFF00u; }); },
     STATUS_BAD_DATA},
    {"an encrypted stream",
     [](const testkit::Scene &s) { return zip_edited(s, [](auto &z) { z.entry(0).extra_flags = 1; }); },
     STATUS_BAD_DATA},
    {"corrupt deflate data",
     [](const testkit::Scene &s) {
         testkit::ZipArchive a = s.stream().archive(s.entries(), 8);
         // Flips bits in the fourth byte of the first entry's compressed data and leaves every
         // header field as it was.
         a.bytes[a.layout.data[0] + 3] ^= 0x5A;
         return a.bytes;
     },
     STATUS_BAD_DATA},
    {"a missing image entry",
     [](const testkit::Scene &s) {
         // The stream is written from a scene whose last image names an entry that is not there,
         // but it is packed with the original entries. The reference is therefore left without a
         // target.
         testkit::Scene less = s;
         less.images.back().entry = "img/nowhere.png";
         return less.stream().package(s.entries());
     },
     STATUS_BAD_DATA},
    {"no content stream",
     [](const testkit::Scene &s) {
         // The stream data is intact but stored under a different entry name, so the load cannot
         // find it.
         testkit::ZipWriter zip;
         zip.add("other.dat", s.stream().build());
         return zip.build().bytes;
     },
     STATUS_BAD_DATA},
    {"a bad magic", [](const testkit::Scene &s) { return stream_edited(s, [](auto &w) { w.magic = "QK"; }); },
     STATUS_BAD_DATA},
    {"version 0x200, unsupported",
     [](const testkit::Scene &s) { return stream_edited(s, [](auto &w) { w.version = 0x200; }); }, STATUS_BAD_DATA},
    {"a record count the stream cannot hold",
     [](const testkit::Scene &s) { return stream_edited(s, [](auto &w) { w.record_count = 0x10000000u; }); },
     STATUS_BAD_DATA},
    {"a record longer than the stream",
     [](const testkit::Scene &s) {
         return stream_edited(s, [](auto &w) { w.add_raw(9, testkit::Bytes{}, 0x7FFFFFFFu); });
     },
     STATUS_BAD_DATA},
    {"a child reference forward",
     [](const testkit::Scene &s) {
         // Record 0x7FFF has not been written when the page refers to it, and children must come
         // before their parents.
         return stream_edited(s, [](auto &w) { w.add(testkit::PageRec{{testkit::Ref::number(0x7FFF)}, {}, {}}); });
     },
     STATUS_BAD_DATA},
    {"a wrapped header without an archive",
     [](const testkit::Scene &) { return testkit::wrap_package(testkit::bytes_of("no zip here")); }, STATUS_BAD_DATA},
};

}  // namespace

TEST_F(EngineLoad, DamagedPackagesLoadNothingAndTheNextGoodOneLoads) {
    // Measured with nothing loaded. From the second case on, the damaged load meets content left
    // by the good load below, so reaching this count shows that a failed load also discards what
    // was there before.
    const size_t baseline = allocator.live_blocks();
    for (const Damage &d : kDamage) {
        SCOPED_TRACE(d.what);
        const Bytes package = d.make(scene);
        for (From from : {From::stream, From::file}) {
            SCOPED_TRACE(engine_test::from_name(from));
            EXPECT_STATUS(load(package, 0, from), d.status);
            expect_unloaded();
            EXPECT_EQ(allocator.live_blocks(), baseline);
        }
        // Shows that the instance still works after the failures, and leaves content in place for
        // the next case.
        ASSERT_STATUS(load(scene.zip()), STATUS_OK);
        ASSERT_NE(player()->root, nullptr);
    }
}

TEST_F(EngineLoad, UnverifiedLoadsReadPastABadCrc) {
    // Entry 2 is an image, so the content stream itself passes its check. The same package then
    // fails or loads depending on the flags alone.
    const Bytes package = zip_edited(scene, [](auto &z) { z.entry(2).crc = 7; });
    EXPECT_STATUS(load(package, 0), STATUS_BAD_DATA);
    EXPECT_STATUS(load(package, LOAD_UNVERIFIED), STATUS_OK);
    EXPECT_STATUS(load(package, LOAD_LAZY_RELEASE), STATUS_OK) << "lazy: the image is not read yet";
}

TEST_F(EngineLoad, ALoadFromInsideAStepIsRefused) {
    // The guard stands for a running step and lasts until the end of the test, so the load meets
    // an instance that is already busy.
    rt::EngineGuard guard(instance());
    EXPECT_STATUS(load(scene.zip()), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(player()->root, nullptr);
}

namespace {

// An engine with a reader and a decoder, made before the sweep's failures
// begin.
struct LoadRig {
    explicit LoadRig(testkit::TrackingAllocator &a) : reader(journal), decoder(journal) {
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_STATUS(engine_create(&slot, a), STATUS_OK);
        engine_set_plugin(&slot, PLUGIN_RESOURCE_READER, reader.record());
        engine_set_plugin(&slot, PLUGIN_IMAGE_DECODER, decoder.record());
        engine_apply_plugins(&slot, 0);
    }
    // The destructor body runs before the members are destroyed, so the reader and decoder doubles
    // are still alive while the engine shuts down.
    ~LoadRig() { engine_destroy(&slot); }

    // Declared ahead of the doubles, which are constructed with it.
    testkit::Journal journal;
    testkit::MemoryReader reader;
    testkit::RecordingDecoder decoder;
    EngineInstance *slot = nullptr;
};

}  // namespace

TEST(EngineLoadMemory, EveryLoadFormUnderFailingAllocations) {
    const testkit::Scene scene = testkit::two_page_scene();
    const Bytes package = scene.zip();
    // Eager and lazy loads, each from stream and from file, give four sweeps in all.
    for (uint32_t flags : {0u, uint32_t{LOAD_LAZY_RELEASE | LOAD_LAZY_LOCK}}) {
        for (From from : {From::stream, From::file}) {
            SCOPED_TRACE(testing::Message() << engine_test::from_name(from) << ", flags " << flags);
            testkit::oom_sweep_after<LoadRig>([&](LoadRig &rig, testkit::TrackingAllocator &a) {
                testkit::TestStream stream(package);
                rig.reader.files["p"] = package;
                rt_status status = from == From::stream ? engine_load_stream_flags(&rig.slot, stream, flags)
                                                        : engine_load_file_flags(&rig.slot, 1, "p", flags);
                // The sweep repeats this body with failures at different points. A pass where an
                // allocation failed must report out of memory and keep nothing, not even the
                // package a lazy load would hold on to. A pass without a failure must succeed.
                if (a.failures_injected() != 0) {
                    EXPECT_STATUS(status, STATUS_NO_MEMORY);
                    EXPECT_EQ(rig.slot->player.root, nullptr);
                    EXPECT_EQ(rig.slot->table_6, nullptr);
                    EXPECT_EQ(rig.slot->content.package, nullptr);
                } else {
                    EXPECT_STATUS(status, STATUS_OK);
                }
                // The stream is local to this body, while the rig and its engine outlive it.
                EXPECT_STATUS(engine_unload(&rig.slot), STATUS_OK);  // before the stream goes
            });
        }
    }
}

// ---- The resolver ----

namespace {

// The package resolver over a kept package: entries SERIDATA.KRL, six
// numbered ones, and "damaged" with a false CRC.
class PackageResolver : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        testkit::ZipWriter zip;
        // Adding this first puts it at index 0, so "entry1" to "entry6" sit at indexes 1 to 6 and
        // "damaged" at 7.
        zip.add(CONTENT_STREAM_ENTRY, {0});
        for (int i = 1; i <= 6; ++i) {
            // Entry n holds n bytes of value n, so the resolved bytes alone tell which entry was
            // found.
            zip.add("entry" + std::to_string(i), Bytes(static_cast<size_t>(i), static_cast<uint8_t>(i)));
        }
        zip.add("damaged", {1, 2, 3}, 0).crc = 9;
        // Held in a member so that the buffer stays in place for as long as the fixture has the
        // package open over it.
        archive = zip.build().bytes;
        instance()->content.package =
            package_open_buffer(allocator, archive.data(), static_cast<uint32_t>(archive.size()));
        ASSERT_NE(instance()->content.package, nullptr);
    }

    struct Resolved {
        rt_status status;
        Bytes bytes;
        uint32_t mode;
    };

    // Resolves one key and copies the result out, so the tests never handle the block themselves.
    // The key is either a name or four raw bytes holding an index.
    Resolved resolve(const char *key) {
        // 99 is a starting value that cannot be mistaken for the 2 the test expects to be written.
        uint32_t size = 0, mode = 99;
        uint8_t *bytes = nullptr;
        // The braces evaluate from left to right, so the mode is copied after the call has filled
        // it in. Reordering the fields of the struct would break that.
        Resolved r{rt::engine_resolve_resource(word(instance()), key, &size, &bytes, &mode), {}, mode};
        // Size and block are used only on success. After a failure there is nothing to copy or
        // free.
        if (r.status == STATUS_OK) {
            r.bytes.assign(bytes, bytes + size);
            allocator.get()->ops->free(allocator, bytes);  // the caller's to free
        }
        return r;
    }

    Bytes archive;
};

}  // namespace

TEST_F(PackageResolver, IndexKeysAndNameKeys) {
    // The four bytes are a number with the high byte first, counting entries from 1. So 7 means
    // index 6, which is "entry6" because the content stream takes index 0.
    const char index_7[4] = {0, 0, 0, 7};
    Resolved r = resolve(index_7);
    ASSERT_STATUS(r.status, STATUS_OK);
    EXPECT_EQ(r.bytes, Bytes(6, 6)) << "entry index 6: the sixth numbered entry";
    EXPECT_EQ(r.mode, 2u) << "the caller owns the block";
    r = resolve("entry2");
    ASSERT_STATUS(r.status, STATUS_OK);
    EXPECT_EQ(r.bytes, Bytes(2, 2));

    // Reads as 256, far beyond the eight entries; with the low byte first it would be 65536
    // instead.
    const char index_256[4] = {0, 0, 1, 0};
    const char index_0[4] = {0, 0, 0, 0};
    EXPECT_STATUS(resolve(index_256).status, STATUS_NOT_FOUND);
    EXPECT_STATUS(resolve(index_0).status, STATUS_NOT_FOUND) << "no index: an empty name";
    EXPECT_STATUS(resolve("entry9").status, STATUS_NOT_FOUND);

    // By index the CRC is checked unless the player reads unverified; by
    // name it never is.
    const char damaged[4] = {0, 0, 0, 8};
    // The failed check is reported as not found rather than bad data. Key 8 is index 7, the same
    // entry that resolves by name on the next line.
    EXPECT_STATUS(resolve(damaged).status, STATUS_NOT_FOUND);
    EXPECT_STATUS(resolve("damaged").status, STATUS_OK);
    // The package stays open as it is, so the flag must be looked at when resolving and not only
    // when the package was opened.
    player()->flags |= PLAYER_UNVERIFIED;
    EXPECT_STATUS(resolve(damaged).status, STATUS_OK);
}

TEST_F(PackageResolver, NoContextOrNoKeptPackage) {
    uint32_t size = 0, mode = 0;
    uint8_t *bytes = nullptr;
    // A context of 0 is refused, and so is a missing place for the size, even with a valid key and
    // an open package.
    EXPECT_STATUS(rt::engine_resolve_resource(0, "entry1", &size, &bytes, &mode), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(rt::engine_resolve_resource(word(instance()), "entry1", nullptr, &bytes, &mode), STATUS_BAD_ARGUMENT);
    // Close first, then clear the pointer: the instance holds the handle to the reader, and it
    // must not keep one that has been closed.
    package_close(instance()->content.package);
    instance()->content.package = nullptr;
    EXPECT_STATUS(resolve("entry1").status, STATUS_UNSUPPORTED) << "what a resolve after an eager load meets";
}

TEST_F(PackageResolver, OutOfMemoryIsReported) {
    // Armed only now, after the setup has made its allocations, so the first one made by the
    // resolve itself fails.
    allocator.fail_from(1);
    EXPECT_STATUS(resolve("entry3").status, STATUS_NO_MEMORY);
    // Let allocations succeed again before the fixture is torn down.
    allocator.fail_never();
}
