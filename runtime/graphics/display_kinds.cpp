// The kind-handler drawers: each fills its class's descriptor from the
// node and its resources and hands it to the player's handler of the class.
#include "engine/memory.h"
#include "engine/node_internal.h"
#include "graphics/display_draw.h"

namespace {

// The handler's load and draw, both needed before anything is done.
struct KindOps {
    // The handler is passed back as the first argument of both calls, so it has to stay next to
    // the function pointers looked up from it.
    PluginHead *handler;
    KindHandlerLoadFn load;
    KindHandlerDrawFn draw;

    // A handler that offers only one of the two counts as unusable; the drawers then answer
    // STATUS_OK before they look at the node's resources.
    bool usable() const { return load != nullptr && draw != nullptr; }
};

KindOps kind_ops(PluginHead *handler) {
    return {handler, rt::plugin_fn<rt::op::KindLoad>(handler), rt::plugin_fn<rt::op::KindDraw>(handler)};
}

// Entry i of a kind node's resource array: null, or an entry that is not a
// resource, counts as absent.
ResourceNode *resource_at(const DisplayNode *node, uint32_t i) {
    // The entry is read as a plain NodeHeader first so that the cast can test its type. There is
    // no bounds check: the caller keeps i below node->count and has checked that data is not null.
    return rt::node_cast<ResourceNode>(static_cast<NodeHeader **>(node->data)[i]);
}

// The handler gets the raw bytes here, not resource->data; the callers store the data pointer in
// the descriptor themselves.
rt_status load_resource(const KindOps &ops, void *descriptor, const ResourceNode *resource) {
    return ops.load(ops.handler, descriptor, resource->raw_size, resource->raw_bytes);
}

// The last step of every kind drawer.
rt_status finish(const KindOps &ops, GfxContext *context, void *descriptor, int prepare) {
    // Preparing ends in a load call with size 0 and no bytes in place of the draw. The descriptor
    // must be complete by then, since either call may read all of it.
    if (prepare != 0) {
        return ops.load(ops.handler, descriptor, 0, nullptr);
    }
    return ops.draw(ops.handler, context, descriptor);
}

bool is_primary_c0(uint32_t kind) {
    return kind == 0xC001u || kind == 0xC002u || kind == 0xC101u || kind == 0xC102u;
}

// 0xC002 is a primary kind too but falls to the default, and the resulting mode 0 is what sends
// the drawer to its extra2 load.
uint16_t c0_mode_of(uint32_t kind) {
    switch (kind) {
        case 0xC001:
            return 8;
        case 0xC101:
            return 16;
        case 0xC102:
            return 32;
        default:
            return 0;
    }
}

// Walks the node's resources into the descriptor; a failing load of a
// 0xC180 resource is answered at once.
rt_status collect_c0(const KindOps &ops, const DisplayNode *node, KindC0Descriptor *d) {
    // Flags rather than pointer tests record that a kind was met, so a first resource whose data
    // is null still keeps later ones out of the field.
    bool primary_seen = false, c004_seen = false, c010_seen = false;
    for (uint32_t i = 0; i < node->count; ++i) {
        ResourceNode *resource = resource_at(node, i);
        if (resource == nullptr) {
            continue;
        }
        const uint32_t kind = resource->header.kind;
        if (is_primary_c0(kind)) {
            if (!primary_seen) {
                d->primary = resource->data;
                primary_seen = true;
            }
            d->mode = c0_mode_of(kind);
        } else if (kind == 0xC004u && !c004_seen) {
            d->data_c004 = resource->data;
            c004_seen = true;
        } else if (kind == 0xC008u && d->item_count < KIND_C0_ITEMS_MAX) {
            // The limit in the condition keeps this write inside the array; once it is full,
            // further 0xC008 resources match no branch and are passed over.
            d->items[d->item_count++] = resource->data;
        } else if (kind == 0xC010u && !c010_seen) {
            d->data_c010 = resource->data;
            c010_seen = true;
        } else if (kind == 0xC180u) {
            // The load runs in the middle of the walk, so the handler sees only what earlier
            // entries put in the descriptor. Each 0xC180 resource is loaded, and data_c180 ends up
            // with the last one.
            rt_status status = load_resource(ops, d, resource);
            if (status != STATUS_OK) {
                return status;
            }
            d->data_c180 = resource->data;
        }
    }
    return STATUS_OK;
}

// The mask clears the sign bit and the low four bits, leaving 16 times the upper flag half when
// bit 31 is clear: flags 0x01000000 shift to 0x1000, a rate of 4096.
uint32_t c0_rate(uint32_t flags, int16_t fixed_rate) {
    // An arithmetic shift: the rate keeps the sign bits of the flag word.
    uint32_t rate = static_cast<uint32_t>(static_cast<int32_t>(flags) >> 12) & 0x7FFFFFF0u;
    // Zero means that flag bits 16 to 31 are all clear; bits 12 to 15 alone, as in 0x0000F000,
    // shift to 0xF and are masked away.
    if (rate == 0) {
        rate = fixed_rate != 0 ? 1408u : 4096u;
    }
    return rate;
}

// Every kind handler is told where the node sits and its two colours in
// fields of the same names.
template <class Descriptor>
void take_placement(Descriptor &d, const DisplayNode *node) {
    d.clip_x = node->clip_x;
    d.clip_y = node->clip_y;
    d.clip_w = node->clip_w;
    d.clip_h = node->clip_h;
    d.x = node->x;
    d.y = node->y;
    d.colour2 = node->colour2;
    d.colour1 = node->colour1;
}

}  // namespace

// The order matters: resources are collected first, then the mode is settled, then the rate and
// placement are filled in for the closing call. A failing load ends the draw with its status.
rt_status display_list_draw_kind_c0(PlayerRec *player, DisplayNode *node, int prepare) {
    if (player == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const KindOps ops = kind_ops(player->kind_c0_handler);
    if (!ops.usable()) {
        return STATUS_OK;
    }
    KindC0Descriptor d;
    // The walk counts item_count up from 0 and a null primary stands for none found, so both rely
    // on this clearing.
    mem_fill(&d, 0, sizeof(d));
    rt_status status = node->data != nullptr ? collect_c0(ops, node, &d) : rt_status{STATUS_OK};
    // Without a primary the status is still STATUS_OK here, so the node is skipped quietly,
    // although its 0xC180 resources have already been loaded.
    if (status != STATUS_OK || d.primary == nullptr) {
        return status;
    }
    if (d.mode != 0) {
        d.flags_high = static_cast<uint16_t>(node->flags >> 16);
        d.extra2 = node->extra2;
    } else {
        // The word is split by shifts, so the handler gets the most significant byte first on any
        // host: 0x11223344 is loaded as 11 22 33 44.
        const uint8_t extra2[4] = {static_cast<uint8_t>(node->extra2 >> 24), static_cast<uint8_t>(node->extra2 >> 16),
                                   static_cast<uint8_t>(node->extra2 >> 8), static_cast<uint8_t>(node->extra2)};
        status = ops.load(ops.handler, &d, sizeof(extra2), extra2);
        if (status != STATUS_OK) {
            return status;
        }
        // This has to follow the load, because the OR keeps whatever mode the handler wrote. With
        // mode 0x10 and colour1 ending in 5 the result is 0x15.
        d.mode = static_cast<uint16_t>(d.mode | (node->colour1 & 7u));
    }
    d.extra1 = node->extra1;
    // Nothing here assigns fixed_rate; it is 0 unless a load call set it, so the rate is worked
    // out after all loads.
    d.rate = c0_rate(node->flags, d.fixed_rate);
    d.rate_again = d.rate;
    take_placement(d, node);
    return finish(ops, player->gfx, &d, prepare);
}

rt_status display_list_draw_kind_44(PlayerRec *player, DisplayNode *node, int prepare) {
    if (player == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const KindOps ops = kind_ops(player->kind44_handler);
    if (!ops.usable()) {
        return STATUS_OK;
    }
    Kind44Descriptor d;
    mem_fill(&d, 0, sizeof(d));
    bool primary_seen = false;
    // The null test sits in the loop condition, so a node with a count but no array runs no pass
    // and leaves at the primary check.
    for (uint32_t i = 0; node->data != nullptr && i < node->count; ++i) {
        ResourceNode *resource = resource_at(node, i);
        if (resource == nullptr) {
            continue;
        }
        const uint32_t kind = resource->header.kind;
        // The first of these five kinds wins and its code goes into the descriptor; later ones
        // fail this test and match nothing else.
        if (!primary_seen &&
            (kind == 0x4401u || kind == 0x4402u || kind == 0x4404u || kind == 0x4408u || kind == 0x4410u)) {
            d.primary = resource->data;
            d.kind = kind;
            primary_seen = true;
        } else if (kind == 0x4480u) {
            rt_status status = load_resource(ops, &d, resource);
            if (status != STATUS_OK) {
                return status;
            }
            d.data_4480 = resource->data;
        }
    }
    if (d.primary == nullptr) {
        return STATUS_OK;
    }
    d.extra1 = node->extra1;
    take_placement(d, node);
    d.extra2 = node->extra2;
    // The flag word is split into two fields: 0x12345678 gives 0x1234 here and 0x5678 below.
    d.flags_high = node->flags >> 16;
    d.flags_low = node->flags & 0xFFFFu;
    return finish(ops, player->gfx, &d, prepare);
}

// Unlike the other two drawers this one asks for no primary resource, so the handler is called
// even when every slot stayed empty.
rt_status display_list_draw_kind_08(PlayerRec *player, DisplayNode *node, int prepare) {
    if (player == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const KindOps ops = kind_ops(player->kind08_handler);
    if (!ops.usable()) {
        return STATUS_OK;
    }
    Kind08Descriptor d;
    mem_fill(&d, 0, sizeof(d));
    // With count 0 data is itself a resource or null and must not be indexed; the loop below then
    // makes no pass.
    if (node->count == 0) {
        // One resource in place of an array: its slot is filled, nothing loaded.
        display_list_fill_kind08_slots(&d.slots, rt::node_cast<ResourceNode>(static_cast<NodeHeader *>(node->data)));
    }
    for (uint32_t i = 0; node->data != nullptr && i < node->count; ++i) {
        // The slot is filled before the load, so the handler already finds the resource's data in
        // the descriptor.
        ResourceNode *loaded = display_list_fill_kind08_slots(&d.slots, resource_at(node, i));
        if (loaded != nullptr) {
            rt_status status = load_resource(ops, &d, loaded);
            if (status != STATUS_OK) {
                return status;
            }
        }
    }
    d.extra1_low = node->extra1 & 0xFFFFu;
    take_placement(d, node);
    d.extra2 = node->extra2;
    // The upper half of extra1 joins the upper half of flags: 0xABCD1234 and 0x56780000 give
    // 0xABCD5678, while 0x1234 went to extra1_low.
    d.reference_id = (node->extra1 & 0xFFFF0000u) | (node->flags >> 16);
    d.flags_low = node->flags & 0xFFFFu;
    return finish(ops, player->gfx, &d, prepare);
}

ResourceNode *display_list_fill_kind08_slots(Kind08Slots *slots, ResourceNode *resource) {
    if (slots == nullptr || resource == nullptr) {
        return nullptr;
    }
    const uint32_t kind = resource->header.kind;
    if (kind < 0x0801u || kind > 0x0808u) {
        return nullptr;
    }
    // The range test above keeps the index within 0 to 7, for example 0x0803 goes to slot 2. A
    // later resource of the same kind replaces the earlier one.
    slots->slot[kind - 0x0801u] = resource->data;
    // A non-null answer asks the caller to load the resource's raw bytes too; null covers both a
    // filled slot without a load and a resource that was ignored.
    return kind == 0x0803u ? resource : nullptr;
}
