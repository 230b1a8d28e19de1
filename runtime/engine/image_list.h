// Page image lists of lazily loaded content: the instance's table_10, a
// TableNode with one GroupNode per page holding the package-backed image
// resources the page's elements use. A page switch releases what the old
// page decoded, so that lazy content keeps decoded images only while their
// page is shown; images the new page uses too are locked over the release.
// Internal to the runtime.
#ifndef RT_ENGINE_IMAGE_LIST_H
#define RT_ENGINE_IMAGE_LIST_H

#include "engine/containers.h"

namespace rt {

// The list of page index page: the first group keyed page + 1, or else the
// group at position page when that group carries no key. Null for a null
// table or when neither exists.
GroupNode *image_list_of_page(TableNode *lists, uint32_t page);

// Each fetched resource of the list with an entry key, a kind and no
// RES_FLAG_LOCKED loses its decoded image, its decoded data and its raw
// bytes (freed when owned), and RES_FLAG_FETCHED is cleared, so that its
// next draw fetches and decodes it again. Null entries, entries that are not
// resources and a null list are passed over.
void engine_image_list_release(GroupNode *list);

// Sets or clears RES_FLAG_LOCKED on every resource of the list.
void image_list_lock(GroupNode *list);
void image_list_unlock(GroupNode *list);

}  // namespace rt

#endif
