// Page image lists of a lazily loaded content (the engine's table_10): one
// GroupNode per child of the element table (table_6), in its order and with
// its key, holding each package-backed image resource that an image,
// masked-image, kind-0x44 or kind-0xC0 element of that page shows, once,
// sorted by entry key; an alpha twin follows the image of the same entry.
// Page switches walk these lists instead of the element tables. Internal to
// the runtime.
#ifndef RT_ENGINE_IMAGE_LISTS_H
#define RT_ENGINE_IMAGE_LISTS_H

#include "engine/containers.h"
#include "engine/resource_node.h"

namespace rt {

// Lists start with room for this many resources, or for the page's element
// count less its data items when that is larger than kImageListLarge.
constexpr uint32_t kImageListStart = 30;
constexpr uint32_t kImageListLarge = 64;
constexpr uint32_t kImageListGrowth = 16;

// The lists of the element table, with one reference; the data table (may
// be null) only sizes them. No element table: null with status 0. On
// failure null, *status the node operation's status, and every resource's
// RES_FLAG_LOCKED as it was.
TableNode *engine_build_page_image_lists(TableNode *elements, TableNode *data, rt_status *status);

// Sorts every list (image_list_sort) with one key array, sized for the
// longest list. Nothing when no list holds two resources; STATUS_NO_MEMORY
// when the array cannot be had, the lists then unsorted.
rt_status engine_sort_page_image_lists(TableNode *lists);

// Relabels each RES_KIND_PNG resource of the list as RES_KIND_PNG2, then
// sorts a list of two or more with image_list_shell_sort. keys has room for
// the list.
void image_list_sort(GroupNode *list, uint32_t *keys);

// Shell sort of the list's count slots by entry key (flag word bits 3-15),
// gaps 1, 4, 13, ... below count / 9, then the twin pass: of two neighbours
// with one key, an alpha twin (RES_KIND_PNG_ALPHA) moves behind the other.
void image_list_shell_sort(GroupNode *list, uint32_t *keys);

// True for a resource the lists take: a non-zero kind and an entry key or a
// kept entry name.
bool image_list_takes(const ResourceNode *resource);

}  // namespace rt

#endif
