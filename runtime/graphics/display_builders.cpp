// The node builders of the default frame handler: one display node per
// element, by element kind.
#include "engine/font_rec.h"
#include "engine/memory.h"
#include "engine/node_internal.h"
#include "graphics/display_list.h"

namespace {

// The answer may be null, so each caller tests it before reading the child's kind or preparing it.
ResourceNode *child_resource(ElementNode *element, uint32_t index) {
    return rt::node_cast<ResourceNode>(element_node_child(element, index));
}

// The first resource child whose kind has any of the bits. The count is
// read afresh at each step, as everywhere a walk may follow a preparation.
ResourceNode *first_child_of_class(ElementNode *element, uint32_t bits) {
    // A child matches when it shares at least one bit with the argument, so a combined mask such
    // as RES_CLASS_REGISTRABLE_BITS accepts several classes at once. Child order decides between
    // candidates.
    for (uint32_t i = 0; i < element_node_child_count(element); ++i) {
        ResourceNode *child = child_resource(element, i);
        if (child != nullptr && (child->header.kind & bits) != 0) {
            return child;
        }
    }
    // Null is an ordinary answer, not an error: the image and text builders then turn to a fill
    // node, and registration simply ends with success.
    return nullptr;
}

// Prepares through the table the player's frame handler points at now.
rt_status prepare(PlayerRec *player, ResourceNode *resource) {
    PluginHead *handler = player->frame_handler;
    auto fn = rt::plugin_fn<rt::op::FramePrepareResource>(handler);
    // Without a prepare entry the caller gets STATUS_NO_PREPARE, which stops its build before a
    // display node is taken.
    if (fn == nullptr) {
        return STATUS_NO_PREPARE;
    }
    return fn(handler, resource);
}

bool bad_arguments(const PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr) {
    return player == nullptr || parent == nullptr || attr == nullptr;
}

// A placed node of the given type with the element's flags and extra
// words, or null: *status is STATUS_NO_MEMORY when the pool could not give
// one, 0 when the clip came out empty.
DisplayNode *take_placed_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr, int16_t type,
                              rt_status *status) {
    DisplayNode *node = display_list_alloc_node(player);
    if (node == nullptr) {
        *status = STATUS_NO_MEMORY;
        return nullptr;
    }
    *status = STATUS_OK;
    // The status is already STATUS_OK here, so a node that cannot be placed answers null together
    // with success. Callers return that status as it stands, and the element is skipped without
    // failing the frame.
    if (display_list_place_node(parent, attr, node) != 0) {
        return nullptr;
    }
    node->type = type;
    node->flags = attr->flags;
    node->extra1 = attr->extra1;
    node->extra2 = attr->extra2;
    // The fill builder sets none of these three fields afterwards, so its nodes enter the list
    // with 0 and null. insert_kind_node also relies on the 0 when it carries a single resource.
    node->count = 0;
    node->data = nullptr;
    node->aux = nullptr;
    return node;
}

// The node borrows both images. Callers prepare the resources first and read the image pointers
// afterwards, so the node gets what the preparation left there.
rt_status insert_image_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr, ImageRec *image,
                            ImageRec *mask) {
    rt_status status;
    DisplayNode *node = take_placed_node(player, parent, attr, DN_IMAGE, &status);
    if (node == nullptr) {
        return status;
    }
    // The anchor works from the picture's own size rather than the clip. A resource prepared
    // without an image skips the anchor but still gets a node, with null data.
    if (image != nullptr) {
        display_list_apply_anchor(node, image->width, image->height);
    }
    node->data = image;
    node->aux = mask;
    return display_list_insert(player, node);
}

// Whether a node of the list being built shows the image. Nodes point at
// images without a reference of their own.
bool listed(const PlayerRec *player, const ImageRec *image) {
    const DisplayNode *node = player->list_head;
    // The walk ends at a null link or after node_count nodes, whichever comes first, so a link
    // past the counted nodes is never followed.
    for (uint32_t i = 0; node != nullptr && i < player->node_count; ++i, node = node->next) {
        // Both fields are compared because an image may be one node's picture and another's mask.
        // Nodes of other types keep text bytes or resources in data; only addresses are compared,
        // so their type need not be known.
        if (node->data == image || node->aux == image) {
            return true;
        }
    }
    return false;
}

// Lends a PNG's alpha (or nothing) to its mask child. A mask shared with
// another element may hold an image of its own that a node listed earlier
// in this frame draws with: replacing it would free that image, so the
// child keeps it and only the node being built gets the alpha.
void lend_to_mask(PlayerRec *player, ResourceNode *mask, ImageRec *alpha) {
    // Two cases leave the child alone: it already holds this very image, or a listed node still
    // points at the one it holds. A null alpha otherwise empties the child. The caller keeps its
    // own mask pointer for the new node, so the result here does not change what that node draws
    // with.
    ImageRec *held = mask->image;
    if (held == alpha || (held != nullptr && listed(player, held))) {
        return;
    }
    resource_node_set_image(mask, alpha);
}

// Prepares every resource child in order; with first_only the walk ends
// after the first one. *first is the first child prepared.
rt_status prepare_children(PlayerRec *player, ElementNode *element, bool first_only, ResourceNode **first) {
    *first = nullptr;
    for (uint32_t i = 0; i < element_node_child_count(element); ++i) {
        ResourceNode *child = child_resource(element, i);
        if (child == nullptr) {
            continue;
        }
        rt_status status = prepare(player, child);
        // The first failure ends the walk: children before it stay prepared, later ones are not
        // touched, and the caller builds no node.
        if (status != STATUS_OK) {
            return status;
        }
        // Non-resource children were skipped above, so this can be a child at an index other than
        // 0. It stays null when the element has no resource child at all.
        if (*first == nullptr) {
            *first = child;
        }
        if (first_only) {
            break;
        }
    }
    return STATUS_OK;
}

// A kind-handler node carrying the element's children, anchored by its
// clipped size.
rt_status insert_kind_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr, ElementNode *element,
                           int16_t type, ResourceNode *single) {
    rt_status status;
    DisplayNode *node = take_placed_node(player, parent, attr, type, &status);
    if (node == nullptr) {
        return status;
    }
    display_list_apply_anchor(node, node->clip_w, node->clip_h);
    // With a single resource, count keeps the 0 set by take_placed_node; that 0 is how a drawer
    // tells one resource from an array. Otherwise data is the element's own slot array, not a
    // copy, so that array must stay in place while the node is in use.
    if (single != nullptr) {
        node->data = single;
    } else {
        uint32_t count = element_node_child_count(element);
        node->count = static_cast<uint16_t>(count);
        // With count 0 a drawer reads data as one resource: never hand it an
        // array, even the one a shrunk child list keeps.
        node->data = count != 0 ? element->children.slots : nullptr;
    }
    return display_list_insert(player, node);
}

rt_status build_kind_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr, ElementNode *element,
                          int16_t type) {
    if (bad_arguments(player, parent, attr)) {
        return STATUS_BAD_ARGUMENT;
    }
    ResourceNode *first;
    // All children are prepared before a node is taken, so a failing child uses up no pool node.
    // The first child is of no interest here, because the node carries the whole list.
    rt_status status = prepare_children(player, element, false, &first);
    if (status != STATUS_OK) {
        return status;
    }
    return insert_kind_node(player, parent, attr, element, type, nullptr);
}

// Text measuring: the node's size for anchoring, (clip w, clip h) unless the
// font engine measures it. A failing font selection or box measure answers
// its status and the text gets no node.
rt_status measure_text(PlayerRec *player, const DisplayNode *node, const ResourceNode *text, const TextLayout *layout,
                       uint32_t *width, uint32_t *height) {
    PluginHead *engine = player->font_engine;
    auto select = rt::plugin_fn<rt::op::FontSelectFont>(engine);
    // With no way to select a font, or no text, the caller's width and height stay as they came
    // in, which is the clip size.
    if (select == nullptr || text->raw_bytes == nullptr || text->raw_size == 0) {
        return STATUS_OK;
    }
    FontRec font;
    mem_fill(&font, 0, sizeof(font));
    // From here on every return has to pass font_rec_destroy, the error returns included.
    font_rec_create(&font, player->allocator);
    // A non-zero extra2 names the font; otherwise the upper half of the flags does. For example,
    // extra2 0 with flags 0x00032000 selects font 3.
    uint32_t font_id = node->extra2 != 0 ? node->extra2 : node->flags >> 16;
    rt_status status = select(engine, &font, font_id);
    // A status carrying STATUS_UNSUPPORTED bits does not end the measuring: a line then keeps the
    // clip size, since it is measured only on STATUS_OK, while a box is still measured.
    if (status != STATUS_OK && (status & STATUS_UNSUPPORTED) == 0) {
        font_rec_destroy(&font);
        return status;
    }
    if (node->type == DN_TEXT_LINE) {
        auto measure = rt::plugin_fn<rt::op::FontMeasureLine>(engine);
        int32_t line_height = font_rec_metric(&font);
        // A line needs both a metric and a measured width other than 0; if either is 0, width and
        // height are left together at the clip size rather than being half replaced.
        if (status == STATUS_OK && measure != nullptr && line_height != 0) {
            int32_t w = measure(engine, &font, text->raw_size, text->raw_bytes);
            if (w != 0) {
                *width = static_cast<uint32_t>(w);
                *height = static_cast<uint32_t>(line_height);
            }
        }
    } else if (auto measure = rt::plugin_fn<rt::op::FontMeasureBox>(engine)) {
        // The text's own layout takes precedence over the element's clip. A layout height of 0
        // sets no height of its own, and 1024 is passed as the limit instead.
        int32_t w = layout != nullptr ? layout->width : node->clip_w;
        int32_t h = layout != nullptr ? (layout->height != 0 ? layout->height : 1024) : node->clip_h;
        // Without a layout the alignment is bits 12 to 15 of the flags: 0x00032000 & 0xF000 is
        // 0x2000, which shifts down to 2.
        uint32_t alignment =
            layout != nullptr ? static_cast<uint32_t>(layout->alignment) : (node->flags & 0xF000u) >> 12;
        if (w != 0) {
            int32_t laid_out = measure(engine, &font, text->raw_size, text->raw_bytes, w, h, alignment);
            // A negative answer is a failure; otherwise it is the laid-out height. The width used
            // for anchoring is the one asked for, not the extent of the text, so the anchor places
            // the box rather than its longest line.
            if (laid_out < 0) {
                font_rec_destroy(&font);
                return STATUS_NULL_NODE;
            }
            *width = static_cast<uint32_t>(w);
            *height = static_cast<uint32_t>(laid_out);
        }
    }
    font_rec_destroy(&font);
    return STATUS_OK;
}

}  // namespace

rt_status display_list_build_fill_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr) {
    if (bad_arguments(player, parent, attr)) {
        return STATUS_BAD_ARGUMENT;
    }
    // The top byte of colour2 decides whether there is anything to fill: 0x00FF0000 gets no node
    // and still succeeds, 0x80FF0000 gets one. Elements lacking an image or text also arrive here,
    // so they too can end without a node.
    if ((attr->colour2 >> 24) == 0) {
        return STATUS_OK;
    }
    rt_status status;
    DisplayNode *node = take_placed_node(player, parent, attr, DN_FILL, &status);
    if (node == nullptr) {
        return status;
    }
    return display_list_insert(player, node);
}

rt_status display_list_build_image_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                        ElementNode *element, int prepare_only) {
    if (bad_arguments(player, parent, attr)) {
        return STATUS_BAD_ARGUMENT;
    }
    ResourceNode *image = first_child_of_class(element, RES_CLASS_IMAGE_BIT);
    if (image == nullptr) {
        if (prepare_only) {
            return STATUS_OK;
        }
        return display_list_build_fill_node(player, parent, attr);
    }
    rt_status status = prepare(player, image);
    // With prepare_only the image is made ready, but no node is taken and the list stays
    // unchanged.
    if (status != STATUS_OK || prepare_only) {
        return status;
    }
    return insert_image_node(player, parent, attr, image->image, nullptr);
}

rt_status display_list_build_masked_image_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                               ElementNode *element, int prepare_only) {
    if (bad_arguments(player, parent, attr)) {
        return STATUS_BAD_ARGUMENT;
    }
    ResourceNode *image = nullptr;
    ResourceNode *mask = nullptr;
    // The loop stops once both roles are filled; within each role the earliest child wins and
    // later ones are ignored.
    for (uint32_t i = 0; i < element_node_child_count(element) && (image == nullptr || mask == nullptr); ++i) {
        ResourceNode *child = child_resource(element, i);
        if (child == nullptr) {
            continue;
        }
        // The exact mask kind is tested before the class bit, so a mask child can never be taken
        // for the picture, whatever bits its kind carries.
        if (child->header.kind == RES_KIND_MASK) {
            mask = mask != nullptr ? mask : child;
        } else if ((child->header.kind & RES_CLASS_IMAGE_BIT) != 0) {
            image = image != nullptr ? image : child;
        }
    }
    if (image == nullptr) {
        if (prepare_only) {
            return STATUS_OK;
        }
        return display_list_build_fill_node(player, parent, attr);
    }
    // The picture is prepared before its data is looked at, because the alpha read below is a
    // product of decoding.
    rt_status status = prepare(player, image);
    if (status != STATUS_OK) {
        return status;
    }
    ImageRec *mask_image = nullptr;
    if (mask != nullptr && image->header.kind == RES_KIND_PNG_ALPHA) {
        // The decoded data of a PNG with separate alpha is that alpha image,
        // lent to the mask child.
        void *alpha = image->data;
        mask_image = mask->image;
        // Data pointing back at the resource itself marks a picture without an alpha image. The
        // local pointer is cleared along with the child, since emptying the child may free the
        // image it pointed to. With null data neither branch runs, and the mask child's present
        // image is used without preparing it.
        if (alpha == image) {
            mask_image = nullptr;
            lend_to_mask(player, mask, nullptr);
        } else if (alpha != nullptr) {
            auto *alpha_image = static_cast<ImageRec *>(alpha);
            // Data in any other format cannot serve as a mask. It is freed and the build fails
            // before the mask child is touched, so the child never holds a pointer to freed data.
            if (!image_format_is_mask(alpha_image->format)) {
                resource_node_free_data(image);
                return STATUS_NULL_NODE;
            }
            mask_image = alpha_image;
            lend_to_mask(player, mask, alpha_image);
        }
    } else if (mask != nullptr) {
        status = prepare(player, mask);
        if (status != STATUS_OK) {
            return status;
        }
        mask_image = mask->image;
    }
    // This test comes after the lending, so a prepare-only call leaves the mask child in the same
    // state as a full build.
    if (prepare_only) {
        return STATUS_OK;
    }
    return insert_image_node(player, parent, attr, image->image, mask_image);
}

rt_status display_list_build_text_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                       ElementNode *element, int skip_measure) {
    if (bad_arguments(player, parent, attr)) {
        return STATUS_BAD_ARGUMENT;
    }
    ResourceNode *text = first_child_of_class(element, RES_CLASS_TEXT_BIT);
    if (text == nullptr) {
        return display_list_build_fill_node(player, parent, attr);
    }
    rt_status status = prepare(player, text);
    if (status != STATUS_OK) {
        return status;
    }
    int16_t type;
    switch (text->header.kind) {
        case RES_KIND_TEXT_LINE:
            type = DN_TEXT_LINE;
            break;
        case RES_KIND_TEXT_BOX:
            type = DN_TEXT_BOX;
            break;
        default:
            // Other kinds of the text class have been prepared by now, but they get no display
            // node, and that counts as success.
            return STATUS_OK;
    }
    DisplayNode *node = take_placed_node(player, parent, attr, type, &status);
    if (node == nullptr) {
        return status;
    }
    // Only a box reads its data as a TextLayout. A null layout is allowed: measure_text then takes
    // size and alignment from the node.
    const TextLayout *layout = type == DN_TEXT_BOX ? static_cast<const TextLayout *>(text->data) : nullptr;
    // The clip size is the starting value and remains the anchor size when measuring is skipped or
    // yields nothing. The node must already be placed and typed, because measure_text reads its
    // type, clip, flags and extra2.
    uint32_t width = node->clip_w;
    uint32_t height = node->clip_h;
    if (!skip_measure) {
        status = measure_text(player, node, text, layout, &width, &height);
        if (status != STATUS_OK) {
            return status;
        }
    }
    display_list_apply_anchor(node, width, height);
    node->count = static_cast<uint16_t>(text->raw_size & 0xFFFFu);
    // The text is not copied: the node points at the resource's bytes, which must outlive its use
    // in the list.
    node->data = text->raw_bytes;
    node->aux = text->data;
    return display_list_insert(player, node);
}

rt_status display_list_build_kind_c0_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                          ElementNode *element) {
    return build_kind_node(player, parent, attr, element, DN_KIND_C0);
}

rt_status display_list_build_kind_44_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                          ElementNode *element) {
    return build_kind_node(player, parent, attr, element, DN_KIND_44);
}

rt_status display_list_build_kind_08_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                          ElementNode *element) {
    if (bad_arguments(player, parent, attr)) {
        return STATUS_BAD_ARGUMENT;
    }
    // A single element prepares and carries just its first resource child. If it has none, first
    // stays null and insert_kind_node fills the node from the child list as for the other
    // elements.
    const bool single = element_node_kind(element) == ELEM_KIND_08_SINGLE;
    ResourceNode *first;
    rt_status status = prepare_children(player, element, single, &first);
    if (status != STATUS_OK) {
        return status;
    }
    return insert_kind_node(player, parent, attr, element, DN_KIND_08, single ? first : nullptr);
}

rt_status display_list_register_resource(PlayerRec *player, FrameHandler *handler, ElementNode *element) {
    if (player == nullptr || handler == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    ResourceNode *resource = first_child_of_class(element, RES_CLASS_REGISTRABLE_BITS);
    if (resource == nullptr) {
        return STATUS_OK;
    }
    rt_status status = prepare(player, resource);
    if (status != STATUS_OK) {
        return status;
    }
    int16_t id = resource->registered_id;
    // The id is kept on the resource, so a resource used by several elements is enrolled once. An
    // enrolment that answers 0 stores nothing, and the next call tries again.
    if (id == 0) {
        PluginHead *registry = player->resource_registry;
        if (auto enrol = rt::plugin_fn<rt::op::RegistryRegister>(registry)) {
            id = enrol(registry, resource->raw_size, resource->raw_bytes);
            if (id != 0) {
                resource->registered_id = id;
            }
        }
    }
    int16_t *ids = handler->registered_ids;
    if (ids == nullptr) {
        return STATUS_OK;
    }
    // The whole table is searched before anything is written, since the id may stand behind a gap.
    // In a table starting 5, 0, 7, 0, id 7 is found at slot 2 and nothing changes, while an id 9
    // found nowhere goes into slot 1.
    int free_slot = -1;
    for (uint32_t k = 0; k < FRAME_HANDLER_REGISTERED_IDS; ++k) {
        // An id still at 0 matches the first empty slot here and leaves, so 0 is never recorded as
        // an id.
        if (ids[k] == id) {
            return STATUS_OK;
        }
        if (ids[k] == 0 && free_slot < 0) {
            free_slot = static_cast<int>(k);
        }
    }
    // When no slot is empty the id goes unrecorded in this table; the call still succeeds, and the
    // resource keeps its id.
    if (free_slot >= 0) {
        ids[free_slot] = id;
    }
    return STATUS_OK;
}
