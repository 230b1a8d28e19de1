// The steps the content set's loaders share with the lazy loader. Internal
// to the runtime.
#ifndef RT_LOADING_CONTENT_SET_INTERNAL_H
#define RT_LOADING_CONTENT_SET_INTERNAL_H

#include "loading/content_set.h"

namespace rt {

// Forgets the roots; they are found again when next asked for.
void content_set_clear_roots(ContentSet *set);
// Releases every object (last slot first) and frees the table; count 0,
// root cache cleared.
void content_set_release_objects(ContentSet *set);
// Stores a parse's table, count and version; the root cache is cleared.
void content_set_take_table(ContentSet *set, NodeHeader **objects, uint32_t count, uint16_t version);
// Runs parse (NodeHeader ***objects, uint32_t *count, uint16_t *version) and
// on success stores the table it hands out into the set; its status.
template <class Parse>
rt_status content_set_take_parse(ContentSet *set, Parse parse) {
    NodeHeader **objects = nullptr;
    uint32_t count = 0;
    uint16_t version = 0;
    rt_status status = parse(&objects, &count, &version);
    if (status == STATUS_OK) {
        content_set_take_table(set, objects, count, version);
    }
    return status;
}
// What a lazy load leaves behind: the kept package is closed first (it
// reads the bytes), then a private copy of the bytes is freed; bytes,
// length, copied flag and stream are cleared.
void content_set_drop_package(ContentSet *set);

}  // namespace rt

#endif
