// The steps of loading that other engine operations use too. Internal to
// the runtime.
#ifndef RT_ENGINE_ENGINE_LOAD_INTERNAL_H
#define RT_ENGINE_ENGINE_LOAD_INTERNAL_H

#include "engine/engine_instance.h"

namespace rt {

// What every load form runs: stream, or (stream null) the named file.
rt_status engine_load(EngineHandle handle, Stream *stream, uint32_t name_length, const char *name, uint32_t flags);

// engine_unload without its guard, for the runs that hold one (a load, the
// teardown of engine_destroy): drops the display list, then unloads as
// engine_unload describes.
rt_status engine_unload_content(EngineInstance *instance);

// Reads the whole file of that name through the ResourceReader into a block
// from the allocator, which the caller frees; *size its size. On failure
// null, *size 0 and *status the reason: STATUS_BAD_ARGUMENT for a null
// reader, name or length 0 or a reader lacking open, size, read or close;
// the open's own status; STATUS_BAD_DATA for a size of 0, one a signed
// reader meant as negative, or a read of any other count; STATUS_NO_MEMORY.
// The reader is closed after every successful open.
uint8_t *engine_read_file(PluginHead *reader, Allocator *allocator, uint32_t name_length, const char *name,
                          uint32_t *size, rt_status *status);

// The last rendered page is forgotten: last_page 0.
void engine_clear_last_page(EngineInstance *instance);

// STATUS_BAD_DATA for the name of a content file: a name of more than 3
// bytes ending in '.' and "krl" or "bin" in any letter case, tested at the
// given length and again at the name's NUL-terminated length when that is
// shorter (so "SERIDATA.KRL" followed by a NUL and more bytes is caught).
// 0 otherwise, for a null name and for a length of 3 or less.
rt_status engine_reject_content_name(uint32_t length, const char *name);

// The resolver of lazily loaded resources; its context is the instance. The
// key is four bytes 0, 0, then the entry index + 1 high byte first, or a
// NUL-terminated entry name. Reads the entry from the content set's kept
// package (by index with the CRC check unless the player has
// PLAYER_UNVERIFIED, by name without it) into a block the caller owns:
// *mode 2. STATUS_BAD_ARGUMENT for a null context or output,
// STATUS_UNSUPPORTED without a kept package, STATUS_NO_MEMORY, and
// STATUS_NOT_FOUND for any other failure of the read.
rt_status engine_resolve_resource(rt_word context, const char *key, uint32_t *size, uint8_t **bytes, uint32_t *mode);

}  // namespace rt

#endif
