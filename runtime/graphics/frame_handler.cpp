/*
 * Turns the player's per-frame calls into display-list nodes. Initialisation fills a table of
 * operations held inside the handler and points the head at it. The page call then copies the
 * decoder and kind handlers from the player, the part call stores the parent rectangle, and the
 * element call hands that rectangle to a builder chosen by element kind. These calls pass data to
 * one another only through handler fields, so an element takes its position from whichever page
 * and part calls ran last.
 */
#include "graphics/frame_handler.h"

#include "engine/bytes.h"
#include "engine/element_attr.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "graphics/display_draw.h"
#include "graphics/display_list.h"
#include "graphics/gfx_context.h"
#include "graphics/resource_prep.h"

// frame_handler_of casts the head pointer straight to FrameHandler without adjusting it, so head
// must stay the first member.
static_assert(offsetof(FrameHandler, head) == 0, "a frame handler is reached through its PluginHead");

namespace {

// 32-bit sums that wrap instead of overflowing.
int32_t add32(int32_t a, int32_t b) {
    // Unsigned addition is defined to wrap where signed overflow is not: 0x7FFFFFFF + 1 gives
    // -0x80000000.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void fill_default_ops(PluginFn *ops) {
    // Clearing first makes a slot without a default read as null instead of whatever the storage
    // held.
    for (uint32_t slot = 0; slot < FRAME_HANDLER_SLOT_COUNT; ++slot) {
        ops[slot] = nullptr;
    }
    rt::plugin_set<rt::op::FramePrepareResource>(ops, frame_handler_prepare_resource);
    rt::plugin_set<rt::op::FrameEndFrame>(ops, frame_handler_render);
    rt::plugin_set<rt::op::FrameEnterPage>(ops, frame_handler_begin_page);
    rt::plugin_set<rt::op::FrameEnterPart>(ops, frame_handler_set_part);
    rt::plugin_set<rt::op::FrameDrawNode>(ops, frame_handler_build_element);
    rt::plugin_set<rt::op::FrameBeginFrame>(ops, frame_handler_set_mode);
    rt::plugin_set<rt::op::FrameSetImageDecoder>(ops, frame_handler_set_image_decoder);
    rt::plugin_set<rt::op::FrameImageDecoder>(ops, frame_handler_get_image_decoder);
}

}  // namespace

rt_status frame_handler_init(FrameHandler *handler, Allocator *allocator) {
    if (handler == nullptr || allocator == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    handler->allocator = allocator;
    fill_default_ops(handler->default_ops);
    // The table pointer leads into the handler itself, as part_rect does below, so a bytewise copy
    // of a handler would still refer to the original's table and rectangle.
    handler->head.ops = handler->default_ops;
    handler->head.count = 0;
    handler->head.players = nullptr;
    handler->image_decoder = nullptr;
    handler->kind_c0_handler = nullptr;
    handler->kind44_handler = nullptr;
    handler->kind08_handler = nullptr;
    handler->depth_bias = 0;
    handler->mode = 0;
    handler->part_rect = &handler->part_rect_store;
    // The only step that can fail comes last: on STATUS_NO_MEMORY the other fields set here are
    // already valid and registered_ids is null, which both release functions accept.
    handler->registered_ids =
        static_cast<int16_t *>(rt::heap_alloc_array(allocator, FRAME_HANDLER_REGISTERED_IDS, sizeof(int16_t)));
    if (handler->registered_ids == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // A zero marks a free entry; a leftover value here would later be handed to the registry as an
    // id.
    for (uint32_t i = 0; i < FRAME_HANDLER_REGISTERED_IDS; ++i) {
        handler->registered_ids[i] = 0;
    }
    return STATUS_OK;
}

void frame_handler_release(FrameHandler *handler) {
    if (handler == nullptr) {
        return;
    }
    // Ids that are still non-zero are dropped here without being handed back, so
    // frame_handler_release_registered has to run first. A second call finds null pointers and
    // frees nothing.
    handler->head.ops = nullptr;
    handler->part_rect = nullptr;
    if (handler->allocator != nullptr && handler->registered_ids != nullptr) {
        rt::heap_free(handler->allocator, handler->registered_ids);
    }
    handler->registered_ids = nullptr;
    handler->allocator = nullptr;
}

void frame_handler_release_registered(FrameHandler *handler, PluginHead *registry) {
    if (handler == nullptr || registry == nullptr || handler->registered_ids == nullptr) {
        return;
    }
    // Looked up before the loop, so that when the operation is absent the ids stay recorded for a
    // later call.
    auto release = rt::plugin_fn<rt::op::RegistryRelease>(registry);
    if (release == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < FRAME_HANDLER_REGISTERED_IDS; ++i) {
        if (handler->registered_ids[i] != 0) {
            release(registry, handler->registered_ids[i]);
            // Forgetting the id at once keeps a second call from releasing it twice.
            handler->registered_ids[i] = 0;
        }
    }
}

rt_status frame_handler_set_mode(PluginHead *handler, uint32_t mode, rt_word, rt_word) {
    if (handler == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // Higher bits are discarded: 0x102 is stored as 0x02, which is FRAME_SKIP_DRAW.
    rt::frame_handler_of(handler)->mode = mode & 0xFFu;
    return STATUS_OK;
}

rt_status frame_handler_begin_page(PluginHead *head, PlayerRec *player, PageNode *) {
    if (head == nullptr || player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    FrameHandler *handler = rt::frame_handler_of(head);
    handler->image_decoder = player->image_decoder;
    handler->kind_c0_handler = player->kind_c0_handler;
    handler->kind44_handler = player->kind44_handler;
    handler->kind08_handler = player->kind08_handler;
    // Without a context the bias keeps its earlier value, but frame_handler_set_part refuses such
    // a player before using it.
    if (player->gfx != nullptr) {
        handler->depth_bias = player->gfx->depth_bias;
    }
    // Tested after the copies, so a deferring player still refreshes the handlers while its
    // gathered nodes stay in the pool.
    if ((player->flags & PLAYER_DEFER_DRAW) != 0) {
        return STATUS_OK;
    }
    return display_list_reset_pool(player);
}

rt_status frame_handler_set_part(PluginHead *head, PlayerRec *player, ItemNode *item, uint32_t index, StateNode *) {
    if (head == nullptr || player == nullptr || player->gfx == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    FrameHandler *handler = rt::frame_handler_of(head);
    const ImageRec &surface = player->gfx->surface;
    // A null item or an index past the last part is no error here: the reader then supplies its
    // default box.
    frame_handler_read_part_rect(item, index, &handler->part_rect_store, surface.origin_x, surface.origin_y);
    // Added after the read so that the default box, whose z is 0, is biased too. A part with z 5
    // under a bias of 10 ends at 15.
    handler->part_rect_store.z = add32(handler->part_rect_store.z, handler->depth_bias);
    return STATUS_OK;
}

rt_status frame_handler_build_element(PluginHead *head, PlayerRec *player, ItemNode *, ElementNode *element) {
    if (head == nullptr || player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    FrameHandler *handler = rt::frame_handler_of(head);
    ElementAttrInfo attr;
    element_attr_decode(element, &attr);
    const PartRect *parent = &handler->part_rect_store;
    const bool prepare_only = (handler->mode & FRAME_PREPARE_ONLY) != 0;
    const int skip_measure = (handler->mode & FRAME_SKIP_DRAW) != 0;

    // These four kinds are handled in every mode, so they come before the prepare_only exit. Only
    // the two image builders are told about prepare_only.
    switch (element_node_kind(element)) {
        case ELEM_KIND_IMAGE:
            return display_list_build_image_node(player, parent, &attr, element, prepare_only);
        case ELEM_KIND_MASKED_IMAGE:
            return display_list_build_masked_image_node(player, parent, &attr, element, prepare_only);
        case ELEM_KIND_44:
            return display_list_build_kind_44_node(player, parent, &attr, element);
        case ELEM_KIND_C0:
            return display_list_build_kind_c0_node(player, parent, &attr, element);
        default:
            break;
    }
    // The remaining kinds have nothing to prepare: a text element in such a frame answers
    // STATUS_OK and gets no node.
    if (prepare_only) {
        return STATUS_OK;
    }
    switch (element_node_kind(element)) {
        case ELEM_KIND_TEXT:
            return display_list_build_text_node(player, parent, &attr, element, skip_measure);
        case ELEM_KIND_REGISTERED:
            return display_list_register_resource(player, handler, element);
        case ELEM_KIND_08_SINGLE:
        case ELEM_KIND_08:
            return display_list_build_kind_08_node(player, parent, &attr, element);
        default:
            return STATUS_OK;
    }
}

void frame_handler_set_image_decoder(PluginHead *handler, PluginHead *decoder) {
    if (handler != nullptr) {
        // Lasts until the next frame_handler_begin_page, which overwrites it with the player's
        // decoder.
        rt::frame_handler_of(handler)->image_decoder = decoder;
    }
}

PluginHead *frame_handler_get_image_decoder(PluginHead *handler) {
    return handler != nullptr ? rt::frame_handler_of(handler)->image_decoder : nullptr;
}

void frame_handler_read_part_rect(ItemNode *item, uint32_t index, PartRect *rect, int32_t origin_x, int32_t origin_y) {
    if (rect == nullptr) {
        return;
    }
    mem_fill(rect, 0, sizeof(PartRect));
    const uint8_t *spec = nullptr;
    uint32_t size = 0;
    // The index is checked before the spec is looked up; when it fails, spec stays null and the
    // default box below is used.
    if (item != nullptr && index < item_node_part_count(item)) {
        spec = item_node_spec(item, index);
        size = item_node_spec_size(item, index);
    }
    // The size test must precede the read of spec[0]. The last field is 16 bits at offset 13, so
    // bytes 0 to 14 are needed.
    if (spec != nullptr && size >= PART_SPEC_RECT_SIZE && (spec[0] & 1u) != 0) {
        rect->kind = spec[0];
        // Offsets are signed and little-endian: bytes FE FF mean -2, so an origin of 100 gives 98.
        // Width, height and z are not positions and get no origin added.
        rect->origin_x = add32(origin_x, rt::get_i16_le(spec + 1));
        rect->origin_y = add32(origin_y, rt::get_i16_le(spec + 3));
        rect->x = add32(origin_x, rt::get_i16_le(spec + 5));
        rect->y = add32(origin_y, rt::get_i16_le(spec + 7));
        rect->width = rt::get_i16_le(spec + 9);
        rect->height = rt::get_i16_le(spec + 11);
        rect->z = rt::get_i16_le(spec + 13);
        return;
    }
    rect->kind = PART_SPEC_RECT;
    rect->origin_x = origin_x;
    rect->origin_y = origin_y;
    // The box runs from -16384 up to 16384 on both axes, since -0x4000 + 0x8000 = 0x4000. z keeps
    // the 0 from the fill above.
    rect->x = -0x4000;
    rect->y = -0x4000;
    rect->width = 0x8000;
    rect->height = 0x8000;
}
