#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/oom_sweep.h"
#include "support/plugin_doubles.h"
#include "support/registry_double.h"
#include "support/tracking_allocator.h"

using testkit::Journal;
using testkit::TrackingAllocator;

namespace {

// A plug-in of any type: a head and a full-length table.
using AnyPlugin = testkit::PluginDouble<16>;

// Makes n player records that share one tracking allocator. The destructor body runs before the
// members are destroyed, so the records go back while the allocator still exists. Plug-in lists
// made by these players use the same allocator and must be emptied by the test itself.
struct Players {
    TrackingAllocator allocator;
    std::vector<PlayerRec *> players;

    explicit Players(int n) {
        for (int i = 0; i < n; ++i) {
            players.push_back(player_rec_create(nullptr, allocator));
        }
    }
    ~Players() {
        for (PlayerRec *p : players) {
            player_rec_destroy(p);
        }
    }
    // No range check: a test must ask for at least as many players as its highest index plus one.
    PlayerRec *operator[](int i) { return players[static_cast<size_t>(i)]; }
};

// The players listed in a record, as indices into `players`.
std::vector<int> listed(const PluginHead &record, Players &players) {
    // The result keeps the record's order and repeats a player that is listed twice, so one
    // comparison covers order and uniqueness. A pointer that matches none of the players adds
    // nothing. With a count of 0 the list pointer is not read, so a freed, null list gives an
    // empty result.
    std::vector<int> out;
    for (uint32_t i = 0; i < record.count; ++i) {
        for (size_t k = 0; k < players.players.size(); ++k) {
            if (record.players[i] == players.players[k]) {
                out.push_back(static_cast<int>(k));
            }
        }
    }
    return out;
}

struct ListStep {
    bool attach;
    int player;
    // Compared for attach steps only; detach gives no status, so the value in a detach step has no
    // effect.
    rt_status expect;
};

struct ListCase {
    const char *name;
    std::vector<ListStep> steps;
    // Expected indices in list order. It must not be empty, because the test requires the list to
    // exist after the last step, and it also tells the test whom to detach at the end.
    std::vector<int> listed;
};

}  // namespace

TEST(PlayerRecList, AttachAndDetachKeepOrderedUniqueEntries) {
    std::vector<ListStep> ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back({true, i, STATUS_OK});
    }
    std::vector<ListStep> eleven = ten;
    // Indices 0 to 9 fill the ten places, so index 10 is the first to be refused.
    eleven.push_back({true, 10, STATUS_INDEX});
    const ListCase cases[] = {
        {"same player twice", {{true, 0, 0}, {true, 0, 0}}, {0}},
        {"eleventh player refused", eleven, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"detach the middle of three", {{true, 0, 0}, {true, 1, 0}, {true, 2, 0}, {false, 1, 0}}, {0, 2}},
        {"detach the first of three", {{true, 0, 0}, {true, 1, 0}, {true, 2, 0}, {false, 0, 0}}, {1, 2}},
        {"detach a player not listed", {{true, 0, 0}, {false, 1, 0}}, {0}},
        {"last detach, then attach again", {{true, 0, 0}, {false, 0, 0}, {true, 1, 0}}, {1}},
        {"a full list frees a place",
         [&] {
             // Starts from the full list 0 to 9 with player 10 refused. Detaching 4 closes the
             // gap, leaving nine entries, and the second attempt with player 10 then succeeds and
             // lands at the end: 0, 1, 2, 3, 5, 6, 7, 8, 9, 10.
             auto s = eleven;
             s.push_back({false, 4, 0});
             s.push_back({true, 10, 0});
             return s;
         }(),
         {0, 1, 2, 3, 5, 6, 7, 8, 9, 10}},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Eleven players cover the highest index in the table, 10. Players and plug-in are new for
        // each case, so no list carries over.
        Players players(11);
        Journal journal;
        AnyPlugin plugin(journal);
        for (const ListStep &step : c.steps) {
            if (step.attach) {
                EXPECT_EQ(player_rec_attach(players[step.player], plugin.record()), step.expect);
            } else {
                player_rec_detach(players[step.player], plugin.record());
            }
        }
        EXPECT_EQ(listed(plugin.head, players), c.listed);
        // Stops the test here on a null list, since the loop below reads through the pointer.
        ASSERT_NE(plugin.head.players, nullptr);
        // Places after the last entry must be null again. After detaching the middle of three the
        // count is 2, so the check starts at entry 2, where the moved player used to be.
        for (uint32_t i = plugin.head.count; i < PLUGIN_PLAYER_MAX; ++i) {
            EXPECT_EQ(plugin.head.players[i], nullptr) << "entry " << i;
        }
        // Detaching the remaining players frees the list while the allocator behind it is still
        // alive.
        for (int p : c.listed) {
            player_rec_detach(players[p], plugin.record());
        }
    }
}

TEST(PlayerRecList, LastDetachFreesTheList) {
    Players players(1);
    Journal journal;
    AnyPlugin plugin(journal);
    // Taken after the player exists, so the blocks of its creation are left out and the one extra
    // block after the attach is the list.
    size_t before = players.allocator.live_blocks();
    ASSERT_EQ(player_rec_attach(players[0], plugin.record()), STATUS_OK);
    EXPECT_EQ(players.allocator.live_blocks(), before + 1);
    player_rec_detach(players[0], plugin.record());
    EXPECT_EQ(plugin.head.players, nullptr);
    EXPECT_EQ(plugin.head.count, 0u);
    EXPECT_EQ(players.allocator.live_blocks(), before);
}

// The list is made on the attach of a, from the first allocator, but b is the last to leave and
// carries the second. Freeing through the detaching player's allocator would hand the block to the
// wrong one.
TEST(PlayerRecList, ListGoesBackToTheAllocatorThatMadeIt) {
    TrackingAllocator first;
    TrackingAllocator second;
    PlayerRec *a = player_rec_create(nullptr, first);
    PlayerRec *b = player_rec_create(nullptr, second);
    Journal journal;
    AnyPlugin plugin(journal);
    ASSERT_EQ(player_rec_attach(a, plugin.record()), STATUS_OK);
    ASSERT_EQ(player_rec_attach(b, plugin.record()), STATUS_OK);
    // The player that caused the allocation must leave first; in the other order both allocators
    // would be the same and the test would prove nothing.
    player_rec_detach(a, plugin.record());
    player_rec_detach(b, plugin.record());
    EXPECT_EQ(plugin.head.players, nullptr);
    EXPECT_TRUE(first.misuse().empty());
    EXPECT_TRUE(second.misuse().empty());
    player_rec_destroy(a);
    player_rec_destroy(b);
}

TEST(PlayerRecList, AttachFailures) {
    Journal journal;
    AnyPlugin plugin(journal);
    EXPECT_EQ(player_rec_attach(nullptr, plugin.record()), STATUS_BAD_ARGUMENT);
    // A cleared record has no allocator, so it cannot pay for a plug-in's first list. It owns
    // nothing and is not destroyed.
    PlayerRec bare;
    player_rec_clear(&bare);
    EXPECT_EQ(player_rec_attach(&bare, plugin.record()), STATUS_BAD_ARGUMENT) << "no allocator for a first list";
    EXPECT_EQ(plugin.head.players, nullptr);

    Players players(1);
    // A null plug-in is accepted as nothing to attach, while a null player is an error.
    EXPECT_EQ(player_rec_attach(players[0], nullptr), STATUS_OK);
    // Armed after the player has been created, so the failure hits the list allocation of the next
    // attach. The head must then stay as it was, with no list and a count of 0.
    players.allocator.fail_at(1);
    EXPECT_EQ(player_rec_attach(players[0], plugin.record()), STATUS_NO_MEMORY);
    EXPECT_EQ(plugin.head.players, nullptr);
    EXPECT_EQ(plugin.head.count, 0u);
    // Detach has no status to report; a null on either side must simply return.
    player_rec_detach(nullptr, plugin.record());
    player_rec_detach(players[0], nullptr);
}

namespace {

using Setter = rt_status (*)(PlayerRec *, PluginHead *);

struct SlotCase {
    const char *name;
    Setter set;
    // Pointer to the member that the setter fills, so one loop can read the slot of whichever case
    // is running through p->*c.slot.
    PluginHead *PlayerRec::*slot;
};

// Pairs a setter with the field it must write. Two tests walk this table: one for the replace
// rules, one that fills the slots before a destroy. A new row is covered by both.
const SlotCase kSlots[] = {
    {"event sink", player_set_event_sink, &PlayerRec::event_sink},
    {"kind C0", player_set_kind_c0_handler, &PlayerRec::kind_c0_handler},
    {"kind 44", player_set_kind44_handler, &PlayerRec::kind44_handler},
    {"font engine", player_set_font_engine, &PlayerRec::font_engine},
    {"kind 08", player_set_kind08_handler, &PlayerRec::kind08_handler},
    {"image decoder", player_set_image_decoder, &PlayerRec::image_decoder},
    {"command sink", player_set_command_sink, &PlayerRec::command_sink},
    {"key source", player_set_key_source, &PlayerRec::key_source},
    {"resource registry", player_set_resource_registry, &PlayerRec::resource_registry},
    {"frame handler", player_set_frame_handler, &PlayerRec::frame_handler},
};

}  // namespace

TEST(PlayerRecSlots, EverySetterAttachesNewDetachesOldAndRefusesTablelessRecords) {
    for (const SlotCase &c : kSlots) {
        SCOPED_TRACE(c.name);
        // Player 0 owns the slot under test; players 1 to 10 exist only to fill a plug-in's list.
        Players players(11);
        PlayerRec *p = players[0];
        // Remembered instead of assuming null, because the frame handler slot already holds the
        // player's own handler after creation.
        PluginHead *initial = p->*c.slot;
        Journal journal;
        AnyPlugin one(journal);
        AnyPlugin two(journal);
        AnyPlugin tableless(journal);
        tableless.drop_table();

        EXPECT_EQ(c.set(nullptr, one.record()), STATUS_BAD_ARGUMENT);
        EXPECT_EQ(c.set(p, tableless.record()), STATUS_BAD_ARGUMENT);
        EXPECT_EQ(p->*c.slot, initial);

        ASSERT_EQ(c.set(p, one.record()), STATUS_OK);
        EXPECT_EQ(p->*c.slot, one.record());
        EXPECT_EQ(listed(one.head, players), std::vector<int>{0});
        // Player 0 is the only entry, so detaching before attaching would free the list. Setting
        // the record already held must keep the same list and a count of 1.
        PlayerRec **list = one.head.players;
        EXPECT_EQ(c.set(p, one.record()), STATUS_OK) << "the record already held";
        EXPECT_EQ(one.head.players, list);
        EXPECT_EQ(one.head.count, 1u);

        // A record serving ten players already: the attach fails, the slot keeps its record.
        for (int i = 1; i <= 10; ++i) {
            ASSERT_EQ(player_rec_attach(players[i], two.record()), STATUS_OK);
        }
        EXPECT_EQ(c.set(p, two.record()), STATUS_INDEX);
        EXPECT_EQ(p->*c.slot, one.record());
        // Frees one of the ten places, so that the same call that was just refused can succeed.
        player_rec_detach(players[10], two.record());

        ASSERT_EQ(c.set(p, two.record()), STATUS_OK);
        EXPECT_EQ(p->*c.slot, two.record());
        EXPECT_EQ(one.head.players, nullptr) << "the old record lost its only player";
        // Null empties the slot and detaches player 0, which had joined behind players 1 to 9;
        // those nine remain in order.
        EXPECT_EQ(c.set(p, nullptr), STATUS_OK);
        EXPECT_EQ(p->*c.slot, nullptr);
        EXPECT_EQ(listed(two.head, players), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        for (int i = 1; i < 10; ++i) {
            player_rec_detach(players[i], two.record());
        }
    }
}

TEST(PlayerRecLife, CreateInPlaceOrAllocated) {
    TrackingAllocator allocator;
    EXPECT_EQ(player_rec_create(nullptr, nullptr), nullptr);

    PlayerRec in_place;
    ASSERT_EQ(player_rec_create(&in_place, allocator), &in_place);
    EXPECT_EQ(in_place.allocator, allocator.get());
    FrameHandler *own = rt::player_own_frame_handler(&in_place);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(in_place.self_block, own) << "a record made in place keeps its handler's block there";
    EXPECT_EQ(in_place.frame_handler, &own->head);
    EXPECT_EQ(in_place.frame_handler->count, 0u) << "the player is not put in its own handler's list";
    EXPECT_EQ(in_place.frame_handler->ops, own->default_ops);
    EXPECT_EQ(own->engine_handle, nullptr);
    EXPECT_EQ(rt::player_owner(&in_place), nullptr);
    EXPECT_EQ(in_place.display_tag, 0);
    player_rec_destroy(&in_place);
    EXPECT_EQ(in_place.frame_handler, nullptr);
    EXPECT_EQ(allocator.live_blocks(), 0u);

    PlayerRec *allocated = player_rec_create(nullptr, allocator);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(allocated->self_block, allocated);
    player_rec_destroy(allocated);
    player_rec_destroy(nullptr);
}

TEST(PlayerRecLife, CreateAndDestroyUnderFailingAllocations) {
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "allocated");
        uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &allocator) {
            PlayerRec storage;
            PlayerRec *player = player_rec_create(in_place ? &storage : nullptr, allocator);
            if (allocator.failures_injected() != 0) {
                EXPECT_EQ(player, nullptr);
                if (in_place) {
                    EXPECT_EQ(storage.allocator, nullptr) << "a failed create leaves the record cleared";
                }
            } else {
                ASSERT_NE(player, nullptr);
                ASSERT_NE(rt::player_own_frame_handler(player)->registered_ids, nullptr);
            }
            player_rec_destroy(player);
            EXPECT_EQ(allocator.live_blocks(), 0u);
        });
        // Self block (when allocated), handler, registered ids, then a clean run.
        EXPECT_EQ(runs, in_place ? 3u : 4u);
    }
}

TEST(PlayerRecLife, DestroyClosesASharedRegistryOnceItsLastPlayerGoes) {
    TrackingAllocator allocator;
    Journal journal;
    testkit::RecordingRegistry registry(journal);
    PlayerRec *a = player_rec_create(nullptr, allocator);
    PlayerRec *b = player_rec_create(nullptr, allocator);
    ASSERT_EQ(player_set_resource_registry(a, registry.record()), STATUS_OK);
    ASSERT_EQ(player_set_resource_registry(b, registry.record()), STATUS_OK);
    player_rec_destroy(a);
    // The index -1 means no such entry: b is still listed, so the registry must stay open.
    EXPECT_EQ(journal.find("ResourceRegistry.close", {0}), -1);
    player_rec_destroy(b);
    // Compares the whole journal, so a second close or a stray call would fail as well.
    EXPECT_EQ(journal.entries(), (std::vector<testkit::Entry>{{"ResourceRegistry.close", {0}}}));
    EXPECT_EQ(registry.head.players, nullptr);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(PlayerRecLife, DestroyDetachesEverySlotReleasesTheRootAndFreesThePool) {
    TrackingAllocator allocator;
    Journal journal;
    {
        testkit::ContentBuilder content(allocator);
        content.add_page();
        // Held by pointer so that the records keep their addresses when the vector grows; the
        // player's slots point to them.
        std::vector<std::unique_ptr<AnyPlugin>> plugins;
        PlayerRec *player = player_rec_create(nullptr, allocator);
        for (const SlotCase &c : kSlots) {
            plugins.push_back(std::make_unique<AnyPlugin>(journal));
            ASSERT_EQ(c.set(player, plugins.back()->record()), STATUS_OK) << c.name;
        }
        ASSERT_EQ(player_set_root(player, content.root()), STATUS_OK);
        // Set before the reset so that the player has a display list pool for destroy to free.
        player->cell_count = 70;
        ASSERT_EQ(display_list_reset_pool(player), STATUS_OK);
        // One reference belongs to the builder and one to the player; destroy gives back only the
        // player's.
        EXPECT_EQ(content.root()->header.refs, 2u);

        player_rec_destroy(player);
        EXPECT_EQ(content.root()->header.refs, 1u);
        for (auto &plugin : plugins) {
            EXPECT_EQ(plugin->head.players, nullptr);
            EXPECT_NE(plugin->head.ops, nullptr) << "a plug-in record is never written beyond its list";
        }
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

// Also for a record in caller storage of exactly its own size, where the
// slot is the only field that led to the handler and nothing may be read
// past the record (AddressSanitizer watches the heap block).
TEST(PlayerRecLife, OnlyTheHandlerThePlayerMadeIsFreed) {
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "allocated");
        TrackingAllocator allocator;
        Journal journal;
        AnyPlugin embedders(journal);
        auto storage = std::make_unique<PlayerRec>();
        auto create = [&] { return player_rec_create(in_place ? storage.get() : nullptr, allocator); };

        PlayerRec *player = create();
        ASSERT_NE(player, nullptr);
        FrameHandler *own = rt::player_own_frame_handler(player);
        ASSERT_EQ(player_set_frame_handler(player, embedders.record()), STATUS_OK);
        EXPECT_EQ(rt::player_own_frame_handler(player), own) << "the player still knows the handler it made";
        player->flags |= PLAYER_PLAYING;
        EXPECT_EQ(rt::engine_instance_of(player), nullptr) << "a player made on its own has no engine";
        EXPECT_FALSE(rt::engine_abort_requested(player));
        player_rec_destroy(player);
        EXPECT_EQ(embedders.head.ops, embedders.table) << "the embedder's handler is only detached";
        EXPECT_EQ(embedders.head.players, nullptr);
        EXPECT_EQ(allocator.live_blocks(), 0u) << "the replaced own handler " << own << " went with the player";

        // The own handler set back into the slot after being replaced.
        player = create();
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player_set_frame_handler(player, embedders.record()), STATUS_OK);
        ASSERT_EQ(player_set_frame_handler(player, &rt::player_own_frame_handler(player)->head), STATUS_OK);
        player_rec_destroy(player);
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// Setting the root already held must leave the count at 2. Adding the new reference before
// releasing the old one matters when the player holds the last one: the other order would bring
// the count to zero and lose the root in between.
TEST(PlayerRecContent, SetRootAddsBeforeReleasing) {
    TrackingAllocator allocator;
    testkit::ContentBuilder content(allocator);
    content.add_page();
    content.add_page();
    PlayerRec *player = player_rec_create(nullptr, allocator);
    RootNode *root = content.root();
    ASSERT_EQ(player_set_root(player, root), STATUS_OK);
    // Moves off page 0 so that the return to 0 after the next set root can be seen.
    ASSERT_EQ(player_set_page(player, 1), STATUS_OK);
    ASSERT_EQ(player_set_root(player, root), STATUS_OK);
    EXPECT_EQ(root->header.refs, 2u) << "one reference for the builder, one for the player";
    EXPECT_EQ(player->page, 0u);
    EXPECT_EQ(player_set_root(nullptr, root), STATUS_BAD_ARGUMENT);
    // Null is a valid root: the player's reference is released and there is no current page.
    ASSERT_EQ(player_set_root(player, nullptr), STATUS_OK);
    EXPECT_EQ(root->header.refs, 1u);
    EXPECT_EQ(player_current_page(player), nullptr);
    player_rec_destroy(player);
}

TEST(PlayerRecContent, SetPageKeepsTheOldPageOnEveryFailure) {
    TrackingAllocator allocator;
    testkit::ContentBuilder content(allocator);
    PageNode *page0 = content.add_page();
    PageNode *page1 = content.add_page();
    RootNode *root = content.root();
    // Slot 2 holds a layer, slot 3 nothing.
    ASSERT_EQ(root_node_set_child_count(root, 4), STATUS_OK);
    LayerNode *stray = layer_node_create(nullptr, allocator);
    ASSERT_EQ(root_node_set_child(root, 2, &stray->header), STATUS_OK);

    PlayerRec *player = player_rec_create(nullptr, allocator);
    EXPECT_EQ(player_set_page(player, 0), STATUS_BAD_ARGUMENT) << "no root";
    ASSERT_EQ(player_set_root(player, root), STATUS_OK);
    EXPECT_EQ(player_current_page(player), page0);

    const struct {
        int32_t index;
        rt_status expect;
    } cases[] = {
        {1, STATUS_OK}, {4, STATUS_INDEX}, {-1, STATUS_INDEX}, {2, STATUS_BAD_ARGUMENT}, {3, STATUS_BAD_ARGUMENT}};
    // The order of the rows matters: the first moves to page 1, and the four refusals after it
    // must leave page 1 current.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(player_set_page(player, c.index), c.expect);
        EXPECT_EQ(player_current_page(player), page1);
    }
    // Written directly, past the checks in player_set_page, to show that player_current_page
    // checks the type and range again on reading. Index 9 lies beyond the four slots.
    player->page = 2;  // as content could leave it: a slot of another type
    EXPECT_EQ(player_current_page(player), nullptr);
    player->page = 9;
    EXPECT_EQ(player_current_page(player), nullptr);
    EXPECT_EQ(root->header.errors, 0u) << "looking beyond the pages records nothing";
    EXPECT_EQ(player_set_page(nullptr, 0), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(player_current_page(nullptr), nullptr);
    player_rec_destroy(player);
}

TEST(PlayerRecContent, SetGfx) {
    TrackingAllocator allocator;
    PlayerRec *player = player_rec_create(nullptr, allocator);
    GfxContext gfx;
    ASSERT_EQ(gfx_context_create(&gfx, allocator), &gfx);
    // Unlike the root, the graphics context cannot be cleared by passing null.
    EXPECT_EQ(player_set_gfx(player, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(player_set_gfx(nullptr, &gfx), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(player_set_gfx(player, &gfx), STATUS_OK);
    EXPECT_EQ(player->gfx, &gfx);
    // The player goes first because it still points to gfx.
    player_rec_destroy(player);
    gfx_context_destroy(&gfx);
}
