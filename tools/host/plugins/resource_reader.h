// The host's ResourceReader (engine plug-in type 11): reads the file a
// package or an entry read is named by, whole, into the engine's buffer.
//
// Use: construct one, hand plugin() to engine_set_plugin with
// PLUGIN_RESOURCE_READER, and keep the object alive until every engine that
// holds it is destroyed; the engine never frees it.
//
// Names: without a folder, a name is a path as the host gave it (the
// package named on the command line), relative to the working directory or
// absolute. With a folder, a name is a path below that folder and nothing
// else: an absolute name, a '..' component, a backslash or invalid UTF-8 is
// refused. Either way a name holding a zero byte is refused, and only an
// existing regular file opens.
//
// Operations, as the engine calls them; one file is open at a time:
//  - open (reader, name length, name, mode): STATUS_OK, with the file open;
//    STATUS_BAD_ARGUMENT for an empty, null or refused name;
//    STATUS_UNSUPPORTED for a mode other than 1 (reading, the one the engine
//    uses); STATUS_NOT_FOUND when no regular file of that name can be
//    opened. A file still open from an earlier open is closed first.
//  - size (reader): the open file's size in bytes as it was at open; 0 with
//    no file open, for an empty file, or for one of 4 GiB or more, all of
//    which the engine takes as bad data.
//  - read (reader, n, buffer): reads up to n bytes from where the previous
//    read ended into buffer; answers the count, 0 at the end, without a file
//    or without a buffer.
//  - close (reader): closes the open file; STATUS_OK, also when none is open.
#pragma once

#include <cstdint>
#include <string>

#include "engine/plugin.h"
#include "plugins/plugin_record.h"

namespace host {

class ResourceReader {
public:
    explicit ResourceReader(std::string folder = {});
    ~ResourceReader();
    ResourceReader(const ResourceReader &) = delete;
    ResourceReader &operator=(const ResourceReader &) = delete;

    PluginHead *plugin() { return &record_.head; }

    bool is_open() const;
    // The path of the file opened last, for the host's log.
    const std::string &last_path() const { return path_; }

private:
    struct Ops;

    void close_file();

    PluginRecord<ResourceReader> record_;
    std::string folder_;
    std::string path_;
    intptr_t file_;
    uint32_t size_ = 0;
};

}  // namespace host
