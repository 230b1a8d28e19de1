#include "engine/player_rec.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "graphics/display_list.h"
#include "graphics/frame_handler.h"

namespace {

// The block of the frame handler player_rec_create makes: the handler
// first, so that the block is freed through the handler's address as any
// FrameHandler block is, then what the runtime keeps of the player that
// made it. The record itself has no room for it (engine/player_rec.h).
struct OwnFrameHandler {
    FrameHandler handler;
    // The engine instance that owns the player; set by engine_create.
    EngineInstance *owner;
};

// A player player_rec_create allocated: the record, then the way to its
// own frame handler.
struct PlayerBlock {
    PlayerRec record;
    OwnFrameHandler *own;
};

// A record made in place keeps its handler's block in self_block; a
// self-allocated one is its own self_block and keeps it after the record.
OwnFrameHandler *own_block_of(const PlayerRec *player) {
    if (player == nullptr || player->self_block == nullptr) {
        return nullptr;
    }
    if (player->self_block == player) {
        return reinterpret_cast<const PlayerBlock *>(player)->own;
    }
    return static_cast<OwnFrameHandler *>(player->self_block);
}

// The block behind a plug-in's player list: the allocator that made it,
// then the PLUGIN_PLAYER_MAX entries PluginHead.players points at. Players
// of different allocators may share a plug-in; the list goes back to the
// allocator it came from, whichever player leaves last.
struct PlayerList {
    Allocator *allocator;
    PlayerRec *players[PLUGIN_PLAYER_MAX];
};

// Steps back from the array to the start of its block. Valid only for a pointer that
// player_rec_attach stored, since another array has no allocator in front of it.
PlayerList *player_list_of(PlayerRec **players) {
    return reinterpret_cast<PlayerList *>(reinterpret_cast<char *>(players) - offsetof(PlayerList, players));
}

void player_list_free(PluginHead *record) {
    PlayerList *list = player_list_of(record->players);
    // With the pointer cleared, a later attach builds a new list instead of writing into the freed
    // one.
    record->players = nullptr;
    rt::heap_free(list->allocator, list);
}

// The one setter behind the ten public ones.
rt_status player_set_slot(PlayerRec *player, PluginHead *PlayerRec::*slot, PluginHead *record) {
    // A null record is allowed and empties the slot; a record without an operations table is
    // refused.
    if (player == nullptr || (record != nullptr && record->ops == nullptr)) {
        return STATUS_BAD_ARGUMENT;
    }
    PluginHead *old = player->*slot;
    // Needed for more than speed: attach would find the player already listed, and the detach
    // after it would then strike the player off a record its slot still points at.
    if (old == record) {
        return STATUS_OK;
    }
    // Attaching comes first because it can fail, on a full list or for lack of memory; the old
    // plug-in then stays in place and attached.
    rt_status status = player_rec_attach(player, record);
    if (status != STATUS_OK) {
        return status;
    }
    player_rec_detach(player, old);
    player->*slot = record;
    return STATUS_OK;
}

// Releases and frees the frame handler this player made, unless another
// player still uses it; a handler that stays forgets the player's owner.
void player_free_own_frame_handler(PlayerRec *player) {
    OwnFrameHandler *own = own_block_of(player);
    if (own == nullptr) {
        return;
    }
    own->owner = nullptr;
    if (player->self_block == player) {
        reinterpret_cast<PlayerBlock *>(player)->own = nullptr;
    } else {
        player->self_block = nullptr;
    }
    if (own->handler.head.count == 0) {
        frame_handler_release(&own->handler);
        rt::heap_free(player->allocator, own);
    }
}

}  // namespace

namespace rt {

FrameHandler *player_own_frame_handler(const PlayerRec *player) {
    OwnFrameHandler *own = own_block_of(player);
    return own != nullptr ? &own->handler : nullptr;
}

EngineInstance *player_owner(const PlayerRec *player) {
    OwnFrameHandler *own = own_block_of(player);
    return own != nullptr ? own->owner : nullptr;
}

void player_set_owner(PlayerRec *player, EngineInstance *instance) {
    if (OwnFrameHandler *own = own_block_of(player)) {
        own->owner = instance;
    }
}

}  // namespace rt

PlayerRec *player_rec_create(PlayerRec *player, Allocator *allocator) {
    if (allocator == nullptr) {
        return nullptr;
    }
    PlayerBlock *self_block = nullptr;
    if (player == nullptr) {
        self_block = static_cast<PlayerBlock *>(rt::heap_alloc(allocator, sizeof(PlayerBlock)));
        if (self_block == nullptr) {
            return nullptr;
        }
        player = &self_block->record;
    }
    player_rec_clear(player);
    player->allocator = allocator;

    // The handler's fields that init leaves alone (engine_handle, the part
    // rectangle) start zeroed rather than as whatever the block held.
    auto *own = static_cast<OwnFrameHandler *>(rt::heap_alloc(allocator, sizeof(OwnFrameHandler)));
    if (own != nullptr) {
        mem_fill(own, 0, sizeof(OwnFrameHandler));
        if (frame_handler_init(&own->handler, allocator) != STATUS_OK) {
            frame_handler_release(&own->handler);
            rt::heap_free(allocator, own);
            own = nullptr;
        }
    }
    if (own == nullptr) {
        player_rec_clear(player);
        rt::heap_free(allocator, self_block);
        return nullptr;
    }
    if (self_block != nullptr) {
        self_block->own = own;
        player->self_block = self_block;
    } else {
        player->self_block = own;
    }
    player->frame_handler = &own->handler.head;
    return player;
}

void player_rec_destroy(PlayerRec *player) {
    if (player == nullptr) {
        return;
    }
    PluginHead *const attached[] = {
        player->event_sink,   player->kind_c0_handler, player->kind44_handler,
        player->font_engine,  player->kind08_handler,  player->image_decoder,
        player->command_sink, player->key_source,      player->resource_registry,
    };
    for (PluginHead *record : attached) {
        player_rec_detach(player, record);
    }
    PluginHead *registry = player->resource_registry;
    if (registry != nullptr && registry->count == 0) {
        if (auto close = rt::plugin_fn<rt::op::RegistryClose>(registry)) {
            close(registry, 0);
        }
    }
    // Only the handler this player made is freed; one an embedder set is
    // theirs and is only left.
    player_rec_detach(player, player->frame_handler);
    player_free_own_frame_handler(player);
    rt::display_list_free_pool(player);
    node_release(reinterpret_cast<NodeHeader *>(player->root));

    Allocator *allocator = player->allocator;
    void *record_block = player->self_block == player ? player->self_block : nullptr;
    player_rec_clear(player);
    rt::heap_free(allocator, record_block);
}

void player_rec_clear(PlayerRec *player) {
    if (player != nullptr) {
        mem_fill(player, 0, sizeof(PlayerRec));
    }
}

rt_status player_rec_attach(PlayerRec *player, PluginHead *record) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (record == nullptr) {
        return STATUS_OK;
    }
    // The first player to attach supplies the list, and any count left in the record is reset to
    // match it.
    if (record->players == nullptr) {
        if (player->allocator == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        auto *list = static_cast<PlayerList *>(rt::heap_alloc(player->allocator, sizeof(PlayerList)));
        if (list == nullptr) {
            return STATUS_NO_MEMORY;
        }
        mem_fill(list, 0, sizeof(PlayerList));
        list->allocator = player->allocator;
        record->players = list->players;
        record->count = 0;
    }
    // Clamped so that a count beyond the array cannot carry the search past its end.
    uint32_t count = record->count < PLUGIN_PLAYER_MAX ? record->count : PLUGIN_PLAYER_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        // Already listed counts as success, so the list names a player at most once.
        if (record->players[i] == player) {
            return STATUS_OK;
        }
    }
    if (count == PLUGIN_PLAYER_MAX) {
        return STATUS_INDEX;
    }
    record->players[count] = player;
    record->count = count + 1;
    for (uint32_t i = count + 1; i < PLUGIN_PLAYER_MAX; ++i) {
        record->players[i] = nullptr;
    }
    return STATUS_OK;
}

void player_rec_detach(PlayerRec *player, PluginHead *record) {
    if (player == nullptr || record == nullptr) {
        return;
    }
    // Without a list there can be no players, so a stray count is set back to zero.
    if (record->players == nullptr) {
        record->count = 0;
        return;
    }
    uint32_t count = record->count < PLUGIN_PLAYER_MAX ? record->count : PLUGIN_PLAYER_MAX;
    uint32_t at = 0;
    while (at < count && record->players[at] != player) {
        ++at;
    }
    if (at == count) {
        return;
    }
    // Closes the gap and keeps the order: when B leaves A, B, C, then C moves to entry 1, entry 2
    // becomes null and the count is 2.
    for (uint32_t i = at; i + 1 < count; ++i) {
        record->players[i] = record->players[i + 1];
    }
    record->players[count - 1] = nullptr;
    record->count = count - 1;
    if (record->count == 0) {
        player_list_free(record);
    }
}

rt_status player_set_root(PlayerRec *player, RootNode *root) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // The new reference first, so setting the current root keeps it.
    node_addref(reinterpret_cast<NodeHeader *>(root));
    node_release(reinterpret_cast<NodeHeader *>(player->root));
    player->root = root;
    // The old index belonged to the old root's children.
    player->page = 0;
    return STATUS_OK;
}

rt_status player_set_page(PlayerRec *player, int32_t index) {
    if (player == nullptr || player->root == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // A negative index turns into a huge unsigned one, -1 into 4294967295, and so fails the range
    // check below.
    uint32_t page = static_cast<uint32_t>(index);
    if (page >= root_node_child_count(player->root)) {
        return STATUS_INDEX;
    }
    // A child of another type is refused here, and the page chosen before stays current.
    if (node_as(root_node_child(player->root, page), NODE_PAGE) == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    player->page = page;
    return STATUS_OK;
}

// Checks range and type again although player_set_page did so, because the root's children may
// have changed since, and player_set_root picks page 0 without looking.
PageNode *player_current_page(PlayerRec *player) {
    if (player == nullptr || player->root == nullptr || player->page >= root_node_child_count(player->root)) {
        return nullptr;
    }
    return static_cast<PageNode *>(node_as(root_node_child(player->root, player->page), NODE_PAGE));
}

// Only the pointer is stored, with no player list behind it; null is refused, so a context can be
// replaced here but not removed.
rt_status player_set_gfx(PlayerRec *player, GfxContext *gfx) {
    if (player == nullptr || gfx == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    player->gfx = gfx;
    return STATUS_OK;
}

rt_status player_set_event_sink(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::event_sink, record);
}
rt_status player_set_kind_c0_handler(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::kind_c0_handler, record);
}
rt_status player_set_kind44_handler(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::kind44_handler, record);
}
rt_status player_set_font_engine(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::font_engine, record);
}
rt_status player_set_kind08_handler(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::kind08_handler, record);
}
rt_status player_set_image_decoder(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::image_decoder, record);
}
rt_status player_set_command_sink(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::command_sink, record);
}
rt_status player_set_key_source(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::key_source, record);
}
rt_status player_set_resource_registry(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::resource_registry, record);
}
// Replacing the handler the player made does not free it; it waits in own_frame_handler until
// player_rec_destroy.
rt_status player_set_frame_handler(PlayerRec *player, PluginHead *record) {
    return player_set_slot(player, &PlayerRec::frame_handler, record);
}
