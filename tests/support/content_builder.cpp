/*
 * Turns short test descriptions into content nodes and the byte blobs they carry. The free
 * functions and Attr lay out bytes and know nothing of nodes; ContentBuilder creates nodes, links
 * them under parents and hands resource bytes to them. New nodes pass through keep(), which takes
 * the builder's reference, and lists grow by one pattern: read the count, raise it by one, store
 * at the old count. Errors are reported as test failures and not returned, so a caller sees only
 * the node. At destruction the nodes are released before the image records that resources may
 * point to.
 */
#include "support/content_builder.h"

#include "support/byte_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace testkit {

namespace {

// ADD_FAILURE records a failure without leaving the function, so building carries on after a
// refused call and one bad step may show up as several failures.
void check(rt_status status, const char *what) {
    if (status != STATUS_OK) {
        ADD_FAILURE() << "content builder: " << what << " answered 0x" << std::hex << status;
    }
}

// Appends a child through a parent type's standard list operations.
template <class Parent, class Count, class SetCount, class Set>
void append(Parent *parent, NodeHeader *child, Count count, SetCount set_count, Set set, const char *what) {
    // The old count is the new child's index. With two children, n is 2, the count becomes 3 and
    // the child lands in slot 2, so children keep the order of the calls.
    uint32_t n = count(parent);
    // The list has to grow first, so that index n lies within the count when the child is stored.
    check(set_count(parent, n + 1), what);
    check(set(parent, n, child), what);
}

// The body is as long as the pixel list, whatever the width and height say. A 2 x 2 header with
// three pixels gives 8 + 6 bytes, which read_stand_in refuses because it needs 8 bytes of pixels;
// a test can use that to get a truncated file.
Bytes stand_in(const uint8_t (&magic)[4], uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    Bytes out(magic, magic + 4);
    put16(out, width);
    put16(out, height);
    for (uint16_t p : pixels) {
        put16(out, p);
    }
    return out;
}

const uint8_t kPngMagic[4] = {0x89, 'P', 'N', 'G'};
const uint8_t kJpegMagic[4] = {0xFF, 0xD8, 0xFF, 0xE0};

}  // namespace

// ---- Attr ----------------------------------------------------------------

Attr::Attr() : fields_{} {
    // Fields not named here stay zero from the constructor's initialiser, including the scales and
    // the angle, so a blob type that uses them needs transform() as well.
    fields_.type = 1;
    // The default clip runs from -16384 up to, but not including, 16384 on both axes, since -16384
    // + 32768 = 16384.
    fields_.clip_x = -16384;
    fields_.clip_y = -16384;
    fields_.clip_width = 32768;
    fields_.clip_height = 32768;
    fields_.colour1 = 0xFF000000u;
}

// The setters only store values and check nothing against the type. They can be chained in any
// order, because the type first matters when bytes() encodes the fields.
Attr &Attr::type(uint8_t blob_type) {
    fields_.type = blob_type;
    return *this;
}
Attr &Attr::at(int32_t x, int32_t y) {
    fields_.x = x;
    fields_.y = y;
    return *this;
}
Attr &Attr::clip(int32_t x, int32_t y, uint32_t width, uint32_t height) {
    fields_.clip_x = x;
    fields_.clip_y = y;
    fields_.clip_width = width;
    fields_.clip_height = height;
    return *this;
}
Attr &Attr::layer(int32_t layer) {
    fields_.layer = layer;
    return *this;
}
Attr &Attr::flags(uint32_t flags) {
    fields_.flags = flags;
    return *this;
}
Attr &Attr::colours(uint32_t colour1, uint32_t colour2) {
    fields_.colour1 = colour1;
    fields_.colour2 = colour2;
    return *this;
}
Attr &Attr::extra(uint32_t extra1, uint32_t extra2) {
    fields_.extra1 = extra1;
    fields_.extra2 = extra2;
    return *this;
}
Attr &Attr::transform(int32_t scale_x, int32_t scale_y, int32_t angle) {
    fields_.scale_x = scale_x;
    fields_.scale_y = scale_y;
    fields_.angle = angle;
    return *this;
}

Bytes Attr::bytes() const {
    uint8_t out[ELEMENT_ATTR_MAX_SIZE] = {};
    // The encoder writes into a buffer sized for the largest blob and answers the length used; 0
    // means it does not know the type. The result is then empty, which element() treats as having
    // no attribute, so the failure recorded here is what points to the cause.
    uint32_t n = element_attr_encode(out, &fields_);
    if (n == 0) {
        ADD_FAILURE() << "content builder: blob type " << int(fields_.type) << " does not exist";
    }
    return Bytes(out, out + n);
}

// ---- Specs and resource bytes ---------------------------------------------

Bytes spec_rect(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z) {
    uint8_t out[PART_SPEC_RECT_SIZE];
    uint32_t n = part_spec_encode(out, origin_x, origin_y, x, y, width, height, z);
    return Bytes(out, out + n);
}

// Builds on the plain spec: byte 0 holds the kind and is overwritten, then four 16-bit values
// follow the existing fields, giving 15 + 8 = 23 bytes. If the encoder's layout for the plain spec
// changes, this one changes with it.
Bytes spec_rect_hit(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z,
                    int32_t hit_x, int32_t hit_y, int32_t hit_width, int32_t hit_height) {
    Bytes out = spec_rect(origin_x, origin_y, x, y, width, height, z);
    out[0] = PART_SPEC_RECT_HIT;
    for (int32_t v : {hit_x, hit_y, hit_width, hit_height}) {
        // Negative coordinates are kept as 16-bit two's complement: -5 becomes 0xFFFB and is
        // written as FB FF.
        put16(out, static_cast<uint32_t>(v) & 0xFFFFu);
    }
    return out;
}

// A 2 x 3 header is 00 00 00 00 02 00 03 00.
Bytes raw_header(uint16_t width, uint16_t height) {
    Bytes out(4, 0);
    put16(out, width);
    put16(out, height);
    return out;
}

Bytes raw_rgb565_bytes(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    Bytes out = raw_header(width, height);
    for (uint16_t p : pixels) {
        put16(out, p);
    }
    return out;
}

Bytes raw_mask_bytes(uint16_t width, uint16_t height, int bits, const std::vector<uint8_t> &values) {
    Bytes out = raw_header(width, height);
    // Rounds the row up to whole bytes. For width 5 this is 5 bytes at 8 bits, (20 + 7) / 8 = 3 at
    // 4 bits and (5 + 7) / 8 = 1 at 1 bit; each row starts on a fresh byte.
    const size_t row_bytes = (static_cast<size_t>(width) * bits + 7) / 8;
    for (size_t y = 0; y < height; ++y) {
        Bytes row(row_bytes, 0);
        for (size_t x = 0; x < width; ++x) {
            // at() throws when there are fewer values than width x height, so a short list stops
            // the test instead of giving a short mask.
            uint8_t v = values.at(y * width + x);
            if (bits == 8) {
                row[x] = v;
            } else if (bits == 4) {
                // Even x goes to the high nibble and odd x to the low one. The value is cut to 4
                // bits first so that it cannot spill into its neighbour.
                row[x / 2] |= static_cast<uint8_t>((v & 0xF) << (x % 2 == 0 ? 4 : 0));
            } else {
                // Any depth other than 8 or 4 is packed as 1 bit. Pixel 0 is bit 7 of byte 0, and
                // pixel 9 is bit 6 of byte 1.
                row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes bmp_bytes(const BmpSpec &spec) {
    const uint32_t w = static_cast<uint32_t>(spec.width);
    const uint32_t h = static_cast<uint32_t>(spec.height);
    // Rows are padded to a multiple of 4 bytes. Three pixels at 24 bits take 72 bits: (72 + 31) /
    // 32 = 3 words, so 12 bytes, of which 9 hold pixels.
    const uint32_t row_bytes = ((w * spec.bits + 31) / 32) * 4;
    const uint32_t palette_bytes = static_cast<uint32_t>(spec.palette.size()) * 4;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette entry; with two entries that is 62. The headers below must add up to this, as
    // readers find the pixels through it.
    const uint32_t offset = 14 + 40 + palette_bytes;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + row_bytes * h);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, w);
    // A negative height is how a BMP marks its rows as stored top first; the cast keeps its two's
    // complement bits.
    put32(out, static_cast<uint32_t>(spec.top_down ? -spec.height : spec.height));
    put16(out, 1);
    put16(out, spec.bits);
    put32(out, 0);  // BI_RGB
    put32(out, row_bytes * h);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, static_cast<uint32_t>(spec.palette.size()));
    put32(out, 0);
    for (uint32_t c : spec.palette) {
        put32(out, c & 0xFFFFFFu);  // stored blue, green, red, 0
    }
    for (uint32_t r = 0; r < h; ++r) {
        // The spec's pixels are top row first, so a bottom-up file reads them backwards: with h =
        // 3, file rows 0, 1, 2 take picture rows 2, 1, 0.
        const uint32_t y = spec.top_down ? r : h - 1 - r;
        Bytes row(row_bytes, 0);
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = spec.pixels.at(y * w + x);
            switch (spec.bits) {
                case 1:
                case 4:
                case 8: {
                    uint32_t bit = x * spec.bits;
                    // The leftmost pixel takes the highest bits. At 4 bits, x = 1 gives bit 4 and
                    // shift 8 - 4 - 4 = 0, the low nibble; at 1 bit, x = 10 gives byte 1 and shift
                    // 5. The index is not masked, so it must fit the depth or it changes the pixel
                    // to its left.
                    row[bit / 8] |= static_cast<uint8_t>(v << (8 - spec.bits - bit % 8));
                    break;
                }
                case 16:
                    row[2 * x] = static_cast<uint8_t>(v);
                    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                default: {
                    // Three bytes per pixel at 24 bits, four at 32. Blue comes first, then green
                    // and red; at 32 bits the fourth byte stays 0.
                    uint32_t step = spec.bits / 8;
                    row[step * x] = static_cast<uint8_t>(v);
                    row[step * x + 1] = static_cast<uint8_t>(v >> 8);
                    row[step * x + 2] = static_cast<uint8_t>(v >> 16);
                    break;
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes png_stand_in(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    return stand_in(kPngMagic, width, height, pixels);
}

Bytes jpeg_stand_in(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    return stand_in(kJpegMagic, width, height, pixels);
}

// The outputs are written only after the checks pass, so on false the caller's variables are
// unchanged.
bool read_stand_in(const uint8_t *bytes, uint32_t size, bool *is_jpeg, uint16_t *width, uint16_t *height,
                   std::vector<uint16_t> *pixels) {
    if (bytes == nullptr || size < 8) {
        return false;
    }
    bool png = std::memcmp(bytes, kPngMagic, 4) == 0;
    bool jpeg = std::memcmp(bytes, kJpegMagic, 4) == 0;
    if (!png && !jpeg) {
        return false;
    }
    uint16_t w = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    uint16_t h = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    // The subtraction cannot wrap, because sizes under 8 have already been refused. The product is
    // taken in 64 bits since 65535 x 65535 x 2 does not fit in 32. Bytes beyond the last pixel are
    // accepted and ignored.
    if (size - 8 < static_cast<uint64_t>(w) * h * 2) {
        return false;
    }
    *is_jpeg = jpeg;
    *width = w;
    *height = h;
    // Earlier contents are dropped, so one vector can be reused for several images.
    pixels->clear();
    for (uint32_t i = 0; i < static_cast<uint32_t>(w) * h; ++i) {
        pixels->push_back(static_cast<uint16_t>(bytes[8 + 2 * i] | bytes[9 + 2 * i] << 8));
    }
    return true;
}

// The head takes 4 + 8 + 4 + 4 = 20 bytes, with zeros between the table id and the pair count.
// Strings carry no terminator: the pair "a", "bc" takes 2 + 1 + 2 + 2 = 7 bytes. Lengths are
// 16-bit, so a string must stay below 65536 bytes.
Bytes string_pairs_bytes(uint32_t table_id, const std::vector<std::pair<std::string, std::string>> &pairs) {
    Bytes out;
    put32(out, table_id);
    for (int i = 0; i < 4; ++i) {
        put16(out, 0);
    }
    put32(out, 0);
    put32(out, static_cast<uint32_t>(pairs.size()));
    for (const auto &pair : pairs) {
        for (const std::string *s : {&pair.first, &pair.second}) {
            put16(out, static_cast<uint32_t>(s->size()));
            out.insert(out.end(), s->begin(), s->end());
        }
    }
    return out;
}

// ---- ContentBuilder ---------------------------------------------------------

ContentBuilder::ContentBuilder(Allocator *allocator) : allocator_(allocator) {}

ContentBuilder::~ContentBuilder() {
    // Newest first, so nodes are released in the reverse of the order they were made. Each release
    // drops only the builder's own reference.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        node_release(*it);
    }
    for (ImageRec *image : images_) {
        // The pixels go while the builder's reference still keeps the record alive; after
        // image_release the record may no longer exist.
        image_free_pixels(image);
        image_release(image);
    }
}

void ContentBuilder::let_go(NodeHeader *node) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (*it == node) {
            // Leaving the list is what stops the destructor from releasing the node a second time.
            // The erase also invalidates the iterator, hence the return straight afterwards.
            held_.erase(it);
            node_release(node);
            return;
        }
    }
    ADD_FAILURE() << "content builder: let_go of a node it does not hold";
}

// Takes the one reference that the destructor or let_go() later gives back. A node created without
// passing through here would not be released by the builder. A failed creation is reported and
// null is passed on.
template <class Node>
Node *ContentBuilder::keep(Node *node) {
    if (node == nullptr) {
        ADD_FAILURE() << "content builder: a node could not be created";
        return nullptr;
    }
    node_addref(&node->header);
    held_.push_back(&node->header);
    return node;
}

// A builder that only makes elements or resources never creates a root; the first add_page() does.
RootNode *ContentBuilder::root() {
    if (root_ == nullptr) {
        root_ = keep(root_node_create(nullptr, allocator_));
    }
    return root_;
}

PageNode *ContentBuilder::add_page() {
    PageNode *page = keep(page_node_create(nullptr, allocator_));
    append(root(), &page->header, root_node_child_count, root_node_set_child_count, root_node_set_child, "add_page");
    return page;
}

LayerNode *ContentBuilder::add_layer(PageNode *page) {
    LayerNode *layer = keep(layer_node_create(nullptr, allocator_));
    append(page, &layer->header, page_node_child_count, page_node_set_child_count, page_node_set_child, "add_layer");
    return layer;
}

ItemNode *ContentBuilder::add_item(LayerNode *layer, uint32_t id) {
    ItemNode *item = keep(item_node_create(nullptr, allocator_));
    item->header.id = id;
    append(layer, &item->header, layer_node_child_count, layer_node_set_child_count, layer_node_set_child, "add_item");
    return item;
}

StateNode *ContentBuilder::add_part(ItemNode *item, const Bytes &spec, uint32_t id) {
    StateNode *part = keep(state_node_create(nullptr, allocator_));
    part->header.id = id;
    // Read before append() raises the count, so it names the new part's own slot, which the spec
    // is then stored under.
    uint32_t index = item_node_part_count(item);
    append(item, &part->header, item_node_part_count, item_node_set_part_count, item_node_set_part, "add_part");
    if (!spec.empty()) {
        check(item_node_set_spec(item, index, static_cast<uint32_t>(spec.size()), spec.data()), "item_node_set_spec");
    }
    return part;
}

void ContentBuilder::add_rule(ItemNode *item, uint32_t pattern, uint32_t action) {
    uint32_t n = item_node_rule_count(item);
    check(item_node_set_rule_count(item, n + 1), "item_node_set_rule_count");
    check(item_node_set_rule(item, n, pattern, action), "item_node_set_rule");
}

TimelineNode *ContentBuilder::add_timeline(StateNode *part, uint32_t id) {
    TimelineNode *timeline = keep(timeline_node_create(nullptr, allocator_));
    timeline_node_set_id(timeline, id);
    append(part, &timeline->header, state_node_child_count, state_node_set_child_count, state_node_set_child,
           "add_timeline");
    return timeline;
}

// Keys are stored in call order and are not sorted by time here. The count is raised first, then
// the key's four values are written one by one at the same index k.
void ContentBuilder::add_key(TimelineNode *timeline, uint32_t time, NodeHeader *object, EventId event, uint32_t flags) {
    uint32_t k = timeline_node_key_count(timeline);
    check(timeline_node_set_key_count(timeline, k + 1), "timeline_node_set_key_count");
    check(timeline_node_set_key_object(timeline, k, object), "timeline_node_set_key_object");
    check(timeline_node_set_key_time(timeline, k, time), "timeline_node_set_key_time");
    check(timeline_node_set_key_event(timeline, k, event), "timeline_node_set_key_event");
    check(timeline_node_set_key_flags(timeline, k, flags), "timeline_node_set_key_flags");
}

void ContentBuilder::set_row(StateNode *part, uint32_t row, const std::vector<uint32_t> &timelines) {
    // Rows are added but never removed. Asking for row 2 on a part without rows makes three, and
    // rows 0 and 1 get no cells from this call.
    if (state_node_row_count(part) <= row) {
        check(state_node_set_row_count(part, row + 1), "state_node_set_row_count");
    }
    check(state_node_set_cells(part, row, static_cast<uint32_t>(timelines.size()), timelines.data()),
          "state_node_set_cells");
}

void ContentBuilder::show_node(StateNode *part, NodeHeader *object) {
    TimelineNode *timeline = add_timeline(part);
    add_key(timeline, 0, object);
    std::vector<uint32_t> cells;
    if (state_node_row_count(part) > 0) {
        for (uint32_t c = 0; c < state_node_cell_count(part, 0); ++c) {
            cells.push_back(state_node_cell_child(part, 0, c));
        }
    }
    // add_timeline() has just appended the timeline, so it is the last child. A second object
    // shown in a part with nothing else turns the cells {0} into {0, 1}, and both play in row 0.
    cells.push_back(state_node_child_count(part) - 1);
    set_row(part, 0, cells);
}

ElementNode *ContentBuilder::element(uint16_t kind, const Bytes &attr, std::initializer_list<ResourceNode *> resources,
                                     uint32_t id) {
    ElementNode *element = keep(element_node_create(nullptr, allocator_));
    element_node_set_kind(element, kind);
    element_node_set_id(element, id);
    if (!attr.empty()) {
        check(element_node_set_attr(element, static_cast<uint32_t>(attr.size()), attr.data()), "set_attr");
    }
    // The slots are made before they are filled, and a null entry still uses up an index, so later
    // resources keep their positions.
    check(element_node_set_child_count(element, static_cast<uint32_t>(resources.size())), "set_child_count");
    uint32_t i = 0;
    for (ResourceNode *resource : resources) {
        check(element_node_set_child(element, i++, resource != nullptr ? &resource->header : nullptr), "set_child");
    }
    return element;
}

// Every resource maker below ends here. Empty bytes leave the node with no raw data and not marked
// as owning any.
ResourceNode *ContentBuilder::resource(uint16_t kind, const Bytes &bytes, uint32_t id) {
    ResourceNode *node = keep(resource_node_create(nullptr, allocator_));
    resource_node_set_kind(node, kind);
    resource_node_set_id(node, id);
    if (!bytes.empty()) {
        // The caller's vector is often a temporary, so the node gets a copy of its own, taken from
        // the allocator the node was created with. If that fails, the node is still returned,
        // without bytes.
        auto *copy = static_cast<uint8_t *>(allocator_->ops->alloc(allocator_, bytes.size()));
        if (copy == nullptr) {
            ADD_FAILURE() << "content builder: no memory for resource bytes";
            return node;
        }
        std::memcpy(copy, bytes.data(), bytes.size());
        resource_node_set_owned(node);
        resource_node_set_raw(node, static_cast<uint32_t>(bytes.size()), copy);
    }
    return node;
}

ResourceNode *ContentBuilder::raw_image(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    return resource(RES_KIND_RGB565, raw_rgb565_bytes(width, height, pixels));
}

ResourceNode *ContentBuilder::raw_mask(uint16_t width, uint16_t height, int bits, const std::vector<uint8_t> &values) {
    return resource(RES_KIND_MASK, raw_mask_bytes(width, height, bits, values));
}

ResourceNode *ContentBuilder::bmp(const BmpSpec &spec) {
    return resource(RES_KIND_BMP, bmp_bytes(spec));
}

ResourceNode *ContentBuilder::png(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    return resource(RES_KIND_PNG, png_stand_in(width, height, pixels));
}

ResourceNode *ContentBuilder::jpeg(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    return resource(RES_KIND_JPEG, jpeg_stand_in(width, height, pixels));
}

// The bytes are the same as those of png(); only the resource kind differs.
ResourceNode *ContentBuilder::png_alpha(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels) {
    return resource(RES_KIND_PNG_ALPHA, png_stand_in(width, height, pixels));
}

ResourceNode *ContentBuilder::string_pairs(uint32_t table_id,
                                           const std::vector<std::pair<std::string, std::string>> &pairs) {
    return resource(RES_KIND_STRING_PAIRS, string_pairs_bytes(table_id, pairs));
}

// The text's length is the resource's size; no terminating zero is added.
ResourceNode *ContentBuilder::text_line(const std::string &text) {
    return resource(RES_KIND_TEXT_LINE, Bytes(text.begin(), text.end()));
}

ResourceNode *ContentBuilder::text_box(const std::string &text) {
    return resource(RES_KIND_TEXT_BOX, Bytes(text.begin(), text.end()));
}

ResourceNode *ContentBuilder::kind_data(uint16_t kind, const Bytes &bytes) {
    return resource(kind, bytes);
}

ImageRec *ContentBuilder::image(uint32_t format, uint32_t width, uint32_t height, const Bytes &pixel_bytes) {
    ImageRec *image = image_create(nullptr, allocator_);
    if (image == nullptr) {
        ADD_FAILURE() << "content builder: an image could not be created";
        return nullptr;
    }
    // Images are kept in a list of their own, since the destructor must free their pixels as well
    // as release them.
    image_addref(image);
    images_.push_back(image);
    image_set_format(image, format);
    void *pixels = nullptr;
    if (!pixel_bytes.empty()) {
        pixels = allocator_->ops->alloc(allocator_, pixel_bytes.size());
        std::memcpy(pixels, pixel_bytes.data(), pixel_bytes.size());
    }
    const uint32_t bytes_per_pixel = format == PF_RGB565 ? 2 : 1;
    // The pitch counts pixels, not bytes, and comes from the data size, so padded rows work: 16
    // bytes of RGB565 for a 3 x 2 image give 16 / (2 * 2) = 4. Zero height would divide by zero
    // and gets pitch 0.
    const uint32_t pitch = height != 0 ? static_cast<uint32_t>(pixel_bytes.size()) / (height * bytes_per_pixel) : 0;
    image_set_pixels(image, width, height, static_cast<int32_t>(pitch), pixels);
    // The clip covers the whole image.
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    return image;
}

// The image stays in the builder's list, so its pixels last as long as the builder does.
ResourceNode *ContentBuilder::prepared(ResourceNode *resource, ImageRec *image) {
    resource_node_set_image(resource, image);
    return resource;
}

void ContentBuilder::add_event_rule(LayerNode *layer, EventId pattern, uint32_t action, EventId follow_up) {
    uint32_t n = layer_node_rule_count(layer);
    check(layer_node_set_rule_count(layer, n + 1), "layer_node_set_rule_count");
    check(layer_node_set_rule(layer, n, pattern, action, follow_up), "layer_node_set_rule");
}

uint32_t ContentBuilder::add_cell(StateNode *part, uint32_t timeline, uint32_t t) {
    // A part without rows has no row 0 to ask about, so it counts as having no cells.
    const uint32_t n = state_node_row_count(part) > 0 ? state_node_cell_count(part, 0) : 0;
    std::vector<uint32_t> cells;
    std::vector<uint32_t> times;
    std::vector<uint32_t> flags;
    // Times and flags are read out before set_row(), which rewrites the row from child indices
    // alone; they are put back afterwards.
    for (uint32_t c = 0; c < n; ++c) {
        cells.push_back(state_node_cell_child(part, 0, c));
        times.push_back(state_node_cell_time(part, 0, c));
        flags.push_back(static_cast<uint32_t>(state_node_cell_flags(part, 0, c)));
    }
    cells.push_back(timeline);
    times.push_back(t);
    flags.push_back(0);
    set_row(part, 0, cells);
    // Runs up to and including n, the new cell, which gets time t and flags 0.
    for (uint32_t c = 0; c <= n; ++c) {
        check(state_node_set_cell_time(part, 0, c, times[c]), "state_node_set_cell_time");
        check(state_node_set_cell_flags(part, 0, c, flags[c]), "state_node_set_cell_flags");
    }
    return n;
}

}  // namespace testkit
