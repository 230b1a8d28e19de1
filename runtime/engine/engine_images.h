/* Images by package entry name.
 *
 * A new resource made from a package entry is recorded in its page's image
 * list (engine/page_image_list.h), so that later requests and the lazy
 * loading rules find it. A page image list is the GroupNode of one page in the instance's
 * table_10: the package-backed ResourceNodes the page's elements show,
 * sorted by ascending entry key (flag word bits 3-15: the package entry
 * index + 1), an alpha twin (RES_KIND_PNG_ALPHA) following the plain image
 * of the same key. Keys are compared as 13-bit values.
 *
 * Alpha naming: a name that ends in ".png_" and one character stands for
 * the entry named without those two characters; 'a' or 'A' asks for the
 * alpha twin, any other character for the plain image. */
#ifndef RT_ENGINE_ENGINE_IMAGES_H
#define RT_ENGINE_ENGINE_IMAGES_H

#include "engine/containers.h"
#include "engine/engine_instance.h"
#include "engine/page_image_list.h"

RT_BEGIN_DECLS

/* engine_set_image_file flag: read the file through the ResourceReader
 * instead of the loaded package. */
#define IMAGE_FILE_READER 0x1u

/* Reads the package entry named by length bytes of name through the
 * engine's package resolver into a block the caller owns and frees through
 * the instance's Allocator; on failure *bytes is null and *size 0. Null
 * handle, name or outputs, length 0, a name starting with a NUL byte or no
 * instance Allocator: STATUS_BAD_ARGUMENT; no kept package:
 * STATUS_UNSUPPORTED; a name copy not allocated: STATUS_NO_MEMORY; an
 * entry not read: STATUS_NOT_FOUND (STATUS_NO_MEMORY when the read ran out
 * of memory). */
RT_API rt_status engine_resolve_named(EngineHandle handle, uint32_t length, const char *name, uint8_t **bytes,
                                      uint32_t *size);
/* Shows the named image in the matching elements of page (1-based, -1 =
 * the current page) through the slot rule of engine_add_item.
 *
 * With IMAGE_FILE_READER the file is read through the ResourceReader. A
 * name ending in ".png" (any case) is read from the package as it is.
 * Otherwise, after alpha naming, a lazily loaded package's entry of that
 * name is looked up in the page image lists: a resource the page's list
 * already holds is attached again; one found in the list of an earlier page
 * (below the current page) is attached and recorded in the page's list; else
 * a new resource is made from the entry (RES_KIND_PNG becoming
 * RES_KIND_PNG_ALPHA when the twin is asked for), given the entry key and
 * recorded. A name the package does not hold, an entry index whose key does
 * not fit the 13 bits, content without a kept package or without lists all
 * take the plain path: a new resource from the entry read by name.
 *
 * Null handle, no Allocator or no player: STATUS_BAD_ARGUMENT; page 0,
 * below -1, above the page count, or -1 without a current page:
 * STATUS_RANGE; the name of a content file: STATUS_BAD_DATA; a page
 * without an image list: STATUS_BAD_ARGUMENT; a package that cannot look up
 * names: STATUS_BAD_DATA. Otherwise the status of reading, attaching or
 * adding; bytes read for a new resource belong to engine_add_item, which
 * frees them when it fails. A resource found in another page's list stays
 * attached when recording it fails. */
RT_API rt_status engine_set_image_file(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                       uint16_t item_kind, uint32_t flags, uint32_t length, const char *name);

RT_END_DECLS

#endif
