/* Searches on page image lists. A page image list is the GroupNode of one
 * page in the instance's table_10: the package-backed ResourceNodes the
 * page's elements show, sorted by ascending entry key (flag word bits 3-15:
 * the package entry index + 1), an alpha twin (RES_KIND_PNG_ALPHA)
 * following the plain image of the same key. Keys are compared as 13-bit
 * values. */
#ifndef RT_ENGINE_PAGE_IMAGE_LIST_H
#define RT_ENGINE_PAGE_IMAGE_LIST_H

#include "engine/containers.h"
#include "engine/resource_node.h"

RT_BEGIN_DECLS

/* The list's resource with the key: the alpha twin when alpha is non-zero
 * and the plain image otherwise, for the three PNG kinds; any other kind is
 * answered as found. Null when there is none; *position (may be null) then
 * says where a new resource of that key belongs, and otherwise where the
 * answer sits. An empty or null list answers null at position 0. */
RT_API ResourceNode *image_list_find(GroupNode *list, uint32_t key, int alpha, uint32_t *position);
/* Inserts the node at position (beyond the count: at the end), moving the
 * later entries up by one; the list adds a reference. Null list or node:
 * STATUS_BAD_ARGUMENT; otherwise the status of growing the list or of
 * storing the node. */
RT_API rt_status image_list_insert(GroupNode *list, ResourceNode *node, uint32_t position);

RT_END_DECLS

#endif
