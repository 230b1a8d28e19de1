/*
 * Turns the fuzz input into one content package. Builder reads fields in a fixed order and hands
 * records to a single writer, keeping the Refs it gets back so that later records can point at
 * earlier ones. The flow is resources, then pages (elements, timelines, parts, items, layers),
 * then groups and tables, then the root, and last the package around them. Because each read moves
 * the input on, the order of reads is itself the input format: moving, adding or skipping one
 * changes what every later byte means.
 */
#include "play_content.h"

#include "play_plugins.h"
#include "runtime.h"
#include "support/content_writer.h"
#include "support/name_blocks.h"

namespace fuzz::play {

namespace {

using testkit::Bytes;
using testkit::ContentWriter;
using testkit::ElementRec;
using testkit::GroupRec;
using testkit::ItemPart;
using testkit::ItemRec;
using testkit::ItemRule;
using testkit::LayerRec;
using testkit::LayerRule;
using testkit::PageRec;
using testkit::Ref;
using testkit::ResourceRec;
using testkit::RootRec;
using testkit::StateRec;
using testkit::StateRow;
using testkit::TableRec;
using testkit::TimelineKey;
using testkit::TimelineRec;

// Indexed by the low three bits of the header byte, so it needs exactly eight entries; a header of
// 0 gives 0x107.
constexpr uint16_t kVersions[] = {0x107, 0x106, 0x104, 0x103, 0x102, 0x101, 0x100, 0x105};
// How many well-known tables are written; 10 adds the page image lists.
constexpr uint32_t kTableCounts[] = {9, 9, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 10, 6};
constexpr uint16_t kKindItems[] = {0x4401, 0x4402, 0x4404, 0x4408, 0x4410, 0x4480, 0xC001, 0xC002, 0xC004,
                                   0xC008, 0xC010, 0xC101, 0xC102, 0xC180, 0x0801, 0x0804, 0x0808};
// ELEM_KIND_IMAGE is listed twice and so holds two of the ten slots.
constexpr uint32_t kElementKinds[] = {
    ELEM_KIND_IMAGE,     ELEM_KIND_MASKED_IMAGE, ELEM_KIND_TEXT,       ELEM_KIND_44,    ELEM_KIND_C0,
    ELEM_KIND_08_SINGLE, ELEM_KIND_08,           ELEM_KIND_REGISTERED, ELEM_KIND_IMAGE, 0x800};
// The 0 is deliberate input too: a part with timelines but no rows to use them.
constexpr uint32_t kRowCounts[] = {1, 5, 6, 8, 0, 2, 3, 1};
constexpr uint8_t kSpecKinds[] = {1, 3, 0, 2};
constexpr uint32_t kKeyFlags[] = {0,
                                  KEY_TWEEN,
                                  KEY_END_LOOP,
                                  KEY_TWEEN | KEY_END_LOOP,
                                  KEY_STOP,
                                  KEY_END_REWIND,
                                  KEY_END_FIRST,
                                  KEY_END_LAST | KEY_REPOST,
                                  KEY_EXACT_ONLY};
constexpr uint16_t kDataKinds[] = {ENGINE_DATA_KIND, RES_KIND_TEXT_LINE, RES_KIND_TEXT_BOX, 0x2001};
constexpr uint32_t kAlphas[] = {0xFF, 0x80, 0x00, 0x40};

// Appends the low 16 bits, low byte first. Higher bits fall away in the casts, which is why put32
// can pass its whole value: 0x12345678 comes out as 78 56 34 12.
void put16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes &b, uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}

// Repeatable filler for pixels and palettes. The products wrap modulo 2^32 and the shift comes
// last, leaving 23 bits. Adding 1 and 3 keeps seed 0 and index 0 from zeroing the result: seed 0,
// index 0 gives 0x6D5336.
uint32_t pattern(uint32_t seed, uint32_t i) {
    return (seed + 1) * (i + 3) * 2654435761u >> 9;
}

// A raw image or mask: u32 0, u16 width, u16 height, then the pixels.
Bytes raw_file(uint32_t width, uint32_t height, uint32_t bytes_per_row, uint32_t seed, bool wide) {
    Bytes out;
    put32(out, 0);
    put16(out, width);
    put16(out, height);
    // bytes_per_row * height counts bytes, but a wide step writes two, hence the halving. A 3 x 2
    // image at 6 bytes a row takes 6 steps and 12 bytes.
    for (uint32_t i = 0; i < bytes_per_row * height / (wide ? 2 : 1); ++i) {
        const uint32_t v = pattern(seed, i);
        out.push_back(static_cast<uint8_t>(v));
        if (wide) {
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

// A bottom-up BMP file of 4 or 8 bits a pixel with a full palette.
Bytes bmp_file(uint32_t width, uint32_t height, uint32_t bits, uint32_t seed) {
    // BMP rows are padded to whole 32-bit words. At 4 bits a pixel, 5 pixels are 20 bits and take
    // 4 bytes, while 9 pixels are 36 bits and take 8.
    const uint32_t stride = (width * bits + 31) / 32 * 4;
    const uint32_t colours = 1u << bits;
    // The 14-byte file header and the 40-byte info header come first, then four bytes per palette
    // entry: pixels start at 118 for 4 bits and at 1078 for 8 bits.
    const uint32_t offset = 54 + 4 * colours;
    Bytes out = {'B', 'M'};
    put32(out, offset + stride * height);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, width);
    // A positive height is what marks the rows as stored from the bottom up.
    put32(out, height);
    put16(out, 1);
    put16(out, bits);
    put32(out, 0);
    put32(out, stride * height);
    put32(out, 0);
    put32(out, 0);
    put32(out, colours);
    put32(out, 0);
    for (uint32_t i = 0; i < colours; ++i) {
        // Blue, green and red come first; the fourth byte of a palette entry is reserved and stays
        // 0.
        put32(out, pattern(seed, i) & 0xFFFFFFu);
    }
    for (uint32_t i = 0; i < stride * height; ++i) {
        // The shifted seed keeps the pixel bytes from repeating the sequence used for the palette.
        out.push_back(static_cast<uint8_t>(pattern(seed + 7, i)));
    }
    return out;
}

struct ImageKind {
    uint16_t kind;
    const char *extension;
};
// Indexed by the same choice as the switch in image_file, so the two must change together. Kinds
// that appear twice differ in their bytes: choice 3 is an 8-bit BMP and 6 a 4-bit one, 5 is a mask
// of one byte a pixel and 7 one of a single bit.
constexpr ImageKind kImageKinds[] = {
    {RES_KIND_PNG, ".png"},       {RES_KIND_JPEG, ".jpg"}, {RES_KIND_RGB565, ".565"}, {RES_KIND_BMP, ".bmp"},
    {RES_KIND_PNG_ALPHA, ".png"}, {RES_KIND_MASK, ".msk"}, {RES_KIND_BMP, ".bmp"},    {RES_KIND_MASK, ".msk"},
};

Bytes image_file(uint32_t kind_choice, uint32_t width, uint32_t height, uint32_t seed) {
    switch (kind_choice) {
        case 1:
            return stand_in_file(true, width, height, seed);
        case 2:
            return raw_file(width, height, 2 * width, seed, true);
        case 3:
            return bmp_file(width, height, 8, seed);
        case 5:
            return raw_file(width, height, width, seed, false);
        case 6:
            return bmp_file(width, height, 4, seed);
        case 7:
            // One bit a pixel, rounded up to whole bytes: 9 pixels take 2.
            return raw_file(width, height, (width + 7) / 8, seed, false);
        default:
            return stand_in_file(false, width, height, seed);
    }
}

// The low two bits choose the alpha. The upper six are multiplied by a constant with bits 0, 6, 12
// and 18 set, which repeats them four times across the 24 colour bits. So 0 is opaque black, 0x05
// gives 0x80041041 and 0xFF gives 0x40FFFFFF.
uint32_t colour_of(uint8_t b) {
    return (kAlphas[b & 3u] << 24) | ((b >> 2) * 0x041041u & 0xFFFFFFu);
}

// What one page of the content came to.
struct Page {
    std::vector<Ref> elements;
    std::vector<Ref> parts;         // every part of the page
    std::vector<Ref> widget_parts;  // the parts of layer 0, item 0
    std::vector<Ref> images;        // resources its elements show
    std::vector<Ref> data;
    Ref page;
    testkit::NamePage names;
    // Key and code bytes; the same key may occur twice.
    std::vector<std::pair<uint32_t, Bytes>> handlers;
    // Holds 0 to 8 values.
    std::vector<uint32_t> values;
};

// Makes one Content and is then spent: the writer, the resource list and the output all
// accumulate, and nothing resets them between builds.
class Builder {
public:
    // Keeps a reference, so the input must outlive the builder.
    explicit Builder(Input &in) : in_(in) {}

    Content build();

private:
    void resources();
    Page page(uint32_t index);
    Ref element(Page &p);
    Ref timeline(const Page &p);
    Ref child(uint8_t choice) const;
    Ref placeholder();
    void tables(std::vector<Page> &pages, uint32_t count);
    Ref group(uint32_t key, const std::vector<Ref> &children);

    Input &in_;
    ContentWriter w_;
    Content out_;
    std::vector<Ref> resources_;  // images, then texts, then kind items
    // Runs parallel to resources_: whatever appends to one must append to the other, since both
    // are read with the same index.
    std::vector<bool> is_image_;
    Ref placeholder_;
};

// What the keys of a page without elements show: a key needs an object,
// and a resource is one the frame walk passes over.
Ref Builder::placeholder() {
    // The Ref's kind doubles as the mark of whether the record has been written, so at most one
    // placeholder goes into the content, and none if no key needs it.
    if (placeholder_.kind != Ref::Kind::object) {
        placeholder_ = w_.add(ResourceRec::inline_bytes(0, 0, {}));
    }
    return placeholder_;
}

// Choice 0 means no child; the rest wrap around the list. With three resources, choice 5 gives (5
// - 1) % 3 = 1, the second one.
Ref Builder::child(uint8_t choice) const {
    if (choice == 0 || resources_.empty()) {
        return Ref{};
    }
    return resources_[(choice - 1u) % resources_.size()];
}

void Builder::resources() {
    const uint32_t images = in_.below(9);
    for (uint32_t i = 0; i < images; ++i) {
        const uint32_t kind_choice = in_.below(8);
        const uint32_t storage = in_.below(5);
        // Both sizes run from 1 to 16, so an image is never empty.
        const uint32_t width = 1 + in_.below(16), height = 1 + in_.below(16);
        const uint32_t seed = in_.u8();
        const uint32_t id_choice = in_.u8();
        // An id byte of 0 is replaced by the image's number, counted from 1. Ids may still repeat
        // between images.
        const uint32_t id = id_choice != 0 ? id_choice : i + 1;
        const ImageKind &kind = kImageKinds[kind_choice];
        const std::string name = "img/" + std::to_string(i) + kind.extension;
        Bytes file = image_file(kind_choice, width, height, seed);
        Ref r;
        if (storage == 1) {
            r = w_.add(ResourceRec::inline_bytes(kind.kind, id, file));
        } else if (storage == 4) {
            // A reference that the eager parse reads as no data.
            const uint32_t number = w_.entry_resource(name);
            const uint16_t code = kind.kind;
            r = w_.add_raw(1, [code, id, number](testkit::BodyWriter &b) { b.u16(code).u32(id).u8(2).index(number); });
            // The file goes into the package all the same; only the record that refers to it is
            // unusual.
            out_.entries.emplace_back(name, std::move(file));
        } else {
            // Nothing adds an entry under "gone/", so this reference names a file the package does
            // not hold.
            const std::string entry = storage == 2 ? "gone/" + std::to_string(i) + kind.extension : name;
            r = w_.add(ResourceRec::by_reference(kind.kind, id, w_.entry_resource(entry)));
            if (storage == 3) {
                // The header still promises the full size. A 4 x 4 RGB565 file shrinks from 40
                // bytes to 20, and a 1 x 1 mask from 9 to 4, which cuts into the header itself.
                file.resize(file.size() / 2);
            }
            if (storage != 2) {
                out_.entries.emplace_back(name, std::move(file));
            }
        }
        // Recorded for each storage choice, so a name in this list does not prove that an entry
        // exists.
        out_.names.push_back(name);
        resources_.push_back(r);
        is_image_.push_back(true);
    }
    const uint32_t texts = in_.below(5);
    for (uint32_t i = 0; i < texts; ++i) {
        const uint16_t kind = in_.below(2) != 0 ? RES_KIND_TEXT_BOX : RES_KIND_TEXT_LINE;
        // Text ids start at 0x100 and kind item ids at 0x200. Image ids stay below 0x100, so the
        // three groups cannot collide.
        resources_.push_back(w_.add(ResourceRec::inline_bytes(kind, 0x100 + i, in_.bytes(16))));
        is_image_.push_back(false);
    }
    const uint32_t kinds = in_.below(6);
    for (uint32_t i = 0; i < kinds; ++i) {
        const uint16_t kind = in_.pick(kKindItems);
        resources_.push_back(w_.add(ResourceRec::inline_bytes(kind, 0x200 + i, in_.bytes(12))));
        is_image_.push_back(false);
    }
}

Ref Builder::element(Page &p) {
    ElementRec e;
    e.kind = static_cast<uint16_t>(in_.pick(kElementKinds));
    const uint8_t a = in_.u8(), b = in_.u8();
    for (uint8_t choice : {a, b}) {
        const Ref r = child(choice);
        if (choice != 0 && !resources_.empty()) {
            e.children.push_back(r);
            // The index must be worked out as in child(), or the flag would belong to another
            // resource.
            if (is_image_[(choice - 1u) % resources_.size()]) {
                p.images.push_back(r);
            }
        }
    }
    if (e.kind == ELEM_KIND_IMAGE && b != 0 && e.children.size() > 1) {
        e.children.pop_back();  // one image
    }
    e.x = static_cast<int16_t>(in_.i8() * 2);
    e.y = static_cast<int16_t>(in_.i8() * 2);
    const uint8_t clip = in_.u8();
    // Read even when clip is 0 and they go unused, so that an element takes the same bytes either
    // way.
    const uint8_t cw = in_.u8(), ch = in_.u8();
    if (clip == 0) {
        // Wider than any display, so that only the display's clip counts.
        e.clip_x = e.clip_y = -16384;
        e.clip_width = e.clip_height = 32768;
    } else {
        // Each half of the clip byte moves one edge by -8 to 7. A clip of 0x18 leaves x where it
        // is and moves y by -7.
        e.clip_x = static_cast<int16_t>(e.x + (clip & 15) - 8);
        e.clip_y = static_cast<int16_t>(e.y + (clip >> 4) - 8);
        e.clip_width = cw;
        e.clip_height = ch;
    }
    const uint8_t flags = in_.u8();
    // The low half of the byte lands in bits 0-3 and again in bits 12-15, the high half in bits
    // 8-11: 0xA5 becomes 0x5A05.
    e.flags = (flags & 0xFu) | (flags & 0xF0u) << 4 | (flags & 0xFu) << 12;
    const uint8_t c1 = in_.u8(), c2 = in_.u8();
    e.colour1 = colour_of(c1);
    // With bit 7 of c2 set, the second colour differs from the first in alpha at most. c1 = 0x04
    // and c2 = 0x81 give 0xFF041041 and 0x80041041.
    e.colour2 = (c2 & 0x80u) != 0 ? (colour_of(c2) & 0xFF000000u) | (e.colour1 & 0xFFFFFFu) : colour_of(c2);
    e.layer = in_.below(4);
    const uint32_t attr = in_.below(4);
    // Read before attr is looked at, so that the id after them keeps its place in the input.
    const int32_t sx = in_.i8() * 64, sy = in_.i8() * 64, angle = in_.u8() * 16;
    e.id = in_.u8();
    // Choice 3 leaves the attribute fields at the record's defaults; 0, 1 and 2 become types 1, 3
    // and 5.
    if (attr != 3) {
        e.extra1 = static_cast<uint32_t>(sx);
        e.extra2 = static_cast<uint32_t>(sy & 0x1FF);
        e.attr_type = attr == 0 ? 1 : attr == 1 ? 3 : 5;
        e.scale_x = static_cast<uint32_t>(sx);
        e.scale_y = static_cast<uint32_t>(sy);
        e.angle = static_cast<uint32_t>(angle);
    }
    out_.element_ids.push_back(e.id);
    const Ref r = w_.add(e);
    p.elements.push_back(r);
    return r;
}

// Needs the page's elements to be complete, since each key picks its object among them.
Ref Builder::timeline(const Page &p) {
    TimelineRec t;
    const uint32_t keys = 1 + in_.below(3);
    t.id = in_.u8();
    for (uint32_t k = 0; k < keys; ++k) {
        TimelineKey key;
        const uint8_t e = in_.u8();
        key.object = p.elements.empty() ? placeholder() : p.elements[e % p.elements.size()];
        // Times reach 2040 and are not sorted, so a later key may carry an earlier time.
        key.time = in_.u8() * 8u;
        // The first byte is read in a statement of its own because C++ leaves the order of
        // argument evaluation open; two reads inside one call could swap the bytes from one
        // compiler to another. The rules below do the same.
        const uint8_t what = in_.u8();
        key.event = event_of(what, in_.u8());
        key.flags = in_.pick(kKeyFlags);
        t.keys.push_back(key);
    }
    return w_.add(t);
}

// Records are added from the leaves up: elements, timelines, parts, items, layers, page. Each one
// stores Refs that only exist once its children are written.
Page Builder::page(uint32_t index) {
    Page p;
    const uint32_t elements = in_.below(13);
    for (uint32_t e = 0; e < elements; ++e) {
        element(p);
    }
    const uint32_t layer_count = 1 + in_.below(2);
    // Item 0 opens layer 0; items 1 and 2, when they have parts, close the
    // last layer.
    ItemRec items[3];
    const uint32_t parts = 1 + in_.below(5);
    for (uint32_t q = 0; q < parts; ++q) {
        StateRec part;
        const uint32_t rows = in_.pick(kRowCounts);
        const uint32_t timelines = 1 + in_.below(4);
        for (uint32_t t = 0; t < timelines; ++t) {
            part.children.push_back(timeline(p));
        }
        for (uint32_t r = 0; r < rows; ++r) {
            std::vector<uint32_t> cells;
            const uint32_t n = in_.below(4);
            for (uint32_t c = 0; c < n; ++c) {
                const uint8_t cell = in_.u8();
                // The low part is a timeline index, kept below the number of timelines by the
                // modulo; the top three bits of the byte move to bits 13-15. With 4 timelines,
                // 0xA6 gives 0xA002.
                cells.push_back((cell % timelines) | (uint32_t{cell} >> 5) << 13);
            }
            part.rows.push_back(StateRow(static_cast<uint8_t>(r), 0, cells));
        }
        testkit::PartSpecRec spec;
        spec.kind = in_.pick(kSpecKinds);
        spec.origin_x = spec.x = static_cast<int16_t>(in_.i8());
        spec.origin_y = spec.y = static_cast<int16_t>(in_.i8());
        spec.width = in_.u8();
        spec.height = in_.u8();
        spec.z = in_.u8();
        // The hit rectangle reaches two pixels past the part on each side, so the size grows by
        // four.
        spec.hit_x = static_cast<int16_t>(spec.x - 2);
        spec.hit_y = static_cast<int16_t>(spec.y - 2);
        spec.hit_width = static_cast<uint16_t>(spec.width + 4);
        spec.hit_height = static_cast<uint16_t>(spec.height + 4);
        const uint32_t id = in_.u8();
        part.id = id;
        out_.part_ids.push_back(id);
        // Part 0 reads this byte too, although its item is fixed.
        const uint8_t place = in_.u8();
        const Ref r = w_.add(part);
        p.parts.push_back(r);
        const uint32_t item = q == 0 ? 0 : place % 3;
        if (item == 0) {
            p.widget_parts.push_back(r);
        }
        items[item].parts.push_back(ItemPart{r, spec});
        p.names.entries.push_back(testkit::NameEntry{id, "p" + std::to_string(id), q, 1});
    }
    std::vector<Ref> item_refs[2];
    for (uint32_t i = 0; i < 3; ++i) {
        ItemRec &item = items[i];
        // Rules are read for all three items, even one that has no parts and is dropped below.
        const uint32_t rules = in_.below(6);
        for (uint32_t r = 0; r < rules; ++r) {
            const uint8_t what = in_.u8();
            const uint32_t pattern = event_of(what, in_.u8());
            item.rules.push_back(ItemRule{pattern, in_.u32()});
        }
        // Unique across pages, as a page uses only three of its sixteen numbers: page 2 has 32, 33
        // and 34.
        item.id = index * 16 + i;
        if (i == 0 || !item.parts.empty()) {
            // With one layer, every item lands in layer 0. With two, layer 1 takes items 1 and 2
            // and may stay empty.
            item_refs[i == 0 ? 0 : layer_count - 1].push_back(w_.add(item));
        }
    }
    PageRec page_rec;
    for (uint32_t l = 0; l < layer_count; ++l) {
        LayerRec layer;
        layer.items = item_refs[l];
        const uint32_t rules = in_.below(6);
        for (uint32_t r = 0; r < rules; ++r) {
            const uint8_t what = in_.u8();
            const uint32_t pattern = event_of(what, in_.u8());
            const uint32_t set = in_.below(8), required = in_.below(8);
            const uint8_t follow = in_.u8();
            // The bits to set go into the low half and the required ones into the high half: set
            // 5, required 2 gives 0x00020005.
            layer.rules.push_back(LayerRule{pattern, required << 16 | set, event_of(follow, in_.u8())});
        }
        page_rec.layers.push_back(w_.add(layer));
    }
    p.page = w_.add(page_rec);

    const uint32_t data = in_.below(3);
    for (uint32_t d = 0; d < data; ++d) {
        const uint16_t kind = in_.pick(kDataKinds);
        const uint32_t id = in_.u8();
        p.data.push_back(w_.add(ResourceRec::inline_bytes(kind, id, in_.bytes(8))));
    }
    p.names.name = in_.text(6);
    out_.names.push_back(p.names.name);
    // Put in front of the part entries, which were appended while the parts were read.
    p.names.entries.insert(p.names.entries.begin(), testkit::NameEntry{1, p.names.name, index, 0});
    const uint32_t handlers = in_.below(3);
    for (uint32_t h = 0; h < handlers; ++h) {
        const uint32_t key = in_.below(32);
        p.handlers.emplace_back(key, in_.bytes(6));
    }
    // Counted down from 8, so a field that reads as 0 gives the full eight values.
    const uint32_t values = 8 - in_.below(9);
    // Eight bytes are consumed whatever the count, so that it does not shift the next page's
    // fields.
    for (uint32_t v = 0; v < 8; ++v) {
        const uint32_t b = in_.u8();
        if (v < values) {
            p.values.push_back(b * 2);
        }
    }
    return p;
}

// Writes a group with each child once, keeping first occurrences in order. Lists can repeat a Ref,
// for instance when two elements show one image. Only the value of a Ref is compared, so a list
// should hold Refs of one kind.
Ref Builder::group(uint32_t key, const std::vector<Ref> &children) {
    GroupRec g;
    g.key = key;
    for (const Ref &r : children) {
        bool seen = false;
        for (const Ref &c : g.children) {
            seen = seen || c.value == r.value;
        }
        if (!seen) {
            g.children.push_back(r);
        }
    }
    return w_.add(g);
}

// Groups first, then the tables side by side right before the root, so
// that an exclusive root still finds them all.
void Builder::tables(std::vector<Page> &pages, uint32_t count) {
    // Indexed by table number. Slot 0 goes unused, and slot 9 is never filled, which makes table 9
    // the empty one.
    std::vector<std::vector<Ref>> groups(11);
    // Writes one group per page, keyed by page number from 1.
    auto by_page = [&](uint32_t table, std::vector<Ref> Page::*member) {
        for (uint32_t p = 0; p < pages.size(); ++p) {
            groups[table].push_back(group(p + 1, pages[p].*member));
        }
    };
    by_page(1, &Page::data);
    std::vector<Ref> images;
    for (size_t i = 0; i < resources_.size(); ++i) {
        if (is_image_[i]) {
            images.push_back(resources_[i]);
        }
    }
    groups[2].push_back(group(1, images));
    by_page(3, &Page::widget_parts);

    std::vector<testkit::NamePage> names;
    for (const Page &p : pages) {
        names.push_back(p.names);
    }
    const testkit::TableShape name_shape = testkit::name_table_shape(testkit::name_blocks(names));
    for (size_t g = 0; g < name_shape.size(); ++g) {
        std::vector<Ref> blocks;
        for (const testkit::BlockSpec &b : name_shape[g].blocks) {
            blocks.push_back(w_.add(ResourceRec::inline_bytes(0, b.id, b.bytes)));
        }
        // Group g belongs to page g - 1; the first group is not a page's and takes no handlers.
        if (g > 0 && g <= pages.size()) {
            for (const auto &[key, code] : pages[g - 1].handlers) {
                blocks.push_back(w_.add(ResourceRec::inline_bytes(KEY_HANDLER_KIND, key, code)));
            }
        }
        groups[4].push_back(group(name_shape[g].key, blocks));
    }
    std::vector<Bytes> value_blocks;
    for (const Page &p : pages) {
        value_blocks.push_back(testkit::page_value_block(p.values));
    }
    for (const testkit::GroupSpec &g : testkit::value_table_shape(value_blocks)) {
        std::vector<Ref> blocks;
        for (const testkit::BlockSpec &b : g.blocks) {
            blocks.push_back(w_.add(ResourceRec::inline_bytes(0, b.id, b.bytes)));
        }
        groups[5].push_back(group(g.key, blocks));
    }
    by_page(6, &Page::elements);
    by_page(7, &Page::parts);
    by_page(8, &Page::parts);
    // These groups are written even when count leaves out table 10; then no table refers to them.
    by_page(10, &Page::images);
    // Counts down so that table 1 ends up next to the root. A count of 0 writes no table.
    for (uint32_t t = count; t >= 1; --t) {
        TableRec table;
        table.id = t;
        table.children = groups[t];
        w_.add(table);
    }
}

Content Builder::build() {
    // A header of 0xD9 means version 0x106 (bits 1), an exclusive root (bit 3) and, from
    // kTableCounts[13], ten tables.
    const uint8_t header = in_.u8();
    w_.version = kVersions[header & 7u];
    const bool exclusive = (header & 8u) != 0;
    const uint32_t table_count = kTableCounts[header >> 4];
    // Must run before the pages, whose elements pick their children from this list.
    resources();
    const uint32_t page_count = 1 + in_.below(3);
    std::vector<Page> pages;
    for (uint32_t p = 0; p < page_count; ++p) {
        pages.push_back(page(p));
    }
    tables(pages, table_count);
    RootRec root;
    for (const Page &p : pages) {
        root.pages.push_back(p.page);
    }
    if (exclusive) {
        root.exclusive = 2;
    }
    w_.add(root);
    out_.pages = page_count;
    // Taken only after the root is in, as the writer's content goes into the package.
    out_.package = w_.package(out_.entries, 0);
    return out_;
}

}  // namespace

// Reduces the first byte modulo 17 to a class and folds the argument into the range that class
// uses, so any two bytes give an event or 0. For example, 22 and 40 give class 5 and
// EVENT_KEY_PRESS | 8.
uint32_t event_of(uint8_t what, uint8_t argument) {
    static constexpr uint32_t kNavigation[] = {EVENT_NAV_BACK,   EVENT_NAV_FORWARD,
                                               EVENT_NAV_RETURN, EVENT_NAV_RETURN_TRANSITION,
                                               EVENT_NAV_INFO_1, EVENT_NAV_INFO_2};
    static constexpr uint32_t kControl[] = {
        EVENT_QUIT,           EVENT_RESET, EVENT_USER_CALLBACK_0, EVENT_USER_CALLBACK_1, EVENT_USER_CALLBACK_2,
        EVENT_USER_CALLBACK_3};
    const uint32_t a = argument;
    switch (what % 17) {
        case 0:
            return 0;
        case 1:
            return EVENT_WIDGET_FOCUS | (a % 8);
        case 2:
            return EVENT_WIDGET_UNFOCUS;
        case 3:
            // The low half of the argument goes to bits 16-19, the high half to bits 8-11: 0x32
            // adds 0x00020300.
            return EVENT_KEYFRAME_FIRST | (a & 0x0F) << 16 | (a >> 4) << 8;
        case 4:
            return EVENT_KEYFRAME_LAST | (a & 0x0F) << 16;
        case 5:
            return EVENT_KEY_PRESS | (a % 32);
        case 6:
            return EVENT_KEY_RELEASE | (a % 32);
        case 7:
            return EVENT_NAV_GO | (a % 4);
        case 8:
            return kNavigation[a % 6];
        case 9:
            // Bit 0 picks the event and the next two bits its argument: 7 gives EVENT_NAV_MARK_GO
            // | 3.
            return ((a & 1u) != 0 ? EVENT_NAV_MARK_GO : EVENT_NAV_GO_TRANSITION) | (a >> 1) % 4;
        case 10:
            return EVENT_DEVICE_COMMAND | a;
        case 11:
            return EVENT_RUN_KEY_HANDLER | (a % 32);
        case 12:
            return EVENT_REQUEST_FOCUS | a;
        case 13:
            return kControl[a % 6];
        case 14:
            return (a & 1u) != 0 ? EVENT_PAGE_ENTER_TRANSITION : EVENT_PAGE_ENTER;
        case 15:
            return 0x01300000u | a;  // a content event of its own
        default:
            // The argument joins the even case only: 6 gives EVENT_WIDGET_SET_1 | 3, while any odd
            // value gives EVENT_WIDGET_SET_5 alone.
            return (a & 1u) != 0 ? EVENT_WIDGET_SET_5 : EVENT_WIDGET_SET_1 | (a >> 1);
    }
}

Content build_content(Input &in) {
    return Builder(in).build();
}

}  // namespace fuzz::play
