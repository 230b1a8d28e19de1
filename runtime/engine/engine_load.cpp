#include "engine/engine_load.h"

#include "engine/engine_internal.h"
#include "engine/engine_load_internal.h"
#include "engine/engine_render.h"
#include "engine/heap.h"
#include "engine/image_lists.h"
#include "loading/lazy_load.h"

namespace rt {

namespace {

constexpr uint32_t kLazyFlags = LOAD_LAZY_LOCK | LOAD_LAZY_RELEASE;

// Either bit alone makes a load lazy.
bool is_lazy(uint32_t flags) {
    return (flags & kLazyFlags) != 0;
}

// Root index of the content as a table, keeping the reference the lookup
// gave; a root of another type is let go again and counts as none.
TableNode *take_table(ContentSet *content, uint32_t index) {
    NodeHeader *root = content_front_root(content, index);
    auto *table = static_cast<TableNode *>(node_as(root, NODE_TABLE));
    if (table == nullptr) {
        node_release(root);
    }
    return table;
}

// Step one of a load: the package parsed into the content set.
rt_status engine_read_content(EngineInstance *instance, Stream *stream, uint32_t name_length, const char *name,
                              uint32_t flags) {
    ContentSet *content = &instance->content;
    // Kept as the flag's own bit: it serves as a condition below and is also handed on to the lazy
    // loaders.
    const uint32_t unverified = flags & LOAD_UNVERIFIED;
    // A stream wins over a name, which is then not looked at.
    if (stream != nullptr) {
        rt_status status = is_lazy(flags)    ? content_front_load_stream_lazy(content, stream, unverified)
                           : unverified != 0 ? content_set_load_stream_unverified(content, stream)
                                             : content_set_load_stream_verified(content, stream);
        return engine_map_load_status(status);
    }
    uint32_t size = 0;
    rt_status read = STATUS_OK;
    uint8_t *bytes = engine_read_file(engine_plugin(instance, PLUGIN_RESOURCE_READER), instance->allocator, name_length,
                                      name, &size, &read);
    // engine_read_file answers null only with a failure in read, so this never reports success.
    // The reader's own status goes out unmapped, unlike the parser's.
    if (bytes == nullptr) {
        return read;
    }
    // A lazy load keeps a copy of its own; the file's bytes go either way.
    rt_status status = is_lazy(flags)    ? content_front_load_buffer_lazy(content, size, bytes, 1, unverified)
                       : unverified != 0 ? content_set_load_buffer_unverified(content, size, bytes)
                                         : content_front_load_buffer(content, size, bytes);
    heap_free(instance->allocator, bytes);
    return engine_map_load_status(status);
}

// Writes the flag both ways, so a bit left by earlier content is cleared when the new content does
// not call for it.
void set_flag(PlayerRec *player, uint32_t flag, bool on) {
    player->flags = on ? (player->flags | flag) : (player->flags & ~flag);
}

// What the content set holds, bound into the instance: the version flags,
// the root, the well-known tables and, lazily, the page image lists.
rt_status engine_bind_content(EngineHandle handle, EngineInstance *instance, uint32_t flags) {
    ContentSet *content = &instance->content;
    PlayerRec *player = instance->player_ref;
    const uint32_t version = content_set_version(content);
    set_flag(player, PLAYER_OLD_CONTENT, version <= 0x100);
    set_flag(player, PLAYER_CONTENT_V104, version >= 0x104);
    set_flag(player, PLAYER_UNVERIFIED, (flags & LOAD_UNVERIFIED) != 0);

    NodeHeader *found = content_front_root(content, 0);
    auto *root = static_cast<RootNode *>(node_as(found, NODE_ROOT));
    rt_status status = root != nullptr ? player_set_root(player, root) : rt_status{STATUS_NOT_FOUND};
    node_release(found);
    if (status != STATUS_OK) {
        return status;
    }
    TableNode **const first[] = {&instance->table_1, &instance->table_2, &instance->table_3, &instance->table_4};
    TableNode **const later[] = {&instance->table_5, &instance->table_6, &instance->table_7, &instance->table_8,
                                 &instance->table_9};
    uint32_t index = 1;
    for (TableNode **table : first) {
        *table = take_table(content, index++);
    }
    instance->pending_status = 0;
    PluginHead *script = instance->script_engine;
    auto content_loaded = plugin_fn<op::ScriptContentLoaded>(script);
    if (instance->table_4 != nullptr && content_loaded != nullptr) {
        status = engine_map_load_status(content_loaded(script, handle));
    }
    for (TableNode **table : later) {
        *table = take_table(content, index++);
    }
    if (is_lazy(flags)) {
        instance->table_10 = take_table(content, 10);
        if (instance->table_10 == nullptr) {
            rt_status built = STATUS_OK;
            instance->table_10 = engine_build_page_image_lists(instance->table_6, instance->table_1, &built);
            if (built != STATUS_OK) {
                return built;
            }
        }
        if (instance->table_10 != nullptr) {
            instance->table_10->header.flags = static_cast<uint16_t>(flags & 7u);
        }
    }
    instance->listener_status = 0;
    return status;
}

// A status a signed reader meant as negative, or none at all.
bool unusable_size(uint32_t size) {
    // An answer of -1 arrives as 0xFFFFFFFF, which is above INT32_MAX and so refused before any
    // allocation.
    return size == 0 || size > static_cast<uint32_t>(INT32_MAX);
}

// Folds ASCII letters only and so does not depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Looks at the last four characters, a dot and three letters in either case: "game.KRL" matches,
// and so does a bare ".bin". The length check also keeps the tail pointer from starting before the
// name.
bool ends_like_content(const char *name, uint32_t n) {
    if (n <= 3) {
        return false;
    }
    const char *tail = name + n - 4;
    if (tail[0] != '.') {
        return false;
    }
    const char ext[3] = {lower(tail[1]), lower(tail[2]), lower(tail[3])};
    return (ext[0] == 'k' && ext[1] == 'r' && ext[2] == 'l') || (ext[0] == 'b' && ext[1] == 'i' && ext[2] == 'n');
}

}  // namespace

rt_status engine_load(EngineHandle handle, Stream *stream, uint32_t name_length, const char *name, uint32_t flags) {
    EngineInstance *instance = engine_of(handle);
    EngineGuard guard(instance);
    if (!guard.outermost()) {
        return STATUS_BAD_ARGUMENT;
    }
    rt_status status = engine_unload_content(instance);
    if (status != STATUS_OK) {
        return status;
    }
    if (instance->allocator == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    ContentSet *content = &instance->content;
    content_front_reset(content);
    content_front_init(content, instance->allocator);
    status = engine_read_content(instance, stream, name_length, name, flags);
    if (status == STATUS_OK) {
        status = engine_bind_content(handle, instance, flags);
    }
    if (is_lazy(flags) && status == STATUS_OK) {
        engine_set_resolver(handle, reinterpret_cast<rt_word>(instance), engine_resolve_resource);
        content_front_release_objects(content);
    } else {
        // The nodes live on through the player's root and the tables.
        content_front_reset(content);
        engine_set_resolver(handle, 0, nullptr);
    }
    if (status != STATUS_OK) {
        status |= engine_unload_content(instance);
    }
    engine_clear_last_page(instance);
    return status;
}

// Gives the file as a block from the allocator, which the caller must free. The result is null
// exactly when the status is non-zero, and the size stays 0 unless the whole file was read.
uint8_t *engine_read_file(PluginHead *reader, Allocator *allocator, uint32_t name_length, const char *name,
                          uint32_t *size, rt_status *status) {
    *size = 0;
    // All four operations are looked up before the first call, so a reader that lacks close is
    // never opened.
    auto open = plugin_fn<op::ReaderOpen>(reader);
    auto file_size = plugin_fn<op::ReaderSize>(reader);
    auto read = plugin_fn<op::ReaderRead>(reader);
    auto close = plugin_fn<op::ReaderClose>(reader);
    if (name_length == 0 || name == nullptr || open == nullptr || file_size == nullptr || read == nullptr ||
        close == nullptr) {
        *status = STATUS_BAD_ARGUMENT;
        return nullptr;
    }
    *status = open(reader, name_length, name, 1);
    // A reader that failed to open is not closed.
    if (*status != STATUS_OK) {
        return nullptr;
    }
    const uint32_t n = file_size(reader);
    uint8_t *bytes = nullptr;
    // Every branch of this chain runs on to the close below, so an opened reader is closed once
    // whatever the outcome.
    if (unusable_size(n)) {
        *status = STATUS_BAD_DATA;
    } else if ((bytes = static_cast<uint8_t *>(heap_alloc(allocator, n))) == nullptr) {
        *status = STATUS_NO_MEMORY;
    } else if (read(reader, n, bytes) != n) {
        *status = STATUS_BAD_DATA;
        // A short read, say 100 bytes out of 120, is refused as a whole and its buffer does not
        // leave the function.
        heap_free(allocator, bytes);
        bytes = nullptr;
    } else {
        *size = n;
    }
    close(reader);
    return bytes;
}

rt_status engine_unload_content(EngineInstance *instance) {
    // Whatever a kept display list points at goes below.
    engine_drop_display_list(instance);
    content_front_reset(&instance->content);
    engine_release_tables(instance);
    PluginHead *script = instance->script_engine;
    if (auto close = plugin_fn<op::ScriptClose>(script)) {
        close(script);
    }
    heap_free(instance->allocator, instance->collected_nodes);
    instance->collected_nodes = nullptr;
    instance->collected_count = 0;
    engine_clear_last_page(instance);
    PluginHead *hook = engine_plugin(instance, PLUGIN_RENDER_HOOK);
    if (auto page_changed = plugin_fn<op::HookPageChanged>(hook)) {
        page_changed(hook, 0);
    }
    return player_set_root(instance->player_ref, nullptr);
}

void engine_clear_last_page(EngineInstance *instance) {
    instance->last_page = 0;
}

// Tests the name at its given length and again at its first zero byte. For "main.krl" passed with
// length 9, terminator included, the last four bytes start at the k and pass the first test; the
// second finds length 8 and refuses the name.
rt_status engine_reject_content_name(uint32_t length, const char *name) {
    // A missing name, or one too short for a dot and three letters, is accepted.
    if (name == nullptr || length <= 3) {
        return STATUS_OK;
    }
    if (ends_like_content(name, length)) {
        return STATUS_BAD_DATA;
    }
    // The terminated length, looked for only inside the given bytes: an
    // unterminated name is never read past its end.
    uint32_t terminated = 0;
    while (terminated < length && name[terminated] != 0) {
        ++terminated;
    }
    // Without a zero byte both lengths are equal and the first test has already decided.
    return terminated != length && ends_like_content(name, terminated) ? STATUS_BAD_DATA : STATUS_OK;
}

rt_status engine_resolve_resource(rt_word context, const char *key, uint32_t *size, uint8_t **bytes, uint32_t *mode) {
    auto *instance = reinterpret_cast<EngineInstance *>(context);
    if (instance == nullptr || key == nullptr || size == nullptr || bytes == nullptr || mode == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PackageReader *package = instance->content.package;
    if (package == nullptr) {
        return STATUS_UNSUPPORTED;
    }
    // A key that starts with a zero byte is a number, not a name: bytes 2 and 3 hold it, high byte
    // first and counted from 1. With 1 and 2 in them the entry is 258, read from package index
    // 257. Such a key must be at least four bytes long.
    const uint32_t entry =
        key[0] == 0 ? (uint32_t{static_cast<uint8_t>(key[2])} << 8) | static_cast<uint8_t>(key[3]) : 0;
    uint8_t *data = nullptr;
    uint32_t length = 0;
    int read = PKG_OK;
    if (entry != 0) {
        const bool unverified = (instance->player.flags & PLAYER_UNVERIFIED) != 0;
        read = unverified ? package_read_index_unverified(package, entry - 1, &data, &length)
                          : package_read_index(package, entry - 1, &data, &length);
    } else {
        read = package_read_unverified(package, key, &data, &length);
    }
    // The outputs are written only beyond this check, so a failed lookup leaves the caller's
    // values alone. Running out of memory is told apart; every other failure counts as not found.
    if (read != PKG_OK) {
        return read == PKG_NO_MEMORY ? STATUS_NO_MEMORY : STATUS_NOT_FOUND;
    }
    *size = length;
    *bytes = data;
    *mode = 2;
    return STATUS_OK;
}

rt_status engine_map_load_status(rt_status status) {
    return script_status_map(status);
}

void engine_release_tables(EngineInstance *instance) {
    TableNode **const tables[] = {
        &instance->table_1, &instance->table_2, &instance->table_3, &instance->table_4, &instance->table_5,
        &instance->table_6, &instance->table_7, &instance->table_8, &instance->table_9, &instance->table_10,
    };
    for (TableNode **table : tables) {
        // The field is emptied before the release, so nothing that runs during the release can
        // find a pointer to a dying table in the instance.
        TableNode *node = *table;
        *table = nullptr;
        node_release(reinterpret_cast<NodeHeader *>(node));
    }
}

}  // namespace rt

// Flags of 0 ask for a verified load that is not lazy.
rt_status engine_load_stream(EngineHandle handle, Stream *stream) {
    return rt::engine_load(handle, stream, 0, nullptr, 0);
}

// A null stream falls through to the file branch without a name and fails with
// STATUS_BAD_ARGUMENT, after the old content has been unloaded.
rt_status engine_load_stream_flags(EngineHandle handle, Stream *stream, uint32_t flags) {
    return rt::engine_load(handle, stream, 0, nullptr, flags);
}

// The null stream is what sends engine_read_content to the reader plug-in.
rt_status engine_load_file(EngineHandle handle, uint32_t name_length, const char *name) {
    return rt::engine_load(handle, nullptr, name_length, name, 0);
}

rt_status engine_load_file_flags(EngineHandle handle, uint32_t name_length, const char *name, uint32_t flags) {
    return rt::engine_load(handle, nullptr, name_length, name, flags);
}

rt_status engine_unload(EngineHandle handle) {
    EngineInstance *instance = rt::engine_of(handle);
    rt::EngineGuard guard(instance);
    if (!guard.outermost()) {
        return STATUS_BAD_ARGUMENT;
    }
    return rt::engine_unload_content(instance);
}
