#include "engine/engine_entries.h"

#include "engine/engine_internal.h"
#include "engine/engine_load_internal.h"
#include "engine/heap.h"
#include "loading/entry_read.h"

using namespace rt;

rt_status engine_read_entry(EngineHandle handle, Allocator *allocator, Stream *stream, int32_t file_name_length,
                            const char *file_name, const char *entry_name, int32_t entry_name_length, uint8_t **data,
                            uint32_t *size) {
    // The reader and the stream are the embedder's.
    EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // A negative length would mean "terminated" to the entry read and an
    // enormous length to the name check.
    if (instance == nullptr || entry_name == nullptr || entry_name_length < 1 || data == nullptr || size == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    *data = nullptr;
    *size = 0;
    rt_status status = engine_reject_content_name(static_cast<uint32_t>(entry_name_length), entry_name);
    if (status != STATUS_OK) {
        return status;
    }
    if (allocator == nullptr) {
        allocator = instance->allocator;
    }
    PluginHead *reader = engine_plugin(instance, PLUGIN_RESOURCE_READER);
    if (allocator == nullptr || reader == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint8_t *entry = nullptr;
    uint32_t entry_size = 0;
    if (stream != nullptr) {
        status = engine_map_load_status(package_read_entry_from_stream_verified(
            allocator, stream, entry_name, entry_name_length, &entry, &entry_size));
    } else {
        uint32_t file_size = 0;
        uint8_t *file =
            engine_read_file(reader, allocator, file_name_length > 0 ? static_cast<uint32_t>(file_name_length) : 0u,
                             file_name, &file_size, &status);
        if (file != nullptr) {
            status = engine_map_load_status(package_read_entry_from_buffer_verified(
                allocator, file, file_size, entry_name, entry_name_length, &entry, &entry_size));
            heap_free(allocator, file);
        }
    }
    if (status != STATUS_OK) {
        heap_free(allocator, entry);
        return status;
    }
    *data = entry;
    *size = entry_size;
    return STATUS_OK;
}

rt_status engine_read_entry_from_file(EngineHandle handle, Allocator *allocator, int32_t file_name_length,
                                      const char *file_name, const char *entry_name, int32_t entry_name_length,
                                      uint8_t **data, uint32_t *size) {
    if (file_name_length < 1 || file_name == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return engine_read_entry(handle, allocator, nullptr, file_name_length, file_name, entry_name, entry_name_length,
                             data, size);
}

rt_status engine_read_entry_from_stream(EngineHandle handle, Allocator *allocator, Stream *stream,
                                        const char *entry_name, int32_t entry_name_length, uint8_t **data,
                                        uint32_t *size) {
    // A null stream must stop here, because engine_read_entry would take it as a request to read a
    // file.
    if (stream == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return engine_read_entry(handle, allocator, stream, 0, nullptr, entry_name, entry_name_length, data, size);
}
