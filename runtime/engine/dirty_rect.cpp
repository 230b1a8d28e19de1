// Dirty-rectangle tracking: which elements of the page were placed where,
// and the union of the boxes that need repainting.

#include "engine/dirty_rect.h"

#include "engine/engine_internal.h"
#include "engine/engine_render.h"
#include "engine/engine_tables.h"
#include "engine/heap.h"
#include "engine/page_walk.h"
#include "engine/resource_node.h"
#include "graphics/frame_handler.h"

namespace {

// ELEM_FLAG_ATTR_CHANGED is left out because dirty_node_callback handles and clears that bit
// itself; the final pass of dirty_collect looks at these three alone.
constexpr uint16_t kRedrawBits = ELEM_FLAG_DRAWN | ELEM_FLAG_WAS_DRAWN | ELEM_FLAG_CHANGED;
constexpr uint32_t kKind44Animated = 0x4402;

// dirty_union reads a zero clip width or height as an empty record, so the next box replaces the
// rectangle instead of growing it.
void dirty_clear(EngineInstance *instance) {
    image_create(&instance->dirty_a, instance->allocator);
    image_create(&instance->dirty_b, instance->allocator);
}

// Pointer and count go together: a null pointer makes dirty_collect_page collect again, and a zero
// count keeps the loops over the list from running.
void dirty_forget_elements(EngineInstance *instance) {
    rt::heap_free(instance->allocator, instance->collected_nodes);
    instance->collected_nodes = nullptr;
    instance->collected_count = 0;
}

// Reads the box stored at the last placement, so inside the callback it must run before the new
// box is written over it.
void union_element_box(EngineInstance *instance, const ElementNode *element) {
    rt::dirty_union(instance, element->box_x, element->box_y, element->box_width, element->box_height, true);
}

// For example, a clip_x of 40000 is stored as -25536; the same cast here gives -25536 again, so
// the element counts as unmoved.
bool box_moved(const ElementNode *element, const DrawRecord *record) {
    // The box is kept in 16-bit fields; comparing what would be stored keeps
    // an element whose box does not fit them from counting as moved forever.
    return element->box_x != static_cast<int16_t>(record->clip_x) ||
           element->box_y != static_cast<int16_t>(record->clip_y) ||
           element->box_width != static_cast<uint16_t>(record->clip_width) ||
           element->box_height != static_cast<uint16_t>(record->clip_height);
}

rt_status dirty_node_thunk(rt_word context, const DrawRecord *record) {
    return rt::dirty_node_callback(reinterpret_cast<EngineHandle>(context), record);
}

ElementNode *record_element(const DrawRecord *record) {
    return record != nullptr ? rt::node_cast<ElementNode>(reinterpret_cast<NodeHeader *>(record->node)) : nullptr;
}

}  // namespace

namespace rt {

rt_status dirty_collect_page(EngineHandle handle, uint32_t mode) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || instance->table_6 == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (mode == DIRTY_RESET) {
        dirty_forget_elements(instance);
        dirty_clear(instance);
    }
    if (instance->collected_nodes == nullptr) {
        uint32_t count = 0;
        rt_status status = STATUS_OK;
        ElementNode **nodes =
            engine_collect_elements(handle, instance->table_6, -1, 0xFFFFFFFFu, 0, 0, &count, &status);
        // Success without a list becomes STATUS_NOT_FOUND. The instance still holds nothing, so
        // the next call tries the collection again.
        if (status != STATUS_OK || nodes == nullptr) {
            heap_free(instance->allocator, nodes);
            if (status == STATUS_OK) {
                status = STATUS_NOT_FOUND;
            }
            return status;
        }
        instance->collected_nodes = nodes;
        instance->collected_count = count;
    }
    for (uint32_t i = 0; i < instance->collected_count; ++i) {
        ElementNode *element = instance->collected_nodes[i];
        if (element == nullptr) {
            continue;
        }
        const bool drawn = (element->header.flags & ELEM_FLAG_DRAWN) != 0;
        // The whole word is assigned, not masked. Under DIRTY_ADVANCE, DRAWN | CHANGED becomes
        // WAS_DRAWN alone, and an element that was not drawn gets 0.
        element->header.flags = (mode == DIRTY_ADVANCE && drawn) ? ELEM_FLAG_WAS_DRAWN : 0;
    }
    return STATUS_OK;
}

rt_status dirty_rotate(EngineHandle handle) {
    // On failure neither record has been touched. On success the handle is known to give an
    // instance, so it is not tested again below.
    if (rt_status status = dirty_collect_page(handle, DIRTY_ADVANCE)) {
        return status;
    }
    EngineInstance *instance = engine_of(handle);
    // Boxes put into dirty_b during one frame become part of the next frame's repaint here. The
    // copy must come before dirty_b is emptied, or they would be lost.
    image_copy_desc(&instance->dirty_a, &instance->dirty_b);
    image_create(&instance->dirty_b, instance->allocator);
    return STATUS_OK;
}

rt_status dirty_collect(EngineHandle handle, ImageRec *rect) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || instance->player_ref == nullptr || instance->gfx_ref == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // The dirty hook runs inside this frame, which holds the guard.
    player_set_draw_callback(instance->player_ref, reinterpret_cast<rt_word>(handle), dirty_node_thunk);
    // The callback sets DRAWN and the new boxes during this step, so the pass below depends on it
    // having finished. A failing frame leaves rect unwritten, though dirty_a may already have
    // grown.
    if (rt_status status = player_step_mode(instance->player_ref, FRAME_SKIP_DRAW)) {
        return status;
    }
    // Elements that appeared, disappeared or changed since the last frame:
    // everything but "placed in both frames" and "in neither".
    for (uint32_t i = 0; i < instance->collected_count; ++i) {
        const ElementNode *element = instance->collected_nodes[i];
        if (element == nullptr) {
            continue;
        }
        const uint16_t bits = element->header.flags & kRedrawBits;
        // DRAWN alone means the element appeared, and its stored box is the new one. WAS_DRAWN
        // alone means it went away, and the box is still the old one because no callback replaced
        // it. With CHANGED still set, the element is unioned even when placed in both frames.
        if (bits != 0 && bits != (ELEM_FLAG_DRAWN | ELEM_FLAG_WAS_DRAWN)) {
            union_element_box(instance, element);
        }
    }
    if (rect != nullptr) {
        const ImageRec &a = instance->dirty_a;
        image_set_clip(rect, a.clip_x, a.clip_y, a.clip_w, a.clip_h);
    }
    return STATUS_OK;
}

// The 64-bit parameters keep sums such as x + width from overflowing when the values come from
// 32-bit fields.
void dirty_union(EngineInstance *instance, int64_t x, int64_t y, int64_t width, int64_t height, bool into_a) {
    if (instance == nullptr || instance->gfx_ref == nullptr) {
        return;
    }
    const ImageRec &display = instance->gfx_ref->surface;
    const int64_t display_w = display.width;
    const int64_t display_h = display.height;
    // A box that only touches the display from outside holds no pixel of it.
    if (width <= 0 || height <= 0 || x + width <= 0 || y + height <= 0 || x >= display_w || y >= display_h) {
        return;
    }
    ImageRec *target = into_a ? &instance->dirty_a : &instance->dirty_b;
    int64_t left = x, top = y, right = x + width, bottom = y + height;
    // An empty record must not take part, since its position would otherwise stretch the union.
    // Joining a box at (0, 20) sized 40 by 30 to a record at (100, 100) sized 20 by 20 gives (0,
    // 20) sized 120 by 100.
    if (target->clip_w != 0 && target->clip_h != 0) {
        const int64_t tx = target->clip_x, ty = target->clip_y;
        left = tx < left ? tx : left;
        top = ty < top ? ty : top;
        right = tx + target->clip_w > right ? tx + target->clip_w : right;
        bottom = ty + target->clip_h > bottom ? ty + target->clip_h : bottom;
        if (right < 0 || bottom < 0 || left >= display_w || top >= display_h) {
            return;
        }
    }
    // Edges are cut, not sizes: on an 800 by 600 display, x -10 with width 50 has edges -10 and
    // 40, which leaves x 0 and width 40.
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > display_w ? display_w : right;
    bottom = bottom > display_h ? display_h : bottom;
    image_set_clip(target, static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                   static_cast<int32_t>(bottom - top));
}

rt_status dirty_node_callback(EngineHandle handle, const DrawRecord *record) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || record == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // -1 stands for no decision, both without a hook and when the hook returns it; the built-in
    // rules then apply.
    int answer = -1;
    if (instance->dirty_hook != nullptr) {
        answer = instance->dirty_hook(instance->dirty_hook_context, record);
    }
    // Bit 0 of the answer asks for a repaint in this frame and bit 1 for one in the next, so 2
    // reaches dirty_b only. An answer of 0 does not stop a moved box from setting now below.
    bool now = answer != -1 ? (answer & 1) != 0 : dirty_node_changed(record);
    const bool next = answer != -1 ? (answer & 2) != 0 : record->tweened != 0;

    ElementNode *element = record_element(record);
    if (element != nullptr) {
        if ((element->header.flags & ELEM_FLAG_ATTR_CHANGED) != 0) {
            union_element_box(instance, element);
            element->header.flags &= static_cast<uint16_t>(~ELEM_FLAG_ATTR_CHANGED);
        } else if (box_moved(element, record)) {
            union_element_box(instance, element);
            // The old box was just unioned; setting now adds the new one as well, so both the
            // place left and the place taken are repainted.
            now = true;
        }
        element->header.flags |= ELEM_FLAG_DRAWN;
        element->box_x = static_cast<int16_t>(record->clip_x);
        element->box_y = static_cast<int16_t>(record->clip_y);
        element->box_width = static_cast<uint16_t>(record->clip_width);
        element->box_height = static_cast<uint16_t>(record->clip_height);
    }
    if (now) {
        dirty_union(instance, record->clip_x, record->clip_y, record->clip_width, record->clip_height, true);
        if (element != nullptr) {
            // The current box is already in dirty_a, so an element placed in both frames needs no
            // second union in dirty_collect.
            element->header.flags &= static_cast<uint16_t>(~ELEM_FLAG_CHANGED);
        }
    }
    // A tweened node is expected to differ next frame, so the place it holds now is kept in
    // dirty_b until dirty_rotate moves it over.
    if (next) {
        dirty_union(instance, record->clip_x, record->clip_y, record->clip_width, record->clip_height, false);
    }
    return STATUS_OK;
}

bool dirty_node_changed(const DrawRecord *record) {
    ElementNode *element = record_element(record);
    if (element == nullptr) {
        // A record without an element is repainted only if the hook asks for it or, for the next
        // frame, if it is tweened.
        return false;
    }
    switch (element->header.kind) {
        case 0:
            return false;
        case ELEM_KIND_44:
            if (record->tweened != 0) {
                return true;
            }
            for (uint32_t i = 0; i < element->children.count; ++i) {
                const ResourceNode *child = list_child_as<ResourceNode>(element->children, i);
                if (child != nullptr && child->header.kind == kKind44Animated) {
                    return true;
                }
            }
            return false;
        case ELEM_KIND_08_SINGLE:
            return true;
        default:
            return record->tweened != 0;
    }
}

}  // namespace rt

void dirty_invalidate(EngineHandle handle, const ImageRec *rect, int32_t next) {
    EngineInstance *instance = rt::engine_of(handle);
    if (instance == nullptr || rect == nullptr) {
        return;
    }
    // The clip is relative to the record's origin: clip x 10 with origin x 100 marks x 110.
    // Widening before the addition avoids 32-bit overflow. A next of 0 selects dirty_a, other
    // values dirty_b.
    rt::dirty_union(instance, static_cast<int64_t>(rect->clip_x) + rect->origin_x,
                    static_cast<int64_t>(rect->clip_y) + rect->origin_y, rect->clip_w, rect->clip_h, next == 0);
}

// A null hook brings back the built-in rules; the context is handed to the hook unchanged on each
// call.
void engine_set_dirty_hook(EngineHandle handle, rt_word context, EngineDirtyHook hook) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->dirty_hook_context = context;
        instance->dirty_hook = hook;
    }
}

// Any nonzero mode, 2 included, only clears the flag words and keeps the held elements and both
// records, so DIRTY_ADVANCE cannot be reached from here.
rt_status dirty_reset_states(EngineHandle handle, int32_t mode) {
    return rt::dirty_collect_page(handle, mode != 0 ? rt::DIRTY_CLEAR : rt::DIRTY_RESET);
}
