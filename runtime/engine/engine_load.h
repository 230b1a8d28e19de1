/* Bringing content into an engine instance and taking it out again.
 *
 * A load first unloads, then reads the package (from the caller's stream,
 * or as a named file through the ResourceReader plug-in, type 11), has the
 * content set parse it, binds root 0 (a RootNode) to the player on page 0
 * and takes the content's well-known tables: roots 1 to 9 become table_1 ...
 * table_9 (a root that is not a TableNode leaves its table null), and the
 * ScriptEngine hears content_loaded when a name table (table_4) came.
 * Loading neither starts nor stops play.
 *
 * Lazy loads (either lazy flag) keep the package open in the content set and
 * read a resource's entry only when the frame handler first prepares it,
 * through the engine's resolver, which the load installs. Root 10, or
 * failing it the page image lists built at load, becomes table_10: per page
 * of table_6, the package-backed images its elements show, sorted by entry;
 * its flag word keeps the load flags. A stream given to a lazy load stays
 * in use until the next unload; bytes read from a named file are copied.
 * A load that is not lazy reads every entry at once, leaves the package
 * closed and removes the resolver.
 *
 * Statuses: a failed load unloads again and leaves the instance empty. It
 * answers STATUS_BAD_ARGUMENT for a null handle or slot, a call from inside
 * the engine (engine/engine_instance.h), or no allocator; the reader's failure as engine_read_file gives it
 * (STATUS_BAD_ARGUMENT without a ResourceReader or with one lacking an
 * operation, the reader's open status, STATUS_BAD_DATA for an empty file or
 * a short read, STATUS_NO_MEMORY); STATUS_NO_MEMORY or STATUS_BAD_DATA for
 * the content itself; STATUS_NOT_FOUND for content without a RootNode; the
 * content_loaded answer mapped the same way; and the image lists' failure.
 *
 * Unloading drops the display list kept for a later flush, empties the
 * content set (its objects released, a package kept
 * open by a lazy load closed), releases the ten well-known tables, closes the
 * ScriptEngine's content, frees the collected nodes, tells the RenderHook
 * that the page changed and takes the root away from the player. The play
 * state, the requests, the history and the resolver are left alone. */
#ifndef RT_ENGINE_ENGINE_LOAD_H
#define RT_ENGINE_ENGINE_LOAD_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* Load flags, the last argument of the load operations. Either lazy flag
 * selects lazy loading. */
enum {
    LOAD_UNVERIFIED = 0x1,  /* entries read without CRC check; the player gets PLAYER_UNVERIFIED */
    LOAD_LAZY_LOCK = 0x2,   /* on a page switch the new page's images are protected while the old page's go */
    LOAD_LAZY_RELEASE = 0x4 /* on a page switch the old page's decoded images are released */
};

/* The package on the caller's stream, with flags 0 or the given ones. */
RT_API rt_status engine_load_stream(EngineHandle handle, Stream *stream);
RT_API rt_status engine_load_stream_flags(EngineHandle handle, Stream *stream, uint32_t flags);
/* The package file of that name (name_length bytes), read whole through
 * the ResourceReader plug-in (PLUGIN_RESOURCE_READER, type 11, offering
 * open, close, read and size), which engine_set_plugin puts in its slot;
 * the load reads the slot itself, so engine_apply_plugins need not follow.
 * Without such a reader, as for an empty name: STATUS_BAD_ARGUMENT, with
 * the instance left empty (the load unloads first). A package already in
 * memory needs no reader: engine_load_stream over a MemoryStream
 * (loading/stream.h). */
RT_API rt_status engine_load_file(EngineHandle handle, uint32_t name_length, const char *name);
RT_API rt_status engine_load_file_flags(EngineHandle handle, uint32_t name_length, const char *name, uint32_t flags);

/* Null handle or empty slot, or a call from inside the engine:
 * STATUS_BAD_ARGUMENT. Otherwise the kept display list dropped; content set
 * reset; tables 1-10 released
 * and cleared; ScriptEngine.close (engine) when offered; collected nodes
 * freed and their count 0; last_page 0; RenderHook.page_changed (hook, 0)
 * when a RenderHook is set; then player_set_root (player, null), whose
 * status is the answer. */
RT_API rt_status engine_unload(EngineHandle handle);

RT_END_DECLS

#endif
