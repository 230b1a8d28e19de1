/*
 * Works out which features a page or the whole content uses, as a bit mask. The walk goes down
 * from pages through layers, items, parts, timelines and key elements to resources, where
 * item_kind_feature maps each kind to its bit, and every level ORs together what the level below
 * answers. Nodes that are missing or of another type add nothing.
 */
#include "engine/engine_features.h"

#include "engine/element_node.h"
#include "engine/engine_internal.h"
#include "engine/engine_play.h"
#include "engine/page_walk.h"
#include "engine/resource_node.h"

namespace {

// One row of the lookup. Kinds such as 0xC102 need all 16 bits, and the constexpr table would not
// compile with a value that does not fit.
struct KindFeature {
    uint16_t kind;
    uint16_t feature;
};

// Several kinds may share a feature, but a kind should have one row only, because the search stops
// at the first match.
constexpr KindFeature kKindFeatures[] = {
    {RES_KIND_RGB565, FEATURE_RGB565},
    {RES_KIND_BMP, FEATURE_BMP},
    {RES_KIND_PNG, FEATURE_PNG},
    {RES_KIND_PNG_ALPHA, FEATURE_PNG},
    {RES_KIND_PNG2, FEATURE_PNG},
    {RES_KIND_JPEG, FEATURE_JPEG},
    {RES_KIND_TEXT_LINE, FEATURE_TEXT_LINE},
    {RES_KIND_TEXT_BOX, FEATURE_TEXT_BOX},
    {0x4401, FEATURE_44_A},
    {0x4408, FEATURE_44_A},
    {0x4410, FEATURE_44_A},
    {0x4402, FEATURE_44_B},
    {0x4404, FEATURE_44_C},
    {0xC002, FEATURE_C0_A},
    {0xC004, FEATURE_C0_A},
    {0xC008, FEATURE_C0_A},
    {0xC010, FEATURE_C0_A},
    {0xC101, FEATURE_C0_B},
    {0xC102, FEATURE_C0_B},
    {0x0801, FEATURE_08},
    {RES_KIND_MASK, FEATURE_MASK},
};

uint32_t element_features(ElementNode *element) {
    uint32_t features = 0;
    for (uint32_t i = 0; i < element->children.count; ++i) {
        if (ResourceNode *resource = rt::list_child_as<ResourceNode>(element->children, i)) {
            // A kind without a row gives 0 and so leaves the mask unchanged.
            features |= item_kind_feature(resource_node_kind(resource));
        }
    }
    return features;
}

uint32_t timeline_features(TimelineNode *timeline) {
    uint32_t features = 0;
    for (uint32_t k = 0; k < timeline->keys.count; ++k) {
        // Keys that are not ElementNodes are skipped.
        if (ElementNode *element = rt::list_child_as<ElementNode>(timeline->keys, k)) {
            features |= element_features(element);
        }
    }
    return features;
}

uint32_t item_features(ItemNode *item) {
    uint32_t features = 0;
    for (uint32_t p = 0; p < rt::item_part_count(item); ++p) {
        StateNode *part = rt::item_part(item, p);
        // The null test sits in the loop condition, so an absent part is passed over and the next
        // one is still visited.
        for (uint32_t t = 0; part != nullptr && t < part->children.count; ++t) {
            if (TimelineNode *timeline = rt::list_child_as<TimelineNode>(part->children, t)) {
                features |= timeline_features(timeline);
            }
        }
    }
    return features;
}

}  // namespace

void engine_version(int32_t *major, int32_t *minor) {
    if (major != nullptr) {
        *major = ENGINE_VERSION_MAJOR;
    }
    if (minor != nullptr) {
        *minor = ENGINE_VERSION_MINOR;
    }
}

uint32_t item_kind_feature(uint32_t kind) {
    for (const KindFeature &entry : kKindFeatures) {
        // Compares the full 32-bit value, not single bits: 0xC101 matches its row, while 0x1C101
        // matches none.
        if (entry.kind == kind) {
            return entry.feature;
        }
    }
    return 0;
}

uint32_t engine_page_features(PageNode *page) {
    uint32_t features = 0;
    // A null page ends the loop at once and answers 0, which engine_features relies on when a
    // child of the root is not a PageNode.
    for (uint32_t l = 0; page != nullptr && l < page->children.count; ++l) {
        LayerNode *layer = rt::page_layer(page, l);
        for (uint32_t i = 0; layer != nullptr && i < layer->items.count; ++i) {
            if (ItemNode *item = rt::layer_item(layer, i)) {
                features |= item_features(item);
            }
        }
    }
    return features;
}

// Page n counts from 1, -1 means the current page and 0 combines all pages. An answer of 0 means
// either no listed feature or nothing to examine.
uint32_t engine_features(EngineHandle handle, int32_t page) {
    EngineInstance *instance = rt::engine_of(handle);
    PlayerRec *player = instance != nullptr ? instance->player_ref : nullptr;
    RootNode *root = player != nullptr ? player->root : nullptr;
    if (root == nullptr || page < -1) {
        return 0;
    }
    const uint32_t pages = root->children.count;
    if (page == -1) {
        page = engine_current_page(handle) + 1;
        // Must return here: a 0 that came from having no current page would otherwise be taken
        // below as a request for all pages.
        if (page == 0) {
            return 0;
        }
    }
    if (page > 0) {
        // The bound is checked before the index is formed: with two pages, page 2 reads child 1
        // and page 3 answers 0.
        return static_cast<uint32_t>(page) <= pages
                   ? engine_page_features(rt::list_child_as<PageNode>(root->children, static_cast<uint32_t>(page) - 1))
                   : 0;
    }
    uint32_t features = 0;
    for (uint32_t p = 0; p < pages; ++p) {
        features |= engine_page_features(rt::list_child_as<PageNode>(root->children, p));
    }
    return features;
}
