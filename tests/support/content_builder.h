// Content in memory, built through the runtime's own node operations: a
// root with pages, layers, items with part specs and rules, states with rows
// of cells, timelines with keys, elements with attribute blobs, and resource
// nodes of every kind. Every engine suite builds its content here.
//
// A page with one image element takes a few lines:
//
//     ContentBuilder c(allocator);
//     LayerNode *layer = c.add_layer(c.add_page());
//     StateNode *part = c.add_part(c.add_item(layer), spec_rect(0, 0, 0, 0, 240, 400, 0));
//     c.show(part, c.element(ELEM_KIND_IMAGE, Attr().at(10, 20).bytes(),
//                            {c.raw_image(2, 2, {0xF800, 0x07E0, 0x001F, 0xFFFF})}));
//
// The builder holds one reference to every node it makes and releases them
// all when it goes, so a test may keep any node it was handed for as long as
// the builder lives; parents and players add references of their own. Every
// operation checks the runtime's status and fails the test on an error, so
// use an allocator that does not inject failures here (give the code under
// test another one for out-of-memory sweeps).
//
// To extend: add a resource maker next to the others (bytes in, node out,
// through resource()), or a structure helper that calls the public
// operations; keep each one a few lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime.h"
#include "support/byte_writer.h"

namespace testkit {

// ---- Attribute blobs. ------------------------------------------------------

// The fields of an ElementAttr blob, set fluently and encoded by the
// runtime's encoder. Starts as the default attribute: type 1 at (0, 0), clip
// (-16384, -16384, 32768, 32768), colour 1 opaque black, colour 2 0.
class Attr {
public:
    Attr();
    Attr &type(uint8_t blob_type);
    Attr &at(int32_t x, int32_t y);
    Attr &clip(int32_t x, int32_t y, uint32_t width, uint32_t height);
    Attr &layer(int32_t layer);
    Attr &flags(uint32_t flags);
    Attr &colours(uint32_t colour1, uint32_t colour2);
    // Blob type 3 only.
    Attr &extra(uint32_t extra1, uint32_t extra2);
    // Blob types 5 and 6 only.
    Attr &transform(int32_t scale_x, int32_t scale_y, int32_t angle);
    const ElementAttrFields &fields() const { return fields_; }
    // The blob: 27, 19, 35, 33 or 25 bytes by type.
    Bytes bytes() const;

private:
    ElementAttrFields fields_;
};

// ---- Part specs. -----------------------------------------------------------

// A 15-byte kind-1 spec.
Bytes spec_rect(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z);
// A 23-byte kind-3 spec with its hit box.
Bytes spec_rect_hit(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z,
                    int32_t hit_x, int32_t hit_y, int32_t hit_width, int32_t hit_height);

// ---- Resource bytes. ------------------------------------------------------

// The 8-byte header of raw images, masks and raw tables: 4 unread bytes,
// then u16 width and u16 height, little-endian.
Bytes raw_header(uint16_t width, uint16_t height);
// A raw RGB565 image: the header, then width x height little-endian words.
Bytes raw_rgb565_bytes(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels);
// A raw mask of 8, 4 or 1 bits per pixel from one value per pixel (0-255,
// 0-15 or 0-1): rows of width, (width + 1) / 2 or (width + 7) / 8 bytes, the
// left pixel in the high nibble or bit 7.
Bytes raw_mask_bytes(uint16_t width, uint16_t height, int bits, const std::vector<uint8_t> &values);

// A BMP file (BITMAPFILEHEADER and a 40-byte BITMAPINFOHEADER, BI_RGB) of
// 1, 4, 8, 16, 24 or 32 bits per pixel. Pixels are palette indices for 1-8
// bits, raw 16-bit words for 16 bits, 0xRRGGBB for 24 and 32 bits, one per
// pixel, top row first; rows are written bottom-up unless top_down, each
// padded to 4 bytes. The palette holds 0xRRGGBB entries.
struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 8;
    bool top_down = false;
    std::vector<uint32_t> palette;
    std::vector<uint32_t> pixels;
};
Bytes bmp_bytes(const BmpSpec &spec);

// Stand-ins for PNG and JPEG files, which an ImageDecoder double decodes: a
// 4-byte magic ("\x89PNG" or "\xFF\xD8\xFF\xE0"), u16 width, u16 height, then
// the RGB565 pixels as little-endian words. Real files are the host's job.
Bytes png_stand_in(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels);
Bytes jpeg_stand_in(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels);
// Reads a stand-in back; false when the bytes are not one (or too short).
bool read_stand_in(const uint8_t *bytes, uint32_t size, bool *is_jpeg, uint16_t *width, uint16_t *height,
                   std::vector<uint16_t> *pixels);

// A string-pair table in its stream form: u32 table id, four u16 and one u32
// head values, u32 pair count, then each pair as u16 key length, key bytes,
// u16 value length, value bytes.
Bytes string_pairs_bytes(uint32_t table_id, const std::vector<std::pair<std::string, std::string>> &pairs);

// ---- The builder. ----------------------------------------------------------

class ContentBuilder {
public:
    explicit ContentBuilder(Allocator *allocator);
    ~ContentBuilder();
    ContentBuilder(const ContentBuilder &) = delete;
    ContentBuilder &operator=(const ContentBuilder &) = delete;

    Allocator *allocator() const { return allocator_; }

    // Structure. Each add_* appends a new node to its parent's list.
    RootNode *root();  // made on first use
    PageNode *add_page();
    LayerNode *add_layer(PageNode *page);
    ItemNode *add_item(LayerNode *layer, uint32_t id = 0);
    // A part (StateNode) with its spec (empty: none) and id.
    StateNode *add_part(ItemNode *item, const Bytes &spec = {}, uint32_t id = 0);
    void add_rule(ItemNode *item, uint32_t pattern, uint32_t action);
    TimelineNode *add_timeline(StateNode *part, uint32_t id = 0);
    void add_key(TimelineNode *timeline, uint32_t time, NodeHeader *object, EventId event = 0, uint32_t flags = 0);
    // Row `row` of the part (rows are added up to it) plays the cells
    // naming these child indices of the part's timelines.
    void set_row(StateNode *part, uint32_t row, const std::vector<uint32_t> &timelines);
    // Shows the object in the part: a new timeline with one key at time 0,
    // and a cell for it appended to row 0. Answers the object.
    template <class Node>
    Node *show(StateNode *part, Node *object) {
        show_node(part, &object->header);
        return object;
    }

    // An element of the kind with the attribute blob (empty: none) and its
    // resources in order (null entries stay empty slots).
    ElementNode *element(uint16_t kind, const Bytes &attr, std::initializer_list<ResourceNode *> resources = {},
                         uint32_t id = 0);

    // Resources: a node of the kind owning a copy of the bytes.
    ResourceNode *resource(uint16_t kind, const Bytes &bytes, uint32_t id = 0);
    ResourceNode *raw_image(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels);
    ResourceNode *raw_mask(uint16_t width, uint16_t height, int bits, const std::vector<uint8_t> &values);
    ResourceNode *bmp(const BmpSpec &spec);
    ResourceNode *png(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels);
    ResourceNode *jpeg(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels);
    ResourceNode *png_alpha(uint16_t width, uint16_t height, const std::vector<uint16_t> &pixels);
    ResourceNode *string_pairs(uint32_t table_id, const std::vector<std::pair<std::string, std::string>> &pairs);
    ResourceNode *text_line(const std::string &text);
    ResourceNode *text_box(const std::string &text);
    // Data of a kind-handler class (0x08xx, 0x44xx, 0xC0xx).
    ResourceNode *kind_data(uint16_t kind, const Bytes &bytes);

    // An image record with its own pixels (freed with the builder), ready to
    // be attached as a resource's decoded image.
    ImageRec *image(uint32_t format, uint32_t width, uint32_t height, const Bytes &pixel_bytes);
    // The resource with that image attached as if prepared.
    ResourceNode *prepared(ResourceNode *resource, ImageRec *image);

    // Releases the builder's reference on a node it made: the node then
    // lives only as long as its parents (or the test) hold it, as loaded
    // content does. The test must not use it once they let it go.
    void let_go(NodeHeader *node);

private:
    template <class Node>
    Node *keep(Node *node);
    void show_node(StateNode *part, NodeHeader *object);

    Allocator *allocator_;
    RootNode *root_ = nullptr;
    std::vector<NodeHeader *> held_;
    std::vector<ImageRec *> images_;

public:
    // An EventRule appended to the layer's rules.
    void add_event_rule(LayerNode *layer, EventId pattern, uint32_t action, EventId follow_up = 0);
    // Appends a cell that plays the part's child `timeline` (an index) at
    // time t to row 0, keeping the times and flags of the row's other cells;
    // answers the new cell's index.
    uint32_t add_cell(StateNode *part, uint32_t timeline, uint32_t t);
};

}  // namespace testkit
