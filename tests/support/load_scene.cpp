/*
 * Turns a short description of pages, images, placements and texts into a content stream and a ZIP
 * package. Records are written bottom-up, because adding one returns the Ref that its parent has
 * to hold. Pages are counted from 0 in the description and in the per-page vectors, but the groups
 * are keyed from 1. The stream only refers to image files by entry, so zip adds their bytes from
 * entries.
 */
#include "support/load_scene.h"

#include "runtime.h"
#include "support/content_builder.h"

namespace testkit {

Bytes SceneImage::file() const {
    switch (kind) {
        case RES_KIND_JPEG:
            return jpeg_stand_in(width, height, pixels);
        case RES_KIND_RGB565:
            return raw_rgb565_bytes(width, height, pixels);
        // Both PNG kinds come here, as does a kind not named above.
        default:
            return png_stand_in(width, height, pixels);
    }
}

ContentWriter Scene::stream() const {
    ContentWriter w(version);
    std::vector<Ref> images_in_stream;
    for (const SceneImage &image : images) {
        // The entry name used here must match the one in entries, or the reference would have no
        // file behind it.
        const uint32_t resource = w.entry_resource(image.entry);
        images_in_stream.push_back(w.add(ResourceRec::by_reference(image.kind, image.id, resource)));
    }
    std::vector<std::vector<Ref>> data_by_page(pages);
    for (const SceneData &d : data) {
        // The checked access throws for a page outside the scene instead of writing past the
        // vector.
        data_by_page.at(d.page).push_back(
            w.add(ResourceRec::inline_bytes(RES_KIND_TEXT_LINE, d.id, Bytes(d.text.begin(), d.text.end()))));
    }
    std::vector<std::vector<Ref>> elements_by_page(pages), timelines_by_page(pages);
    for (const ScenePlacement &p : placements) {
        ElementRec e;
        e.kind = ELEM_KIND_IMAGE;
        e.id = p.element_id;
        // Placements of the same image share one Ref, so an image shown on two pages is in the
        // stream once.
        e.children = {images_in_stream.at(p.image)};
        e.x = p.x;
        e.y = p.y;
        // A clip wider than any display, so only the display's clip counts.
        e.clip_x = -16384;
        e.clip_y = -16384;
        e.clip_width = 32768;
        e.clip_height = 32768;
        e.flags = ANCHOR_LEFT | ANCHOR_TOP;
        e.colour1 = 0xFF000000u;  // opaque
        e.colour2 = 0x00FFFFFFu;  // no fill, and no colour key
        const Ref element = w.add(e);
        elements_by_page.at(p.page).push_back(element);
        TimelineRec t;
        t.keys = {TimelineKey{element, 0, 0, 0}};
        timelines_by_page.at(p.page).push_back(w.add(t));
    }
    std::vector<Ref> page_refs;
    for (uint32_t page = 0; page < pages; ++page) {
        StateRec part;
        part.children = timelines_by_page[page];
        std::vector<uint32_t> cells;
        // Cell c names child c, so a page with three timelines gets the cells 0, 1, 2 and a page
        // with none gets an empty row.
        for (uint32_t c = 0; c < part.children.size(); ++c) {
            cells.push_back(c);
        }
        part.rows = {StateRow(0, 0, cells)};
        ItemPart item_part;
        item_part.node = w.add(part);
        item_part.spec.kind = 1;
        item_part.spec.width = static_cast<uint16_t>(width);
        item_part.spec.height = static_cast<uint16_t>(height);
        ItemRec item;
        item.parts = {item_part};
        LayerRec layer;
        layer.items = {w.add(item)};
        PageRec page_rec;
        page_rec.layers = {w.add(layer)};
        page_refs.push_back(w.add(page_rec));
    }
    auto keyed_groups = [&](const std::vector<std::vector<Ref>> &by_page) {
        std::vector<Ref> groups;
        for (uint32_t page = 0; page < by_page.size(); ++page) {
            // Page 0 gets the group key 1, page 1 the key 2; a page with nothing on it still gets
            // its group.
            groups.push_back(w.add(GroupRec{page + 1, by_page[page], {}}));
        }
        return groups;
    };
    const std::vector<Ref> element_groups = keyed_groups(elements_by_page);
    const std::vector<Ref> data_groups = keyed_groups(data_by_page);
    const Ref image_group = w.add(GroupRec{1, images_in_stream, {}});
    // Roots 6 down to 1: the tables stand before the root in reverse order.
    w.add(TableRec{0, element_groups, {}});
    // These take roots 5, 4 and 3, which puts the images at root 2 and the data at root 1. Adding
    // or dropping a table here would move the element table away from root 6.
    for (int empty = 0; empty < 3; ++empty) {
        w.add(TableRec{});
    }
    w.add(TableRec{0, {image_group}, {}});
    w.add(TableRec{0, data_groups, {}});
    RootRec root;
    root.pages = page_refs;
    w.add(root);
    return w;
}

std::vector<std::pair<std::string, Bytes>> Scene::entries() const {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const SceneImage &image : images) {
        out.emplace_back(image.entry, image.file());
    }
    return out;
}

Bytes Scene::zip(uint16_t method) const {
    return stream().package(entries(), method);
}

namespace {

std::vector<uint16_t> pattern(uint32_t n, uint32_t seed) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < n; ++i) {
        // The product wraps at 32 bits and the cast keeps its bits 9 to 24, which gives varied
        // pixels that are the same on every run for the same seed.
        out.push_back(static_cast<uint16_t>((seed + 1) * (i + 3) * 2654435761u >> 9));
    }
    return out;
}

}  // namespace

Scene two_page_scene() {
    Scene s;
    s.pages = 2;
    // Each pattern length is width times height, such as 6 x 4 = 24, and has to change with the
    // size.
    s.images = {
        {"img/logo.png", RES_KIND_PNG, 1, 6, 4, pattern(24, 1)},
        {"img/photo.jpg", RES_KIND_JPEG, 2, 5, 5, pattern(25, 2)},
        {"img/raw.565", RES_KIND_RGB565, 3, 7, 3, pattern(21, 3)},
        {"img/other.png", RES_KIND_PNG, 4, 8, 6, pattern(48, 4)},
    };
    // The fields are page, image index, x, y and element id: the last one puts image 3 on page 1
    // at (4, 10) as element 22.
    s.placements = {
        {0, 0, 2, 3, 11}, {0, 1, 20, 4, 12}, {0, 2, 30, 20, 13}, {1, 0, 40, 1, 21}, {1, 3, 4, 10, 22},
    };
    s.data = {{0, 101, "first page"}, {1, 102, "second page"}};
    return s;
}

}  // namespace testkit
