// A ResourceReader double over files held in memory. It journals its calls
// in argument order:
//   ("ResourceReader.open", {name length, mode}) with the name in `opened`,
//   ("ResourceReader.size", {}), ("ResourceReader.read", {n}),
//   ("ResourceReader.close", {})
// and can fail as a real reader fails: an open answering `open_answer` (a
// missing file answers STATUS_NOT_FOUND), a size that lies (`size_answer`,
// 0xFFFFFFFF being a signed reader's -1), or a read that delivers
// `short_by` bytes fewer than asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/plugin_doubles.h"
#include "support/zip_writer.h"

namespace testkit {

struct MemoryReader : PluginDouble<READER_SLOT_COUNT> {
    std::map<std::string, Bytes> files;
    rt_status open_answer = STATUS_OK;
    std::optional<uint32_t> size_answer;
    uint32_t short_by = 0;
    std::vector<std::string> opened;  // every name an open asked for
    uint32_t open_count = 0;          // files open now

    explicit MemoryReader(Journal &journal);

    static rt_status open(PluginHead *reader, uint32_t name_length, const char *name, uint32_t mode);
    static rt_status close(PluginHead *reader);
    static uint32_t read(PluginHead *reader, uint32_t n, void *buffer);
    static uint32_t size(PluginHead *reader);

private:
    const Bytes *current_ = nullptr;
};

}  // namespace testkit
