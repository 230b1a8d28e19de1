/*
 * Serialises content into the binary stream and can pack it into a zip archive. Resources are
 * stored as bytes, but each record is stored as a function that writes its body later, because
 * references to objects depend on how many resources there are in the end. build() writes the
 * header, then the resources, then the records in the order they were added, running each body
 * through a fresh BodyWriter. Optional counts and lengths replace only the number written, never
 * the data behind it, so a test can produce a stream that contradicts itself.
 */
#include "support/content_writer.h"

namespace testkit {

namespace {

// Low byte first; bits beyond the requested bytes are dropped. 0x1234 in 2 bytes becomes 34 12,
// and in 1 byte just 34.
void put_le(Bytes &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// With an override of 5 and two items, the count says 5 but two items still follow.
template <class T>
uint32_t count_of(const std::optional<uint32_t> &override, const std::vector<T> &items) {
    return override ? *override : static_cast<uint32_t>(items.size());
}

void refs(BodyWriter &b, const std::vector<Ref> &list) {
    for (const Ref &r : list) {
        b.ref(r);
    }
}

// Optional trailing u32 fields: written up to the last one that is set,
// earlier unset ones as 0, so that each set field lands at its offset.
void trailing(BodyWriter &b, std::initializer_list<const std::optional<uint32_t> *> fields) {
    // Holds the 1-based position of the last set field. With only the second of three set to 7, it
    // becomes 2 and the stream gets 0 and 7; with none set it stays 0 and nothing is written.
    size_t last = 0;
    size_t i = 0;
    for (const std::optional<uint32_t> *f : fields) {
        ++i;
        if (f->has_value()) {
            last = i;
        }
    }
    i = 0;
    for (const std::optional<uint32_t> *f : fields) {
        if (++i > last) {
            break;
        }
        b.u32(f->value_or(0));
    }
}

// Kind 1 takes 1 + 6 * 2 + 4 = 17 bytes, as z is 32 bits wide here, and kind 3 adds 8 for the hit
// box. Kind 2 carries a string table instead of a rectangle, and other kinds write the kind byte
// alone.
void part_spec(BodyWriter &b, const PartSpecRec &s) {
    b.u8(s.kind);
    if (s.kind == 1 || s.kind == 3) {
        b.u16(static_cast<uint16_t>(s.origin_x)).u16(static_cast<uint16_t>(s.origin_y));
        b.u16(static_cast<uint16_t>(s.x)).u16(static_cast<uint16_t>(s.y)).u16(s.width).u16(s.height).u32(s.z);
    }
    if (s.kind == 3) {
        b.u16(static_cast<uint16_t>(s.hit_x)).u16(static_cast<uint16_t>(s.hit_y)).u16(s.hit_width).u16(s.hit_height);
    }
    if (s.kind == 2) {
        b.string_pairs(s.pairs);
    }
}

}  // namespace

BodyWriter &BodyWriter::u8(uint32_t v) {
    put_le(out_, v, 1);
    return *this;
}

BodyWriter &BodyWriter::u16(uint32_t v) {
    put_le(out_, v, 2);
    return *this;
}

BodyWriter &BodyWriter::u32(uint32_t v) {
    put_le(out_, v, 4);
    return *this;
}

BodyWriter &BodyWriter::bytes(const Bytes &b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
}

// The width is fixed for each writer, and a value too large for it loses its high bytes.
BodyWriter &BodyWriter::index(uint32_t v) {
    put_le(out_, v, static_cast<int>(width_));
    return *this;
}

// Numbers start at 1 and resources come first: with 3 resources, object 0 becomes 3 + 0 + 1 = 4.
// Any other kind of Ref is written as it stands. number_of() must use the same formula.
BodyWriter &BodyWriter::ref(const Ref &r) {
    return index(r.kind == Ref::Kind::object ? resources_ + r.value + 1 : r.value);
}

BodyWriter &BodyWriter::string_pairs(const StringPairs &t) {
    u32(t.table_id).u16(t.head_value_1).u16(t.head_value_2).u16(t.head_value_3).u16(t.head_value_4);
    u32(t.head_value_5).u32(t.count ? *t.count : static_cast<uint32_t>(t.pairs.size()));
    for (const auto &[key, value] : t.pairs) {
        u16(static_cast<uint32_t>(key.size())).bytes(Bytes(key.begin(), key.end()));
        u16(static_cast<uint32_t>(value.size())).bytes(Bytes(value.begin(), value.end()));
    }
    return *this;
}

ResourceRec ResourceRec::inline_bytes(uint16_t kind, uint32_t id, Bytes data) {
    ResourceRec r;
    r.kind = kind;
    r.id = id;
    r.data = std::move(data);
    return r;
}

// The resource argument is written without adjustment, so it has to be the 1-based number that the
// resource functions of ContentWriter answer.
ResourceRec ResourceRec::by_reference(uint16_t kind, uint32_t id, uint32_t resource) {
    ResourceRec r;
    r.kind = kind;
    r.id = id;
    r.mode = 1;
    r.resource = resource;
    return r;
}

ResourceRec ResourceRec::string_pairs(uint32_t id, StringPairs pairs) {
    ResourceRec r;
    r.kind = 0x1080;
    r.id = id;
    r.pairs = std::move(pairs);
    return r;
}

// The name is stored as a resource of kind 0, without a terminator.
uint32_t ContentWriter::entry_resource(const std::string &entry_name) {
    return raw_resource(0, Bytes(entry_name.begin(), entry_name.end()));
}

uint32_t ContentWriter::inline_resource(uint8_t kind, const Bytes &bytes) {
    return raw_resource(kind, bytes);
}

// The size after the push is the 1-based number of the new resource, so the first one is 1. Later
// additions do not change it.
uint32_t ContentWriter::raw_resource(uint8_t kind, const Bytes &bytes, std::optional<uint16_t> length) {
    resources_.push_back(Resource{kind, bytes, length});
    return static_cast<uint32_t>(resources_.size());
}

// Answers a zero-based position among the records, not a final number. More resources may
// therefore be added after this Ref has been handed out.
Ref ContentWriter::push(uint8_t kind, BodyFn body, std::optional<uint32_t> length) {
    records_.push_back(Record{kind, std::move(body), length});
    return Ref::object(static_cast<uint32_t>(records_.size() - 1));
}

Ref ContentWriter::add_raw(uint8_t kind, BodyFn body, std::optional<uint32_t> length) {
    return push(kind, std::move(body), length);
}

Ref ContentWriter::add_raw(uint8_t kind, const Bytes &body, std::optional<uint32_t> length) {
    return push(
        kind, [body](BodyWriter &b) { b.bytes(body); }, length);
}

Ref ContentWriter::add(const ResourceRec &r) {
    // The lambda holds a copy of the record, here and in the other add() functions, so later
    // changes to the caller's object have no effect on the output.
    return push(1, [r](BodyWriter &b) {
        b.u16(r.kind).u32(r.id).u8(r.mode);
        if (r.mode == 0) {
            // The data is written to a separate buffer first, because its size goes in front of
            // it. A resource count of 0 does no harm there, as no references are written into it.
            // If pairs are set, they win over plain data.
            BodyWriter data(b.width(), 0);
            if (r.pairs) {
                data.string_pairs(*r.pairs);
            } else {
                data.bytes(r.data);
            }
            b.u32(r.count ? *r.count : static_cast<uint32_t>(data.out().size())).bytes(data.out());
        } else if (r.mode == 1) {
            b.index(r.resource);
        }
    });
}

Ref ContentWriter::add(const GroupRec &r) {
    return push(2, [r](BodyWriter &b) {
        b.u32(r.key).u32(count_of(r.count, r.children));
        refs(b, r.children);
    });
}

Ref ContentWriter::add(const TableRec &r) {
    return push(3, [r](BodyWriter &b) {
        b.u32(r.id).u32(count_of(r.count, r.children));
        refs(b, r.children);
    });
}

Ref ContentWriter::add(const ElementRec &r) {
    return push(4, [r](BodyWriter &b) {
        b.u16(r.kind).u32(r.id).u32(count_of(r.count, r.children));
        refs(b, r.children);
        b.u16(static_cast<uint16_t>(r.x)).u16(static_cast<uint16_t>(r.y));
        b.u16(static_cast<uint16_t>(r.clip_x)).u16(static_cast<uint16_t>(r.clip_y));
        b.u16(r.clip_width).u16(r.clip_height).u32(r.flags).u32(r.colour1).u32(r.colour2).u32(r.layer);
        // To set only attr_type, both extra fields are written as 0 before it, 12 bytes in all.
        trailing(b, {&r.extra1, &r.extra2, &r.attr_type, &r.scale_x, &r.scale_y, &r.angle});
    });
}

Ref ContentWriter::add(const TimelineRec &r) {
    // Keys are stored by column, not one after another: two keys give both objects, both times,
    // both events, then both flags. The count is 16 bits wide.
    return push(5, [r](BodyWriter &b) {
        b.u32(r.id).u16(r.count ? *r.count : static_cast<uint16_t>(r.keys.size()));
        for (const TimelineKey &k : r.keys) {
            b.ref(k.object);
        }
        for (const TimelineKey &k : r.keys) {
            b.u32(k.time);
        }
        for (const TimelineKey &k : r.keys) {
            b.u32(k.event);
        }
        for (const TimelineKey &k : r.keys) {
            b.u32(k.flags);
        }
    });
}

Ref ContentWriter::add(const StateRec &r) {
    return push(6, [r](BodyWriter &b) {
        b.u32(count_of(r.count, r.children));
        refs(b, r.children);
        b.u32(count_of(r.row_count, r.rows));
        // Each row chooses the width of its cells: 2 bytes in mode 0, 4 bytes in mode 1. Any other
        // mode writes the count but no cells.
        for (const StateRow &row : r.rows) {
            b.u8(row.row).u8(row.mode).u32(count_of(row.count, row.cells));
            for (uint32_t cell : row.cells) {
                if (row.mode == 0) {
                    b.u16(cell);
                } else if (row.mode == 1) {
                    b.u32(cell);
                }
            }
        }
        trailing(b, {&r.id, &r.kind_word});
    });
}

Ref ContentWriter::add(const ItemRec &r) {
    return push(7, [r](BodyWriter &b) {
        // The part count is a single byte, unlike the 32-bit counts of the other lists. All part
        // references come before the first spec, so the two loops cannot be merged.
        b.u8(r.count ? *r.count : static_cast<uint32_t>(r.parts.size()));
        for (const ItemPart &p : r.parts) {
            b.ref(p.node);
        }
        for (const ItemPart &p : r.parts) {
            part_spec(b, p.spec);
        }
        b.u32(count_of(r.rule_count, r.rules));
        for (const ItemRule &rule : r.rules) {
            b.u32(rule.pattern).u32(rule.action);
        }
        trailing(b, {&r.id});
    });
}

Ref ContentWriter::add(const LayerRec &r) {
    return push(8, [r](BodyWriter &b) {
        b.u32(count_of(r.count, r.items));
        refs(b, r.items);
        b.u32(count_of(r.rule_count, r.rules));
        for (const LayerRule &rule : r.rules) {
            b.u32(rule.pattern).u32(rule.action).u32(rule.follow_up);
        }
        trailing(b, {&r.id});
    });
}

Ref ContentWriter::add(const PageRec &r) {
    return push(9, [r](BodyWriter &b) {
        b.u32(count_of(r.count, r.layers));
        refs(b, r.layers);
        trailing(b, {&r.id});
    });
}

Ref ContentWriter::add(const RootRec &r) {
    return push(10, [r](BodyWriter &b) {
        b.u32(count_of(r.count, r.pages));
        refs(b, r.pages);
        // If exclusive is set and id is not, id is written as 0 to keep exclusive at its place.
        trailing(b, {&r.id, &r.exclusive});
    });
}

uint32_t ContentWriter::number_of(Ref r) const {
    return r.kind == Ref::Kind::object ? static_cast<uint32_t>(resources_.size()) + r.value + 1 : r.value;
}

// The body is produced first because its length precedes it, in the same width as an index. With
// 2-byte indices, a 5-byte body makes a record of 1 + 2 + 5 = 8 bytes.
Bytes ContentWriter::record_bytes(const Record &r) const {
    BodyWriter body(index_width(), static_cast<uint32_t>(resources_.size()));
    r.body(body);
    Bytes out;
    out.push_back(r.kind);
    put_le(out, r.length ? *r.length : body.out().size(), static_cast<int>(index_width()));
    out.insert(out.end(), body.out().begin(), body.out().end());
    return out;
}

Bytes ContentWriter::build() const {
    Bytes out(magic.begin(), magic.end());
    put_le(out, version, 2);
    const uint32_t r = resource_count ? *resource_count : static_cast<uint32_t>(resources_.size());
    put_le(out, r, 4);
    // Counts resources and records together, from the real lists: overriding resource_count does
    // not change this total.
    put_le(out, record_count ? *record_count : static_cast<uint32_t>(resources_.size() + records_.size()), 4);
    for (const Resource &res : resources_) {
        out.push_back(res.kind);
        put_le(out, res.length ? *res.length : res.bytes.size(), 2);
        out.insert(out.end(), res.bytes.begin(), res.bytes.end());
    }
    for (const Record &rec : records_) {
        Bytes b = record_bytes(rec);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Repeats the layout of build() and must change with it. The 10 is version (2) plus two counts (4
// each), and the 3 is a resource's kind byte and 2-byte length. Real sizes are used, not
// overridden lengths, so the offsets match the actual stream.
std::vector<uint32_t> ContentWriter::record_offsets() const {
    std::vector<uint32_t> offsets;
    uint32_t at = static_cast<uint32_t>(magic.size()) + 10;
    for (const Resource &res : resources_) {
        at += 3 + static_cast<uint32_t>(res.bytes.size());
    }
    for (const Record &rec : records_) {
        offsets.push_back(at);
        at += static_cast<uint32_t>(record_bytes(rec).size());
    }
    return offsets;
}

Bytes ContentWriter::package(const std::vector<std::pair<std::string, Bytes>> &entries, uint16_t method) const {
    return archive(entries, method).bytes;
}

// The content stream is added before the caller's entries, and one method applies to them all.
// Each call builds the stream anew, so it reflects what has been added so far.
ZipArchive ContentWriter::archive(const std::vector<std::pair<std::string, Bytes>> &entries, uint16_t method) const {
    ZipWriter zip;
    zip.add("SERIDATA.KRL", build(), method);
    for (const auto &[name, data] : entries) {
        zip.add(name, data, method);
    }
    return zip.build();
}

}  // namespace testkit
