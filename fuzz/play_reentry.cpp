#include "play_reentry.h"

#include <cstring>
#include <utility>

namespace fuzz::play {

namespace {

constexpr uint32_t kMostEntries = 24;
constexpr uint32_t kMostDepth = 4;
constexpr uint8_t kAnyCall = static_cast<uint8_t>(Call::Count);

constexpr uint16_t kItemKinds[] = {RES_KIND_PNG, RES_KIND_RGB565, RES_KIND_MASK, RES_KIND_TEXT_LINE,
                                   0xC101,       0x4401,          0xC102,        RES_KIND_PNG_ALPHA};
constexpr uint32_t kElementKinds[] = {
    0, ELEM_KIND_IMAGE, ELEM_KIND_MASKED_IMAGE, ELEM_KIND_TEXT, ELEM_KIND_44, ELEM_KIND_C0};
// The plug-ins an entry may take away or put back. Not the reader: a load
// whose reader went cannot close its file, which the target checks.
constexpr uint32_t kRefitTypes[] = {PLUGIN_KEY_SOURCE,    PLUGIN_FONT_ENGINE,   PLUGIN_IMAGE_DECODER,
                                    PLUGIN_KIND_C0,       PLUGIN_SCRIPT_ENGINE, PLUGIN_RENDER_HOOK,
                                    PLUGIN_OUTPUT_DEVICE, PLUGIN_FRAME_HOOK_PRE};

// Item bytes: a 2 x 2 and a 2 x 1 raw image, a text, a kind item's byte.
struct Blob {
    const uint8_t *bytes;
    uint32_t size;
};
constexpr uint8_t kRawSquare[] = {0, 0, 0, 0, 2, 0, 2, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
constexpr uint8_t kRawLine[] = {0, 0, 0, 0, 2, 0, 1, 0, 0xFF, 0};
constexpr uint8_t kWords[] = {'w', 'o', 'r', 'd', 's'};
constexpr uint8_t kOne[] = {1};
constexpr Blob kBlobs[] = {
    {kRawSquare, sizeof kRawSquare}, {kRawLine, sizeof kRawLine}, {kWords, sizeof kWords}, {kOne, sizeof kOne}};

template <class T, size_t N>
T of(const T (&choices)[N], uint32_t b) {
    return choices[b % N];
}

// What a refused call may not change.
struct State {
    std::vector<uint8_t> instance;  // the record's bytes
    EngineInstance *held;           // what the handle holds
    std::vector<uint16_t> pixels;
    long live;
    std::vector<StandalonePage *> pages;  // in the session's standalone slots
    std::vector<NodeHeader *> children;   // of every element of table 6, in order
    const uint8_t *data;                  // the data item an entry's arguments name
    uint32_t data_length;

    bool operator==(const State &o) const {
        return instance == o.instance && held == o.held && pixels == o.pixels && live == o.live && pages == o.pages &&
               children == o.children && data == o.data && data_length == o.data_length;
    }
};

int32_t page_of(uint8_t b) {
    return static_cast<int32_t>(b % 5) - 1;  // the current page, every page, pages 1 to 3
}

uint32_t id_of(const std::vector<uint32_t> &ids, uint8_t b) {
    return ids.empty() || b >= 0xF0 ? b & 0x0Fu : ids[b % ids.size()];
}

const char *name_of(const Content &content, uint8_t b, uint32_t *length) {
    const char *name =
        content.names.empty() || b >= 0xC0 ? "img/0.png_a" : content.names[b % content.names.size()].c_str();
    *length = static_cast<uint32_t>(std::strlen(name));
    return name;
}

}  // namespace

std::vector<PlanEntry> read_plan(Input &in) {
    const uint32_t n = in.u8() % (kMostEntries + 1);
    std::vector<PlanEntry> plan;
    for (uint32_t i = 0; i < n; ++i) {
        PlanEntry e{};
        e.call = static_cast<uint8_t>(in.below(kAnyCall + 1u));
        e.skip = in.u8();
        e.op = static_cast<Op>(in.below(static_cast<uint32_t>(Op::Count)));
        e.a = in.u8();
        e.b = in.u8();
        plan.push_back(e);
    }
    return plan;
}

Reentry::Reentry(std::vector<PlanEntry> plan, const Reach &reach) : plan_(std::move(plan)), reach_(reach) {}

void Reentry::install() {
    reach_.plugins->hook = &Reentry::on_call;
    reach_.plugins->hook_context = this;
}

void Reentry::on_call(void *context, EngineHandle, Call call) {
    static_cast<Reentry *>(context)->reached(call);
}

void Reentry::reached(Call call) {
    if (checking_) {
        return;
    }
    if (refusing_ != 0) {
        __builtin_trap();  // a call refused from inside called out
    }
    EngineInstance *instance = *reach_.handle;
    if (instance == nullptr) {
        return;
    }
    if (instance->busy_depth == 0) {
        __builtin_trap();  // a call out of an operation that does not hold the guard
    }
    if (depth_ >= kMostDepth) {
        return;
    }
    // An entry armed at this call counts it too: entries one after the
    // other for the same call and skip 0 all act in it, in turn.
    while (next_ < plan_.size()) {
        const PlanEntry entry = plan_[next_];
        if ((entry.call != kAnyCall && entry.call != static_cast<uint8_t>(call)) || seen_++ < entry.skip) {
            return;
        }
        next_ += 1;
        seen_ = 0;
        const uint64_t injected = reach_.counting->injected;
        const uint64_t excused = excused_;
        depth_ += 1;
        act(entry, instance);
        depth_ -= 1;
        // Every failure met in there is the entry's calls' to report,
        // counted once however deep it came.
        excused_ = excused + (reach_.counting->injected - injected);
    }
}

// An item of the tables by id (0: any). Found as the checks look: a call
// out meanwhile is not one the plan acts at.
ResourceNode *Reentry::item_of(uint8_t b) {
    ResourceNode *node = nullptr;
    checking_ = true;
    engine_find_item(reach_.handle, 0, b & 0x1Fu, 0xFFFF, 0, &node);
    checking_ = false;
    return node;
}

// The first element of the page with the id b names, or null.
ElementNode *Reentry::element_node_of(int32_t page, uint8_t b) {
    ElementNode *found[512] = {};
    uint32_t count = 0;
    checking_ = true;
    {
        Pause pause(*reach_.counting);
        engine_find_elements(reach_.handle, page, id_of(reach_.content->element_ids, b), &count, found);
    }
    checking_ = false;
    return count != 0 ? found[0] : nullptr;
}

// A display buffer of its own in place of the session's, which is freed
// at once: the engine must not draw into it any more.
void Reentry::replace_display(uint8_t b) {
    const uint32_t width = 8 + (b & 15u) * 6, height = 8 + (b >> 4) * 6;
    std::vector<uint16_t> fresh(size_t{width} * height, 0x5678);
    const int32_t pitch = static_cast<int32_t>(width);
    if (reach_.bottom_up) {
        engine_set_render_target(reach_.handle, PF_RGB565, width, height, -pitch,
                                 fresh.data() + size_t{width} * (height - 1));
    } else {
        engine_set_render_target(reach_.handle, PF_RGB565, width, height, pitch, fresh.data());
    }
    engine_set_clip(reach_.handle, 0, 0, pitch, static_cast<int32_t>(height));
    reach_.plugins->display_changes += 1;
    reach_.pixels->swap(fresh);
}

template <class Fn>
void Reentry::refused(EngineInstance *instance, rt_status expected, const PlanEntry &entry, Fn call) {
    auto state = [&] {
        checking_ = true;
        State s{};
        {
            Pause pause(*reach_.counting);
            const auto *bytes = reinterpret_cast<const uint8_t *>(instance);
            s.instance.assign(bytes, bytes + sizeof(EngineInstance));
            s.held = *reach_.handle;
            s.pixels = *reach_.pixels;
            for (uint32_t i = 0; i < reach_.standalone_count; ++i) {
                s.pages.push_back(reach_.standalone[i] != nullptr ? *reach_.standalone[i] : nullptr);
            }
            uint32_t count = 0;
            rt_status status = STATUS_OK;
            ElementNode **elements =
                engine_collect_elements(reach_.handle, instance->table_6, 0, 0xFFFFFFFFu, 0, 0, &count, &status);
            for (uint32_t i = 0; i < count; ++i) {
                for (uint32_t c = 0; c < element_node_child_count(elements[i]); ++c) {
                    s.children.push_back(element_node_child(elements[i], c));
                }
            }
            engine_free(reach_.handle, elements);
            s.data = engine_get_data(reach_.handle, page_of(entry.a), entry.b, &s.data_length);
            s.live = reach_.counting->live;
        }
        checking_ = false;
        return s;
    };
    const State before = state();
    refusing_ += 1;
    const rt_status status = call();
    refusing_ -= 1;
    if (status != expected) {
        __builtin_trap();  // a call refused from inside answers its documented status
    }
    if (!(state() == before)) {
        __builtin_trap();  // a call refused from inside changes nothing
    }
}

template <class Fn>
void Reentry::acts(Fn call) {
    Watch watch(*reach_.counting, &excused_);
    const rt_status status = call();
    watch.reported(status != STATUS_OK);
}

template <class Fn>
void Reentry::prepares(const PlanEntry &entry, Fn call) {
    EngineInstance *instance = *reach_.handle;
    if (instance->frame_depth != 0) {
        refused(instance, STATUS_BAD_ARGUMENT, entry, call);
    } else {
        acts(call);
    }
}

void Reentry::act(const PlanEntry &entry, EngineInstance *instance) {
    const EngineHandle h = reach_.handle;
    const uint8_t a = entry.a, b = entry.b;
    auto refuse = [&](rt_status expected, auto call) { refused(instance, expected, entry, call); };
    StandalonePageSlot page = reach_.standalone[a % reach_.standalone_count];
    switch (entry.op) {
        case Op::Destroy:
            return refuse(STATUS_OK, [&] {
                engine_destroy(h);
                return rt_status{STATUS_OK};
            });
        case Op::Unload:
            return refuse(STATUS_BAD_ARGUMENT, [&] { return engine_unload(h); });
        case Op::Apply:
            return refuse(STATUS_BAD_ARGUMENT, [&] { return engine_apply_plugins(h, a); });
        case Op::Idle:
            return refuse(STATUS_BAD_ARGUMENT, [&] { return engine_idle(h); });
        case Op::RenderFrame:
            return refuse(STATUS_BAD_ARGUMENT, [&] {
                ImageRec rect;
                image_clear(&rect);
                return engine_render_frame(h, (a & 1u) != 0 ? &rect : nullptr);
            });
        case Op::DrawClipped:
            return refuse(STATUS_BAD_ARGUMENT, [&] {
                ImageRec rect;
                image_clear(&rect);
                image_set_clip(&rect, static_cast<int8_t>(a), static_cast<int8_t>(b), b, a);
                return engine_draw_clipped(h, (a & 1u) != 0 ? &rect : nullptr);
            });
        case Op::FlushDraw:
            return refuse(STATUS_BAD_ARGUMENT, [&] { return engine_flush_draw(h); });
        case Op::RenderStandalone:
            return refuse(STATUS_BAD_ARGUMENT,
                          [&] { return engine_render_standalone_page(h, page, static_cast<int32_t>(b) - 1); });
        case Op::Start:
            return refuse(STATUS_OK, [&] { return engine_start(h); });
        case Op::Seek:
            return refuse(STATUS_OK, [&] { return engine_seek(h, b * 8); });
        case Op::Advance:
            return refuse(STATUS_OK, [&] { return engine_advance(h, b * 4); });
        case Op::LoadStream:
            return refuse(STATUS_BAD_ARGUMENT, [&] {
                const std::vector<uint8_t> &package = reach_.content->package;
                memory_stream_init(&stream_, package.data(), static_cast<uint32_t>(package.size()));
                return engine_load_stream_flags(h, reinterpret_cast<Stream *>(&stream_), a & 7u);
            });
        case Op::LoadFile:
            return refuse(STATUS_BAD_ARGUMENT, [&] {
                const char *name = reach_.package_name;
                return engine_load_file_flags(h, static_cast<uint32_t>(std::strlen(name)), name, a & 7u);
            });
        case Op::DestroyStandalone:
            if (page == nullptr) {
                return;
            }
            return refuse(STATUS_OK, [&] {
                standalone_page_destroy(h, page);
                return rt_status{STATUS_OK};
            });
        default:
            if (entry.op < Op::Query) {
                return content_change(instance, entry);
            }
            return acting(entry);
    }
}

void Reentry::content_change(EngineInstance *instance, const PlanEntry &entry) {
    const EngineHandle h = reach_.handle;
    const Content &content = *reach_.content;
    const uint8_t a = entry.a, b = entry.b;
    const int32_t page = page_of(a);
    const uint32_t kind = of(kElementKinds, a >> 3);
    const uint32_t element = id_of(content.element_ids, b);
    const uint16_t item_kind = of(kItemKinds, b >> 5);
    const Blob blob = of(kBlobs, a >> 6);
    const bool attaches =
        entry.op == Op::AttachItem || entry.op == Op::ElementAttach || entry.op == Op::AttachToElements;
    ResourceNode *node = attaches ? item_of(b) : nullptr;
    ElementNode *target = entry.op == Op::ElementAttach ? element_node_of(page, b) : nullptr;
    auto change = [&]() -> rt_status {
        switch (entry.op) {
            case Op::SetPage:
                return engine_set_page(h, page_of(b));
            case Op::ReleasePageImages:
                return engine_release_page_images(h, page);
            case Op::AddItemCopy:
                return engine_add_item_copy(h, page, kind, element, item_kind, blob.size, blob.bytes);
            case Op::AddItemBlock: {
                // A block of the engine's allocator, handed over: the call
                // frees it when it refuses.
                Allocator *allocator = engine_allocator(h);
                uint8_t *block = nullptr;
                if (allocator != nullptr) {
                    Pause pause(*reach_.counting);
                    block = static_cast<uint8_t *>(allocator->ops->alloc(allocator, blob.size));
                }
                if (block == nullptr) {
                    return rt_status{STATUS_BAD_ARGUMENT};
                }
                std::memcpy(block, blob.bytes, blob.size);
                return engine_add_item(h, page, kind, element, item_kind, 0, blob.size, block, nullptr);
            }
            case Op::AttachItem:
                return engine_attach_item(h, page, kind, element, node);
            case Op::ElementAttach:
                return engine_element_attach(h, target, node);
            case Op::AttachToElements:
                return engine_attach_to_elements(h, instance->table_6, page, kind, element, node);
            case Op::SetImageFile: {
                uint32_t length = 0;
                const char *name = name_of(content, b, &length);
                return engine_set_image_file(h, page, kind, element, item_kind, (a & 4u) != 0 ? IMAGE_FILE_READER : 0,
                                             length, name);
            }
            case Op::SetData:
                return engine_set_data(h, page, b, blob.size, blob.bytes);
            default:
                return engine_merge_part_rows(h, page, id_of(content.part_ids, a),
                                              b < 0x20 ? 0 : id_of(content.part_ids, b));
        }
    };
    prepares(entry, change);
}

void Reentry::acting(const PlanEntry &entry) {
    const EngineHandle h = reach_.handle;
    const Content &content = *reach_.content;
    const uint8_t a = entry.a, b = entry.b;
    const int32_t page = page_of(b);
    const uint32_t part = id_of(content.part_ids, b);
    uint32_t length = 0;
    const char *name = name_of(content, b, &length);
    switch (entry.op) {
        case Op::Query:
            switch (a % 8) {
                case 0:
                    engine_current_page(h);
                    engine_page_count(h);
                    engine_is_ended(h);
                    return;
                case 1:
                    return acts([&] {
                        PartRect rect;
                        return engine_get_part_rect(h, page, static_cast<int32_t>(part), &rect);
                    });
                case 2:
                    engine_hit_test(h, -1, b & 7u, static_cast<int8_t>(b), static_cast<int8_t>(a), (b & 8u) != 0);
                    return;
                case 3:
                    return acts([&] {
                        ImageRec image;
                        image_clear(&image);
                        return engine_get_display(h, &image);
                    });
                case 4:
                    for (int32_t selector = 0; selector <= 11; ++selector) {
                        engine_get_table(h, selector);
                    }
                    engine_features(h, page);
                    return;
                case 5:
                    return acts([&] {
                        PageGeometry geometry;
                        return engine_get_page_geometry(h, page, &geometry);
                    });
                case 6: {
                    ElementNode *found[512];
                    uint32_t count = 0;
                    const uint32_t id = id_of(content.element_ids, b);
                    if (id != 0) {
                        acts([&] { return engine_find_elements(h, page, id, &count, found); });
                    }
                    return;
                }
                default: {
                    uint32_t size = 0;
                    engine_get_data(h, page, b, &size);
                    engine_focused_part(h, page, 0);
                    int32_t ids[ENGINE_HIT_TEST_MAX];
                    uint32_t count = 0;
                    return acts([&] { return engine_list_parts(h, page, b & 7u, b >> 3, &count, ids); });
                }
            }
        case Op::Request:
            switch (a % 7) {
                case 0:
                    return engine_request_page(h, page);
                case 1:
                    return engine_request_back(h);
                case 2:
                    return engine_request_forward(h);
                case 3:
                    return engine_request_quit(h, b & 3u);
                case 4:
                    return engine_request_focus(h, b == 0xFF ? -1 : static_cast<int32_t>(part));
                case 5:
                    return engine_mark_page(h);
                default:
                    return engine_return_to_marked_page(h);
            }
        case Op::Key:
            switch (a % 6) {
                case 0:
                    return engine_key_press(h, a >> 6, b);
                case 1:
                    return engine_key_release(h, a >> 6, b);
                case 2:
                    return engine_key_click(h, a >> 6, b);
                case 3:
                    return engine_key_click_code(h, uint32_t{a} << 8 | b);
                case 4:
                    return engine_post_key(h, a >> 6, b, static_cast<int32_t>(a >> 3) % 7 - 2);
                default:
                    return engine_set_pending_key(h, static_cast<int32_t>(a >> 3) % 5 - 1, b);
            }
        case Op::Events:
            switch (a % 3) {
                case 0:
                    return acts([&] { return engine_post_event(h, event_of(b, a >> 2)); });
                case 1:
                    // A step's work: what it meets in content answers no status.
                    engine_process_queue(h, b % 5);
                    return;
                default:
                    return acts([&] { return engine_clear_queue(h, b % 5); });
            }
        case Op::Script:
            switch (a % 6) {
                case 0:
                    engine_get_variable(h, length, name);
                    return;
                case 1:
                    return acts([&] { return engine_set_variable(h, length, name, static_cast<int8_t>(a)); });
                case 2:
                    return acts([&] { return engine_script_call(h, b, 0, 0, 0); });
                case 3:
                    engine_script_call_int(h, b, 1, 2, 3);
                    return;
                case 4:
                    return acts([&] { return engine_script_run(h, b, 1, 2, 3, 4); });
                default:
                    return engine_run_key_handler(h, b % 33);
            }
        case Op::Refit:
            return reach_.plugins->refit(h, of(kRefitTypes, a), (b & 1u) != 0);
        case Op::DisplayTarget:
            switch (a % 4) {
                case 0:
                    return replace_display(b);
                case 1:
                    engine_clear_render_target(h);
                    reach_.plugins->display_changes += 1;
                    std::vector<uint16_t>().swap(*reach_.pixels);
                    return;
                case 2:
                    return engine_set_clip(h, static_cast<int8_t>(a), static_cast<int8_t>(b), b, a);
                default:
                    return engine_set_origin(h, static_cast<int8_t>(a), static_cast<int8_t>(b));
            }
        case Op::Widgets:
            switch (a % 5) {
                case 0:
                    return acts([&] { return engine_focus_part(h, page, 0, static_cast<int32_t>(part)); });
                case 1:
                    return acts(
                        [&] { return engine_set_widget_state(h, page, static_cast<int32_t>(part), a >> 5, b >> 3); });
                case 2:
                    return acts([&] {
                        return engine_set_element_kind(h, page, of(kElementKinds, a >> 3),
                                                       id_of(content.element_ids, b), of(kItemKinds, b >> 5));
                    });
                case 3:
                    return acts([&] {
                        PartRect rect{};
                        rect.kind = static_cast<uint8_t>(1 + 2 * (a >> 7));
                        rect.x = rect.hit_x = static_cast<int8_t>(a);
                        rect.y = rect.hit_y = static_cast<int8_t>(b);
                        rect.width = rect.hit_width = b;
                        rect.height = rect.hit_height = a;
                        return engine_set_part_rect(h, page, static_cast<int32_t>(part), &rect);
                    });
                default:
                    return prepares(entry, [&] {
                        return engine_play_items(h, page, of(kElementKinds, a >> 3), id_of(content.element_ids, b), 1,
                                                 2, 3, 4, 5, 6);
                    });
            }
        case Op::Images:
            switch (a % 5) {
                case 0:
                    return prepares(entry, [&] {
                        rt_status status = STATUS_OK;
                        engine_image_surface(h, 0, b >> 1, static_cast<uint8_t>(b & 1u), &status);
                        return status;
                    });
                case 1:
                    return prepares(entry, [&] {
                        ImageRec *image = nullptr;
                        ImageRec *alpha = nullptr;
                        return engine_image_surface_pair(h, b & 2u, b >> 2, &image, &alpha);
                    });
                case 2:
                    return acts([&] {
                        uint8_t *bytes = nullptr;
                        uint32_t size = 0;
                        const rt_status status = engine_resolve_named(h, length, name, &bytes, &size);
                        engine_free(h, bytes);
                        return status;
                    });
                case 3:
                    engine_prune_image_table(h);
                    return;
                default:
                    return acts([&] {
                        uint32_t count = 0;
                        rt_status status = STATUS_OK;
                        ResourceNode **items = engine_collect_items(h, page, 0xFFFFFFFFu, b & 0x0Fu, 0xFFFF,
                                                                    static_cast<int32_t>(b >> 4) % 3, &count, &status);
                        engine_free(h, items);
                        return status;
                    });
            }
        case Op::Services:
            switch (a % 6) {
                case 0:
                    return engine_call_user_callback(h, static_cast<int32_t>(b % 5));
                case 1:
                    return acts([&] { return engine_output_call(h, b, 1, 2); });
                case 2:
                    return engine_device_command(h, b);
                case 3:
                    return engine_reset_resources(h);
                case 4:
                    engine_extra_poll(h);
                    engine_extra_call1(h, b);
                    return acts([&] { return engine_extra_page_call(h, page, b); });
                default:
                    return engine_set_user_value(h, b);
            }
        default:
            switch (a % 3) {
                case 0:
                    return acts([&] { return engine_pause(h); });
                case 1:
                    return acts([&] { return engine_resume(h); });
                default:
                    return acts([&] { return engine_stop(h); });
            }
    }
}

}  // namespace fuzz::play
