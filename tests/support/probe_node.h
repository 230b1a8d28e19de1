// A bare node header owned by the test, for filling lists with nodes of any
// type without building the real record. It starts with one reference, the
// test's own, so no list ever destroys it: lists add and drop references
// around it, and the test reads them.
#pragma once

#include <cstdint>

#include "engine/node.h"

namespace testkit {

struct ProbeNode {
    NodeHeader header{};

    explicit ProbeNode(int type, uint32_t id = 0) {
        header.type = static_cast<int16_t>(type);
        header.id = id;
        header.handle = node_make_handle(&header);
        header.refs = 1;
    }
    ProbeNode(const ProbeNode &) = delete;
    ProbeNode &operator=(const ProbeNode &) = delete;

    NodeHeader *node() { return &header; }
    // References held by lists, the test's own not counted.
    uint32_t held() const { return header.refs - 1; }
};

}  // namespace testkit
