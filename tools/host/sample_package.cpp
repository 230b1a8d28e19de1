#include "host/sample_package.h"

#include <fstream>
#include <iterator>

#include "engine/element_node.h"
#include "engine/event_listener.h"
#include "engine/resource_node.h"
#include "engine/timeline_node.h"
#include "graphics/image.h"
#include "host/sample_layout.h"
#include "support/content_writer.h"
#include "support/name_blocks.h"

namespace host::sample {

namespace {

using testkit::ContentWriter;
using testkit::ElementRec;
using testkit::GroupRec;
using testkit::ItemPart;
using testkit::ItemRec;
using testkit::ItemRule;
using testkit::LayerRec;
using testkit::LayerRule;
using testkit::PageRec;
using testkit::PartSpecRec;
using testkit::Ref;
using testkit::ResourceRec;
using testkit::StateRec;
using testkit::StateRow;
using testkit::TableRec;
using testkit::TimelineKey;
using testkit::TimelineRec;

// The events the engine queues on a page's first layer when it moves the
// focus: the old part loses it, part n (1-based position) gains it.
constexpr uint32_t kWidgetUnfocus = 0x01020003;
constexpr uint32_t kWidgetFocus = 0x01100000;
constexpr uint32_t kSelectPress = EVENT_KEY_PRESS | kSelectKey;
// Kind of the name table's key-handler items and of the data items.
constexpr uint16_t kKindKeyHandler = 0x0802;
constexpr uint16_t kKindData = 0x2000;

constexpr uint32_t kTopLeft = ANCHOR_LEFT | ANCHOR_TOP;
// Element attribute type 3, which carries the font id in extra word 2.
constexpr uint32_t kAttrWithExtras = 3;
// Depths inside a part: fills under lines under pictures and text.
constexpr uint32_t kLayerFill = 0, kLayerLine = 1, kLayerTop = 2;
// Part depths: the page, its widgets, the animation, the pointer parts.
constexpr uint32_t kZWidget = 10;
constexpr uint32_t kZAnimation = 50;

Bytes bytes_of(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

uint16_t resource_kind(PictureKind kind) {
    switch (kind) {
        case PictureKind::Png:
            return RES_KIND_PNG;
        case PictureKind::PngAlpha:
            return RES_KIND_PNG_ALPHA;
        case PictureKind::Jpeg:
            return RES_KIND_JPEG;
        case PictureKind::Bmp:
            break;
    }
    return RES_KIND_BMP;
}

// Action words of an item's state rule: when part `part` (1-based) is in
// row `from`, move it to row `to`.
uint32_t move_row(uint32_t part, uint32_t from, uint32_t to) {
    return (part << 24) | ((from + 1) << 16) | (part << 8) | (to + 1);
}

// Action word of a layer rule that keeps the item's state n and so fires
// only while the item is in state n.
uint32_t while_state(uint32_t n) {
    return ((n + 1) << 16) | (n + 1);
}

class Writer {
public:
    explicit Writer(const std::vector<Bytes> &files) : files_(files) {}

    Bytes build();

private:
    struct Built {
        Ref page;
        std::vector<Ref> elements;
        std::vector<Ref> widgets;
        std::vector<Ref> pictures;
    };

    void add_pictures();
    Ref element(ElementRec e, std::vector<Ref> *page_elements);
    Ref fill(const Rect &r, uint32_t colour, uint32_t layer, std::vector<Ref> *page_elements, uint32_t id = 0);
    Ref picture(PictureId id, int x, int y, uint32_t layer, std::vector<Ref> *page_elements, uint32_t element_id = 0);
    Ref text(const Text &t, uint32_t layer, std::vector<Ref> *page_elements);
    Ref timeline(Ref object, uint32_t event = 0);
    Ref background_part(const Page &page, Built *built);
    Ref widget_part(const Widget &w, Built *built);
    void add_pointer_parts(Built *built);
    ItemRec first_item(const Page &page, Built *built);
    LayerRec first_layer(const Page &page, Ref item);
    Ref animation_layer(const Page &page, Built *built);
    Built page(const Page &page);
    Ref group_table(const std::vector<Built> &built, std::vector<Ref> Built::*member);
    Ref name_table();
    Ref value_table();
    Ref data_table();

    const std::vector<Bytes> &files_;
    ContentWriter w_;
    std::vector<Ref> picture_nodes_;
    std::vector<Ref> mask_nodes_;  // for PNG with alpha, the node its alpha image is lent to
    std::vector<Ref> pointer_nodes_;
    std::vector<Ref> pointer_elements_;
};

void Writer::add_pictures() {
    for (size_t i = 0; i < pictures().size(); ++i) {
        const Picture &p = pictures()[i];
        const uint32_t entry = w_.entry_resource(p.entry);
        picture_nodes_.push_back(
            w_.add(ResourceRec::by_reference(resource_kind(p.kind), static_cast<uint32_t>(i + 1), entry)));
        if (p.kind == PictureKind::PngAlpha) {
            // Inline and empty: the mask holds no bytes of its own, since the
            // alpha image is lent to it at draw time. Any other data mode
            // would name a resource in a lazy load.
            mask_nodes_.push_back(w_.add(ResourceRec::inline_bytes(RES_KIND_MASK, 0, {})));
        } else {
            mask_nodes_.push_back(Ref{});
        }
    }
}

Ref Writer::element(ElementRec e, std::vector<Ref> *page_elements) {
    const Ref r = w_.add(e);
    if (page_elements != nullptr) {
        page_elements->push_back(r);
    }
    return r;
}

Ref Writer::fill(const Rect &r, uint32_t colour, uint32_t layer, std::vector<Ref> *page_elements, uint32_t id) {
    ElementRec e;
    e.id = id;
    e.kind = ELEM_KIND_IMAGE;  // without a picture it draws its fill colour
    e.x = static_cast<int16_t>(r.x);
    e.y = static_cast<int16_t>(r.y);
    e.clip_width = static_cast<uint16_t>(r.w);
    e.clip_height = static_cast<uint16_t>(r.h);
    e.flags = kTopLeft;
    e.colour2 = colour;
    e.layer = layer;
    return element(e, page_elements);
}

Ref Writer::picture(PictureId id, int x, int y, uint32_t layer, std::vector<Ref> *page_elements, uint32_t element_id) {
    const Picture &p = pictures()[id];
    ElementRec e;
    e.id = element_id;
    e.children = {picture_nodes_[id]};
    e.kind = ELEM_KIND_IMAGE;
    if (p.kind == PictureKind::PngAlpha) {
        e.kind = ELEM_KIND_MASKED_IMAGE;
        e.children.push_back(mask_nodes_[id]);
    }
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.clip_width = static_cast<uint16_t>(p.width);
    e.clip_height = static_cast<uint16_t>(p.height);
    e.flags = kTopLeft;
    e.colour1 = 0xFFFFFFFF;  // opaque; its colour differs from colour 2, so no colour key
    if (id == kBall) {
        // Equal colours: the ball's background is keyed out.
        e.colour1 = 0xFF000000 | kBallKey;
        e.colour2 = kBallKey;
    }
    e.layer = layer;
    return element(e, page_elements);
}

Ref Writer::text(const Text &t, uint32_t layer, std::vector<Ref> *page_elements) {
    const Ref resource =
        w_.add(ResourceRec::inline_bytes(t.boxed ? RES_KIND_TEXT_BOX : RES_KIND_TEXT_LINE, 0, bytes_of(t.text)));
    ElementRec e;
    e.kind = ELEM_KIND_TEXT;
    e.children = {resource};
    e.x = static_cast<int16_t>(t.box.x);
    e.y = static_cast<int16_t>(t.box.y);
    e.clip_width = static_cast<uint16_t>(t.box.w);
    e.clip_height = static_cast<uint16_t>(t.box.h);
    e.flags = kTopLeft;
    e.colour1 = t.colour;
    e.layer = layer;
    e.extra1 = 0;
    e.extra2 = t.font;
    e.attr_type = kAttrWithExtras;
    return element(e, page_elements);
}

// A timeline of one key at time 0: the object stays as it is, and the key's
// event is posted whenever the page is sought to its start.
Ref Writer::timeline(Ref object, uint32_t event) {
    TimelineRec t;
    t.keys = {TimelineKey{object, 0, event, 0}};
    return w_.add(t);
}

Ref Writer::background_part(const Page &page, Built *built) {
    std::vector<Ref> *all = &built->elements;
    StateRec part;
    // The first key asks the engine to focus the page's first widget.
    part.children.push_back(timeline(fill({0, 0, page.width, page.height}, page.background, kLayerFill, all),
                                     EVENT_REQUEST_FOCUS | page.initial_focus));
    part.children.push_back(timeline(fill({0, 0, page.width, kHeaderHeight}, page.header, kLayerLine, all)));
    for (int x = page.grid; page.grid > 0 && x < page.width; x += page.grid) {
        part.children.push_back(timeline(fill({x, kHeaderHeight, 1, page.height}, 0xFFD8D2C4, kLayerLine, all)));
    }
    for (int y = page.grid; page.grid > 0 && y < page.height; y += page.grid) {
        part.children.push_back(timeline(fill({0, y, page.width, 1}, 0xFFD8D2C4, kLayerLine, all)));
    }
    const Text title{page.title, {10, 9, page.width - 20, 20}, kFontTitle, kWhite, false};
    part.children.push_back(timeline(text(title, kLayerTop, all)));
    for (const PlacedPicture &p : page.pictures) {
        part.children.push_back(timeline(picture(p.picture, p.x, p.y, kLayerTop, all)));
        built->pictures.push_back(picture_nodes_[p.picture]);
    }
    for (const Text &t : page.texts) {
        part.children.push_back(timeline(text(t, kLayerTop, all)));
    }
    std::vector<uint32_t> cells;
    for (uint32_t i = 0; i < part.children.size(); ++i) {
        cells.push_back(i);
    }
    part.rows = {StateRow(0, 0, cells)};
    part.id = kPartBackground;
    return w_.add(part);
}

// Five rows, as the engine reads a widget: normal, focused, focused with
// flag 1, checked, checked and focused. Row 2 shows as row 1.
Ref Writer::widget_part(const Widget &widget, Built *built) {
    StateRec part;
    std::vector<uint32_t> row_cells[5];
    for (uint32_t row = 0; row < 5; ++row) {
        if (row == 2) {
            row_cells[row] = row_cells[1];
            continue;
        }
        // A button that cannot be checked looks the same in rows 3 and 4 as
        // in rows 0 and 1.
        const bool checkbox = widget.action == WidgetAction::Toggle;
        const WidgetLook &look = widget_looks()[checkbox || row < 3 ? row : row - 3];
        const std::string label =
            checkbox ? std::string(look.checked ? "[x] " : "[ ] ") + widget.label : std::string(widget.label);
        const Text t{label, {10, (widget.box.h - 16) / 2, widget.box.w - 20, 16}, kFontLabel, look.ink, false};
        const uint32_t fill_index = static_cast<uint32_t>(part.children.size());
        part.children.push_back(
            timeline(fill({0, 0, widget.box.w, widget.box.h}, look.fill, kLayerFill, &built->elements)));
        part.children.push_back(timeline(text(t, kLayerTop, &built->elements)));
        row_cells[row] = {fill_index, fill_index + 1};
    }
    for (uint8_t row = 0; row < 5; ++row) {
        part.rows.push_back(StateRow(row, 0, row_cells[row]));
    }
    part.id = widget.id;
    const Ref r = w_.add(part);
    built->widgets.push_back(r);
    return r;
}

// The pointer parts are one set of StateNodes that every page's first item
// lists, each with a rectangle of its own on that page.
void Writer::add_pointer_parts(Built *built) {
    if (pointer_nodes_.empty()) {
        for (const PointerPart &p : pointer_parts()) {
            StateRec part;
            part.children = {timeline(picture(p.picture, p.dx, p.dy, kLayerTop, &pointer_elements_))};
            part.rows = {StateRow(0, 0, {0})};
            part.id = p.id;
            pointer_nodes_.push_back(w_.add(part));
        }
    }
    built->elements.insert(built->elements.end(), pointer_elements_.begin(), pointer_elements_.end());
    for (const PointerPart &p : pointer_parts()) {
        built->pictures.push_back(picture_nodes_[p.picture]);
    }
}

ItemRec Writer::first_item(const Page &page, Built *built) {
    ItemRec item;
    PartSpecRec bg;
    bg.kind = 1;
    bg.width = static_cast<uint16_t>(page.width);
    bg.height = static_cast<uint16_t>(page.height);
    item.parts.push_back(ItemPart{background_part(page, built), bg});
    for (const Widget &widget : page.widgets) {
        PartSpecRec spec;
        spec.kind = 3;
        spec.origin_x = spec.x = static_cast<int16_t>(widget.box.x);
        spec.origin_y = spec.y = static_cast<int16_t>(widget.box.y);
        spec.width = static_cast<uint16_t>(widget.box.w);
        spec.height = static_cast<uint16_t>(widget.box.h);
        spec.z = kZWidget;
        spec.hit_x = static_cast<int16_t>(widget.box.x - kHitMargin);
        spec.hit_y = static_cast<int16_t>(widget.box.y - kHitMargin);
        spec.hit_width = static_cast<uint16_t>(widget.box.w + 2 * kHitMargin);
        spec.hit_height = static_cast<uint16_t>(widget.box.h + 2 * kHitMargin);
        item.parts.push_back(ItemPart{widget_part(widget, built), spec});
    }
    add_pointer_parts(built);
    for (size_t i = 0; i < pointer_parts().size(); ++i) {
        const PointerPart &p = pointer_parts()[i];
        const Picture &pic = pictures()[p.picture];
        PartSpecRec spec;
        spec.kind = 1;
        spec.origin_x = kHiddenX;
        spec.x = static_cast<int16_t>(kHiddenX + p.dx);
        spec.y = static_cast<int16_t>(p.dy);
        spec.width = static_cast<uint16_t>(pic.width);
        spec.height = static_cast<uint16_t>(pic.height);
        spec.z = static_cast<uint32_t>(p.z);
        item.parts.push_back(ItemPart{pointer_nodes_[i], spec});
    }
    // Rows follow the focus events the engine queues and the content's own
    // toggle event; widget n is the part at position n - 1.
    for (size_t i = 0; i < page.widgets.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(i + 2);
        item.rules.push_back(ItemRule{kWidgetFocus | n, move_row(n, 0, 1)});
        item.rules.push_back(ItemRule{kWidgetFocus | n, move_row(n, 3, 4)});
        item.rules.push_back(ItemRule{kWidgetUnfocus, move_row(n, 1, 0)});
        item.rules.push_back(ItemRule{kWidgetUnfocus, move_row(n, 4, 3)});
        item.rules.push_back(ItemRule{kWidgetUnfocus, move_row(n, 2, 0)});
        if (page.widgets[i].action == WidgetAction::Toggle) {
            // One event, three rules in turn: 1 -> 2 -> 4, or 4 -> 1.
            item.rules.push_back(ItemRule{kToggleEvent | n, move_row(n, 1, 2)});
            item.rules.push_back(ItemRule{kToggleEvent | n, move_row(n, 4, 1)});
            item.rules.push_back(ItemRule{kToggleEvent | n, move_row(n, 2, 4)});
        }
    }
    return item;
}

// The first layer's rules keep the focused widget's position in the item's
// state, so that SELECT acts on that widget only.
LayerRec Writer::first_layer(const Page &page, Ref item) {
    LayerRec layer;
    layer.items = {item};
    for (size_t i = 0; i < page.widgets.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(i + 2);
        layer.rules.push_back(LayerRule{kWidgetFocus | n, n + 1, 0});
    }
    layer.rules.push_back(LayerRule{kWidgetUnfocus, 1, 0});
    for (size_t i = 0; i < page.widgets.size(); ++i) {
        const Widget &widget = page.widgets[i];
        const uint32_t n = static_cast<uint32_t>(i + 2);
        const uint32_t follow_up = widget.action == WidgetAction::Toggle
                                       ? kToggleEvent | n
                                       : EVENT_NAV_GO | static_cast<uint32_t>(widget.target_page);
        layer.rules.push_back(LayerRule{kSelectPress, while_state(n), follow_up});
    }
    layer.rules.push_back(LayerRule{kSelectPress, 0, EVENT_RUN_KEY_HANDLER | kSelectKey});
    return layer;
}

Ref Writer::animation_layer(const Page &page, Built *built) {
    const Animation &a = page.animation;
    TimelineRec t;
    for (size_t k = 0; k < a.keys.size(); ++k) {
        const Keyframe &key = a.keys[k];
        const Ref object = a.kind == Animation::Kind::Ball
                               ? picture(kBall, key.x, key.y, kLayerTop, &built->elements, kPartAnimation)
                               : fill(a.box, key.colour, kLayerFill, &built->elements, kPartAnimation);
        const bool last = k + 1 == a.keys.size();
        t.keys.push_back(TimelineKey{object, key.time, 0, last ? KEY_END_LOOP : KEY_TWEEN});
    }
    if (a.kind == Animation::Kind::Ball) {
        built->pictures.push_back(picture_nodes_[kBall]);
    }
    StateRec part;
    part.children = {w_.add(t)};
    part.rows = {StateRow(0, 0, {0})};
    part.id = kPartAnimation;
    ItemRec item;
    PartSpecRec spec;
    spec.kind = 1;
    spec.width = static_cast<uint16_t>(page.width);
    spec.height = static_cast<uint16_t>(page.height);
    spec.z = kZAnimation;
    item.parts = {ItemPart{w_.add(part), spec}};
    LayerRec layer;
    layer.items = {w_.add(item)};
    return w_.add(layer);
}

Writer::Built Writer::page(const Page &page) {
    Built built;
    const Ref item = w_.add(first_item(page, &built));
    PageRec p;
    p.layers = {w_.add(first_layer(page, item)), animation_layer(page, &built)};
    built.page = w_.add(p);
    return built;
}

// A table with one group per page, keyed by page index + 1.
Ref Writer::group_table(const std::vector<Built> &built, std::vector<Ref> Built::*member) {
    TableRec table;
    for (size_t p = 0; p < built.size(); ++p) {
        GroupRec group;
        group.key = static_cast<uint32_t>(p + 1);
        for (const Ref &r : built[p].*member) {
            bool seen = false;
            for (const Ref &c : group.children) {
                seen = seen || c.value == r.value;
            }
            if (!seen) {
                group.children.push_back(r);
            }
        }
        table.children.push_back(w_.add(group));
    }
    return w_.add(table);
}

// Page names, each page's named entries (the page itself, then its widgets
// and the pointer parts, by part id) and its SELECT key handler.
Ref Writer::name_table() {
    std::vector<testkit::NamePage> names;
    for (size_t p = 0; p < pages().size(); ++p) {
        testkit::NamePage page;
        page.name = pages()[p].name;
        page.entries.push_back({1, std::string(page.name), static_cast<uint32_t>(p), 0});
        for (size_t i = 0; i < pages()[p].widgets.size(); ++i) {
            const Widget &widget = pages()[p].widgets[i];
            page.entries.push_back({widget.id, std::string(widget.name), static_cast<uint32_t>(i + 1), 1});
        }
        for (const PointerPart &part : pointer_parts()) {
            page.entries.push_back({part.id, std::string(part.name), 0, 1});
        }
        names.push_back(page);
    }
    const testkit::TableShape shape = testkit::name_table_shape(testkit::name_blocks(names));
    TableRec table;
    for (size_t g = 0; g < shape.size(); ++g) {
        GroupRec group;
        group.key = shape[g].key;
        for (const testkit::BlockSpec &b : shape[g].blocks) {
            group.children.push_back(w_.add(ResourceRec::inline_bytes(0, b.id, b.bytes)));
        }
        if (g > 0) {
            group.children.push_back(
                w_.add(ResourceRec::inline_bytes(kKindKeyHandler, kSelectKey, bytes_of(select_handler(g - 1)))));
        }
        table.children.push_back(w_.add(group));
    }
    return w_.add(table);
}

// Page values 1 to 8: origin x and y, width, height, then the page's clip
// as top, right, left and bottom.
Ref Writer::value_table() {
    std::vector<Bytes> blocks;
    for (const Page &page : pages()) {
        const uint32_t w = static_cast<uint32_t>(page.width);
        const uint32_t h = static_cast<uint32_t>(page.height);
        blocks.push_back(testkit::page_value_block({0, 0, w, h, 0, w, 0, h}));
    }
    return testkit::add_table(w_, testkit::value_table_shape(blocks));
}

Ref Writer::data_table() {
    GroupRec group;
    group.key = 1;
    group.children = {w_.add(ResourceRec::inline_bytes(kKindData, kStartupDataId, bytes_of(startup_script())))};
    TableRec table;
    table.children = {w_.add(group)};
    return w_.add(table);
}

Bytes Writer::build() {
    add_pictures();
    std::vector<Built> built;
    for (const Page &p : pages()) {
        built.push_back(page(p));
    }
    // The engine takes the tables in backward order from the root: the one
    // written just before the root is table 1.
    group_table(built, &Built::elements);  // 6: the elements of each page
    value_table();                         // 5
    name_table();                          // 4
    group_table(built, &Built::widgets);   // 3: the widgets of each page
    group_table(built, &Built::pictures);  // 2: the pictures of each page
    data_table();                          // 1
    testkit::RootRec root;
    for (const Built &b : built) {
        root.pages.push_back(b.page);
    }
    w_.add(root);
    std::vector<std::pair<std::string, Bytes>> entries;
    for (size_t i = 0; i < pictures().size(); ++i) {
        entries.emplace_back(pictures()[i].entry, files_[i]);
    }
    return w_.package(entries, 8);
}

}  // namespace

bool read_pictures(const std::string &folder, std::vector<Bytes> *files, std::string *error) {
    files->clear();
    for (const Picture &p : pictures()) {
        const std::string entry(p.entry);
        const std::string path = folder + "/" + entry.substr(entry.find('/') + 1);
        std::ifstream in(path, std::ios::binary);
        Bytes bytes;
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (in.bad() || bytes.empty()) {
            *error = "cannot read " + path;
            return false;
        }
        files->push_back(std::move(bytes));
    }
    return true;
}

Bytes build_package(const std::vector<Bytes> &files) {
    return Writer(files).build();
}

}  // namespace host::sample
