// Writes content streams ("SERIDATA.KRL") from a short description in a
// test, and packs them with the entries they name into a ZIP package.
//
//   testkit::ContentWriter w;                        // version 0x107
//   uint32_t logo = w.entry_resource("img/logo.png"); // resource number 1
//   Ref image = w.add(ResourceRec::by_reference(RES_KIND_PNG, 7, logo));
//   ElementRec e;
//   e.kind = ELEM_KIND_IMAGE;
//   e.children = {image};
//   Ref element = w.add(e);
//   ...
//   Bytes zip = w.package({{"img/logo.png", png_bytes}});
//
// Records are added in stream order and answered as a Ref, which the
// writer turns into the record's number when it writes the stream (the
// number depends on the resource count, known only then). Every field of
// every record kind has a member; optional trailing fields are written
// when set. Malformed streams come from the raw escapes: Ref::number for
// any reference, add_raw for any body, the header lies and the count
// overrides of the list fields.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/zip_writer.h"

namespace testkit {

// A reference inside a record body: an earlier object record (by the Ref
// add answered) or any number at all.
struct Ref {
    enum class Kind { object, number } kind = Kind::number;
    uint32_t value = 0;

    static Ref number(uint32_t n) { return Ref{Kind::number, n}; }
    static Ref object(uint32_t slot) { return Ref{Kind::object, slot}; }
    // The object slot the record occupies (Kind::object only).
    uint32_t slot() const { return value; }
};

// The stream form of a string-pair table.
struct StringPairs {
    uint32_t table_id = 0;
    uint16_t head_value_1 = 0, head_value_2 = 0, head_value_3 = 0, head_value_4 = 0;
    uint32_t head_value_5 = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::optional<uint32_t> count;  // written in place of pairs.size()
};

// Kind 1.
struct ResourceRec {
    uint16_t kind = 0;  // resource kind code
    uint32_t id = 0;
    uint8_t mode = 0;                  // 0 inline, 1 resource reference, other: no data
    Bytes data;                        // mode 0 (unless pairs is set)
    std::optional<StringPairs> pairs;  // mode 0: written in place of data
    std::optional<uint32_t> count;     // mode 0: the byte count written
    uint32_t resource = 0;             // mode 1: resource number 1..R

    static ResourceRec inline_bytes(uint16_t kind, uint32_t id, Bytes data);
    static ResourceRec by_reference(uint16_t kind, uint32_t id, uint32_t resource);
    static ResourceRec string_pairs(uint32_t id, StringPairs pairs);
};

// Kind 2.
struct GroupRec {
    uint32_t key = 0;
    std::vector<Ref> children;
    std::optional<uint32_t> count;
};

// Kind 3.
struct TableRec {
    uint32_t id = 0;
    std::vector<Ref> children;
    std::optional<uint32_t> count;
};

// Kind 4. The six trailing fields are written up to the last one set.
struct ElementRec {
    uint16_t kind = 0;
    uint32_t id = 0;
    std::vector<Ref> children;
    int16_t x = 0, y = 0, clip_x = 0, clip_y = 0;
    uint16_t clip_width = 0, clip_height = 0;
    uint32_t flags = 0, colour1 = 0, colour2 = 0, layer = 0;
    std::optional<uint32_t> extra1, extra2, attr_type, scale_x, scale_y, angle;
    std::optional<uint32_t> count;
};

// Kind 5.
struct TimelineKey {
    Ref object;
    uint32_t time = 0, event = 0, flags = 0;
};
struct TimelineRec {
    uint32_t id = 0;
    std::vector<TimelineKey> keys;
    std::optional<uint16_t> count;
};

// Kind 6. Mode 0 cells are the u16 words as written (index in bits 0-11,
// flags in bits 13-15); mode 1 cells are child ids.
struct StateRow {
    StateRow() = default;
    StateRow(uint8_t row, uint8_t mode, std::vector<uint32_t> cells) : row(row), mode(mode), cells(std::move(cells)) {}
    uint8_t row = 0;
    uint8_t mode = 0;
    std::vector<uint32_t> cells;
    std::optional<uint32_t> count;
};
struct StateRec {
    std::vector<Ref> children;
    std::vector<StateRow> rows;
    std::optional<uint32_t> id, kind_word;
    std::optional<uint32_t> count, row_count;
};

// Kind 7. A part's spec: kind 0 none, 1 the first seven values, 2 the
// string-pair table, 3 all eleven values; any other kind writes its kind
// byte alone.
struct PartSpecRec {
    uint8_t kind = 0;
    int16_t origin_x = 0, origin_y = 0, x = 0, y = 0;
    uint16_t width = 0, height = 0;
    uint32_t z = 0;
    int16_t hit_x = 0, hit_y = 0;
    uint16_t hit_width = 0, hit_height = 0;
    StringPairs pairs;
};
struct ItemPart {
    Ref node;
    PartSpecRec spec;
};
struct ItemRule {
    uint32_t pattern = 0, action = 0;
};
struct ItemRec {
    std::vector<ItemPart> parts;
    std::vector<ItemRule> rules;
    std::optional<uint32_t> id;
    std::optional<uint8_t> count;
    std::optional<uint32_t> rule_count;
};

// Kind 8.
struct LayerRule {
    uint32_t pattern = 0, action = 0, follow_up = 0;
};
struct LayerRec {
    std::vector<Ref> items;
    std::vector<LayerRule> rules;
    std::optional<uint32_t> id;
    std::optional<uint32_t> count, rule_count;
};

// Kinds 9 and 10.
struct PageRec {
    std::vector<Ref> layers;
    std::optional<uint32_t> id;
    std::optional<uint32_t> count;
};
struct RootRec {
    std::vector<Ref> pages;
    std::optional<uint32_t> id, exclusive;
    std::optional<uint32_t> count;
};

// Writes one record body; knows the stream's reference width and resource
// count, so references come out as the stream numbers them.
class BodyWriter {
public:
    BodyWriter(uint32_t index_width, uint32_t resource_count) : width_(index_width), resources_(resource_count) {}
    BodyWriter &u8(uint32_t v);
    BodyWriter &u16(uint32_t v);
    BodyWriter &u32(uint32_t v);
    BodyWriter &bytes(const Bytes &b);
    BodyWriter &index(uint32_t v);  // a W-byte value
    BodyWriter &ref(const Ref &r);
    BodyWriter &string_pairs(const StringPairs &t);
    uint32_t width() const { return width_; }
    const Bytes &out() const { return out_; }

private:
    uint32_t width_;
    uint32_t resources_;
    Bytes out_;
};

using BodyFn = std::function<void(BodyWriter &)>;

class ContentWriter {
public:
    explicit ContentWriter(uint16_t version = 0x107) : version(version) {}

    uint16_t version;
    std::string magic = "KQ";
    // Header lies; by default the truth.
    std::optional<uint32_t> resource_count, record_count;

    // Resources: answer the resource number (1 upwards).
    uint32_t entry_resource(const std::string &entry_name);
    uint32_t inline_resource(uint8_t kind, const Bytes &bytes);
    // Any kind byte, any bytes, and a length that may lie.
    uint32_t raw_resource(uint8_t kind, const Bytes &bytes, std::optional<uint16_t> length = std::nullopt);

    Ref add(const ResourceRec &r);
    Ref add(const GroupRec &r);
    Ref add(const TableRec &r);
    Ref add(const ElementRec &r);
    Ref add(const TimelineRec &r);
    Ref add(const StateRec &r);
    Ref add(const ItemRec &r);
    Ref add(const LayerRec &r);
    Ref add(const PageRec &r);
    Ref add(const RootRec &r);
    // Any kind byte and any body; length (when set) is written in place of
    // the body's length.
    Ref add_raw(uint8_t kind, BodyFn body, std::optional<uint32_t> length = std::nullopt);
    Ref add_raw(uint8_t kind, const Bytes &body, std::optional<uint32_t> length = std::nullopt);

    uint32_t object_count() const { return static_cast<uint32_t>(records_.size()); }
    uint32_t index_width() const { return version >= 0x103 ? 4 : 2; }
    // The stream number of an object slot.
    uint32_t number_of(Ref r) const;

    // The stream bytes.
    Bytes build() const;
    // Where each object record starts in build()'s bytes.
    std::vector<uint32_t> record_offsets() const;
    // A ZIP package (stored entries unless method says otherwise) holding
    // the stream as "SERIDATA.KRL" first, then the given entries.
    Bytes package(const std::vector<std::pair<std::string, Bytes>> &entries = {}, uint16_t method = 0) const;
    // The same with the archive's layout (entry i + 1 is the i-th given).
    ZipArchive archive(const std::vector<std::pair<std::string, Bytes>> &entries = {}, uint16_t method = 0) const;

private:
    struct Resource {
        uint8_t kind;
        Bytes bytes;
        std::optional<uint16_t> length;
    };
    struct Record {
        uint8_t kind;
        BodyFn body;
        std::optional<uint32_t> length;
    };
    Ref push(uint8_t kind, BodyFn body, std::optional<uint32_t> length = std::nullopt);
    Bytes record_bytes(const Record &r) const;

    std::vector<Resource> resources_;
    std::vector<Record> records_;
};

}  // namespace testkit
