/* Engine operations on what a load brought in: releasing a page's decoded
 * images, finding elements, the image table (table_2) and its decoded
 * surfaces, and replacing the bytes of data items.
 *
 * Pages are 1-based with -1 for the current page unless said otherwise; -1
 * while no page is current answers STATUS_RANGE. Images handed out are
 * borrowed, without a reference: they live until the resource is released
 * (a lazy page switch, engine_release_page_images, an unload). */
#ifndef RT_ENGINE_ENGINE_CONTENT_H
#define RT_ENGINE_ENGINE_CONTENT_H

#include "engine/element_node.h"
#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* Drops the decoded images of page lists (table_10), after the kept
 * display list: page -1 the current page's, 0 every page's, n the list of
 * page n. A resource that is locked, unfetched, or bound by name only keeps
 * its image. STATUS_RANGE for a page
 * below -1; STATUS_UNSUPPORTED without page image lists (not a lazy load);
 * STATUS_BAD_ARGUMENT without a player. A page beyond the lists releases
 * nothing and answers 0. */
RT_API rt_status engine_release_page_images(EngineHandle handle, int32_t page);

/* Copies the page's ElementNodes with that id, of any kind, into elements,
 * which must have room for all of them (there is no capacity argument), and
 * stores their number in *count. STATUS_RANGE for id 0; STATUS_NULL_OUTPUT
 * for a null output; STATUS_BAD_ARGUMENT without table_6; the collection's
 * failure (STATUS_NOT_FOUND when none matches). */
RT_API rt_status engine_find_elements(EngineHandle handle, int32_t page, uint32_t id, uint32_t *count,
                                      ElementNode **elements);

/* Empties, in place, every slot of table_2's groups that is not an image
 * resource with a non-zero id (null, id 0, a kind without bit 0x1000, or a
 * node of another type); list lengths stay. Answers table_2, or null. */
RT_API TableNode *engine_prune_image_table(EngineHandle handle);

/* The image resource of table_2's group (0: any) with id & 0xFFFF, or its
 * alpha twin (id | 0x10000) when alpha is non-zero, prepared through the
 * player's frame handler; the decoded image (its flags set to
 * ANCHOR_LEFT | ANCHOR_TOP) or null. *status (when given): STATUS_NOT_FOUND
 * without table_2 or such an image, or when the table let the image go
 * during its preparation (a plug-in pruned it); STATUS_BAD_ARGUMENT
 * without a handle or frame handler, or inside a frame, where nothing is
 * prepared (engine/engine_instance.h); STATUS_NO_OPERATION when the handler
 * cannot prepare; else what preparing answered. */
RT_API ImageRec *engine_image_surface(EngineHandle handle, uint32_t group, uint32_t id, uint8_t alpha,
                                      rt_status *status);

/* The image as engine_image_surface gives it, and its alpha image: the
 * separate alpha of a RES_KIND_PNG_ALPHA resource, otherwise the decoded
 * image of the group's resource with id | 0x10000 (prepared first when it
 * is an image; its flags untouched), or null. Without a decoded image both
 * are null, and so they are, with STATUS_NOT_FOUND, when the table let the
 * image go while its twin was prepared. Answers the last preparation's
 * status; STATUS_NULL_OUTPUT for a null output; STATUS_BAD_ARGUMENT as
 * engine_image_surface. */
RT_API rt_status engine_image_surface_pair(EngineHandle handle, uint32_t group, uint32_t id, ImageRec **image,
                                           ImageRec **alpha);

/* Gives each data item of the page (a ResourceNode of table_1 whose kind
 * shares a bit with 0x2000) with that id (0: any) its own copy of the size
 * bytes, owned by the item (size 0: no bytes), after dropping the kept
 * display list. When the page is the current one (-1, or its number), the
 * current page's text elements with that id are marked ELEM_FLAG_CHANGED
 * so they are laid out again. All copies are made before any item changes.
 * STATUS_BAD_ARGUMENT for a null handle, no allocator, null bytes with a
 * non-zero size, or a call inside a frame (engine/engine_instance.h); the collection's failure
 * (STATUS_NOT_FOUND when none matches); STATUS_NO_MEMORY. */
RT_API rt_status engine_set_data(EngineHandle handle, int32_t page, uint32_t id, uint32_t size, const uint8_t *bytes);

RT_END_DECLS

#endif
