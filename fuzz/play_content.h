// Content for the whole-engine fuzz target, built from its input with the
// test kit's content writer: the input chooses what the content stream
// holds, field by field, and the package around it is always sound
// (stored entries with correct CRCs), so mutations reach the engine and
// not the archive reader.
//
// The content, in the order the input describes it (each count is taken
// modulo its limit; fields past the end of the input read as 0):
//
//   header     version (bits 0-2), exclusive root (bit 3), how many of
//              the well-known tables are written (bits 4-7)
//   images     count; per image: kind, storage (entry, inline, missing
//              entry, damaged entry, reference without data), width,
//              height, pattern seed, id
//   texts      count; per text: line or box, the bytes
//   kind items count; per item: its kind (0x44xx, 0xC0xx, 0x08xx), bytes
//   pages      count; per page:
//     elements   count; per element: kind, two children (resources by
//                number), position, clip, anchor and orientation flags,
//                colours, depth, attribute type, scale x, scale y, angle, id
//     layers     count: one or two; item 0 opens layer 0, items 1 and 2
//                (when they have parts) close the last layer
//     parts      count; per part: rows, timelines (keys: element, time,
//                event, flags), cells per row, spec (kind, rectangle, z),
//                id, which item it goes into (part 0 always item 0)
//     rules      per item (all three) its ItemRules, per layer its
//                EventRules
//     data items count; per item: kind, id, bytes
//     names      the page's name; key handlers (key, code)
//     values     how many page values, then eight values
//
// Tables are written as the engine takes them: data items (1), images (2),
// widget parts (3), the name table with the key handlers (4), page values
// (5), elements (6), parts by id (7), parts of each page (8), an empty
// table (9) and, when asked, page image lists (10).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"

namespace fuzz::play {

struct Content {
    std::vector<uint8_t> package;  // SERIDATA.KRL first, then the entries
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    uint32_t pages = 0;
    // What the actions name: part ids, element ids and kinds, page names,
    // entry names.
    std::vector<uint32_t> part_ids;
    std::vector<uint32_t> element_ids;
    std::vector<std::string> names;
};

Content build_content(Input &in);

// The event of a two-byte description: a class of event (focus, keyframe,
// key, navigation, control, content) and its argument.
uint32_t event_of(uint8_t what, uint8_t argument);

}  // namespace fuzz::play
