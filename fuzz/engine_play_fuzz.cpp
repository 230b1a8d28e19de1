// Fuzz target: the whole engine as an embedding application drives it.
// The input builds a content package (play_content.h), then plays it
// through a sequence of embedder actions: time advanced by varying
// amounts, frames, render frames and clipped draws, keys in every mode,
// posted events and queue work, focus and hit tests, page requests and
// the history, script variables and calls, standalone pages, images by
// name, element items, queries on parts and tables, lazy loads with either
// flag and page switches, unload and reload, plug-ins taken away and
// applied again. The engine has the plug-ins of play_plugins.h.
//
// Input: six header bytes, then the content (play_content.h), then at
// most 128 actions, each an opcode byte followed by its arguments. The
// opcode's high four bits pick the group (0-1 play control, 2 display and
// rendering, 3 keys and events, 4 parts, 5 navigation requests, 6 scripts,
// 7 standalone pages, 8 images and element items, 9 queries, 10 services,
// loads and plug-ins; 11-15 advance or render once more), its low bits the
// operation (Session::act); fuzz/make_play_corpus.py writes them.
//   byte 0  load flags (bits 0-2), load by name through the reader (bit
//           3), in the failing mode every allocation from the k-th on
//           fails and not just the k-th (bit 4), bottom-up display (bit
//           5), render hook and frame hooks (bit 6), the re-entrant mode
//           (bit 7: the plug-ins call back into the engine, and a plan of
//           play_reentry.h follows the header; FUZZ_PLAY_REENTER set in
//           the environment sets the bit in every input, for a campaign of
//           that mode alone, and is needed to reproduce what it found)
//   byte 1  plug-ins left out (play_plugins.h, Fit bits 0-6)
//   byte 2  the doubles' quirks (play_plugins.h, Quirk bits)
//   byte 3  the choice of allocation to fail in the failing mode, u16
//   byte 5  display size (bits 0-2 width, bits 3-5 height) and clip (6-7)
//
// Checks, besides the sanitizers': no block is left when the engine is
// gone; a failed load leaves nothing loaded; the reader's file is closed
// after every load; and in the failing mode (fuzz_allocator.h) every call
// that met the failed allocation and answers a status reports it, steps
// excepted (see Outcome). In the re-entrant mode also what play_reentry.h
// checks, and that every guard is let go when an action returns.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_allocator.h"
#include "fuzz_input.h"
#include "play_content.h"
#include "play_plugins.h"
#include "play_reentry.h"
#include "runtime.h"

namespace {

using fuzz::Input;
using fuzz::play::Content;
using fuzz::play::Plugins;

constexpr const char *kPackageName = "play.zip";
constexpr uint32_t kMostActions = 128;
constexpr uint32_t kStandaloneSlots = 2;
// The allocator refuses larger blocks. Content whose rules post the events
// they match fills its queues in every step, each push past the capacity
// copying the queue; the cap keeps such a queue to 4096 events, so that
// one input cannot take seconds.
constexpr size_t kLargestBlock = 16u << 10;

struct Header {
    uint32_t load_flags;
    bool by_name;
    bool fail_rest;
    bool bottom_up;
    bool reenter;
    uint32_t fit;
    uint32_t quirks;
    uint16_t choice;
    uint32_t width, height;
    uint32_t clip;
};

Header read_header(Input &in) {
    Header h{};
    const uint8_t options = in.u8();
    h.load_flags = options & 7u;
    h.by_name = (options & 8u) != 0;
    h.fail_rest = (options & 0x10u) != 0;
    h.bottom_up = (options & 0x20u) != 0;
    static const bool always_reenter = std::getenv("FUZZ_PLAY_REENTER") != nullptr;
    h.reenter = (options & 0x80u) != 0 || always_reenter;
    h.fit =
        (fuzz::play::FIT_HOST & ~uint32_t{in.u8()}) | ((options & 0x40u) != 0 ? uint32_t{fuzz::play::FIT_HOOKS} : 0u);
    h.quirks = in.u8();
    h.choice = in.u16();
    const uint8_t display = in.u8();
    h.width = 16 + (display & 7u) * 12;
    h.height = 16 + (display >> 3 & 7u) * 10;
    h.clip = display >> 6;
    return h;
}

// What an action answered, and whether its answer must say when an
// allocation failed: getters and void operations say nothing, and steps
// run content, whose follow-up events and cell changes answer no status
// (event_process.h), so a failure there is not theirs to report. Neither
// is a failed shrink of a cleared queue: the queue is empty all the same,
// without a buffer until its next push (layer_node.h).
struct Outcome {
    rt_status status = STATUS_OK;
    bool reports = false;
};

Outcome reported(rt_status status) {
    return Outcome{status, true};
}

Outcome stepped(rt_status status) {
    return Outcome{status, false};
}

class Session {
public:
    Session(fuzz::CountingAllocator &counting, const Header &header, const Content &content, Input &actions,
            std::vector<fuzz::play::PlanEntry> plan)
        : counting_(counting),
          header_(header),
          content_(content),
          actions_(actions),
          plugins_(header.fit, header.quirks),
          reentry_(std::move(plan), fuzz::play::Reach{handle(), &counting_, &content_, &plugins_, &pixels_,
                                                      header.bottom_up, standalone_, kStandaloneSlots, kPackageName}) {}

    void run();

private:
    EngineHandle handle() { return &slot_; }
    bool start_engine();
    rt_status load(uint32_t flags, bool by_name);
    void check_loaded(rt_status status);
    Outcome act(uint8_t op);
    Outcome play_control(uint8_t op);
    Outcome keys_and_events(uint8_t op);
    Outcome parts(uint8_t op);
    Outcome navigation(uint8_t op);
    Outcome scripts(uint8_t op);
    Outcome standalone(uint8_t op);
    Outcome images_and_items(uint8_t op);
    Outcome queries(uint8_t op);
    Outcome display(uint8_t op);
    Outcome services(uint8_t op);
    void stop_engine();

    int32_t page_argument();
    uint32_t part_id();
    uint32_t element_id();
    std::string name();
    void read_clip(ImageRec *rect);
    void set_display(uint32_t width, uint32_t height);

    fuzz::CountingAllocator &counting_;
    const Header header_;
    const Content &content_;
    Input &actions_;
    Plugins plugins_;
    EngineInstance *slot_ = nullptr;
    MemoryStream stream_{};
    std::vector<uint16_t> pixels_;
    StandalonePage *caller_slots_[kStandaloneSlots] = {};
    StandalonePageSlot standalone_[kStandaloneSlots] = {};
    fuzz::play::Reentry reentry_;
};

int32_t Session::page_argument() {
    const uint8_t b = actions_.u8();
    // -1 the current page, 0 every page or none, then pages 1 to 3, and
    // now and then one beyond.
    return b % 6 == 5 ? static_cast<int32_t>(b) - 200 : static_cast<int32_t>(b % 6) - 1;
}

uint32_t Session::part_id() {
    const uint8_t b = actions_.u8();
    if (content_.part_ids.empty() || b >= 0xF0) {
        return b & 0x0Fu;
    }
    return content_.part_ids[b % content_.part_ids.size()];
}

uint32_t Session::element_id() {
    const uint8_t b = actions_.u8();
    if (content_.element_ids.empty() || b >= 0xF0) {
        return b & 0x0Fu;
    }
    return content_.element_ids[b % content_.element_ids.size()];
}

std::string Session::name() {
    const uint8_t b = actions_.u8();
    static const char *const kOthers[] = {"", "SERIDATA.KRL", "x.png", "img/0.png_a", "img/1.png_x", "a.bin"};
    if (content_.names.empty() || b >= 0xC0) {
        return kOthers[b % 6];
    }
    std::string n = content_.names[b % content_.names.size()];
    if ((b & 0x40u) != 0) {
        n += (b & 1u) != 0 ? "_a" : "_b";  // the alpha naming
    }
    return n;
}

// x, y (signed bytes), width, height: a rectangle's clip.
void Session::read_clip(ImageRec *rect) {
    const int32_t x = actions_.i8(), y = actions_.i8();
    const int32_t w = actions_.u8(), h = actions_.u8();
    image_set_clip(rect, x, y, w, h);
}

void Session::set_display(uint32_t width, uint32_t height) {
    pixels_.assign(size_t{width} * height, 0x1234);
    const int32_t pitch = static_cast<int32_t>(width);
    if (header_.bottom_up) {
        engine_set_render_target(handle(), PF_RGB565, width, height, -pitch,
                                 pixels_.data() + size_t{width} * (height - 1));
    } else {
        engine_set_render_target(handle(), PF_RGB565, width, height, pitch, pixels_.data());
    }
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    switch (header_.clip) {
        case 1:
            engine_set_clip(handle(), w / 4, h / 4, w / 2, h / 2);
            break;
        case 2:
            engine_set_clip(handle(), -5, -5, w + 10, h + 10);
            break;
        default:
            engine_set_clip(handle(), 0, 0, w, h);
            break;
    }
}

bool Session::start_engine() {
    fuzz::Watch watch(counting_, reentry_.excused());
    const rt_status created = engine_create(handle(), &counting_.base);
    watch.reported(created != STATUS_OK);
    if (created != STATUS_OK) {
        if (slot_ != nullptr) {
            __builtin_trap();  // a failed create leaves the handle empty
        }
        return false;
    }
    plugins_.serve(kPackageName, content_.package);
    for (const auto &[entry, bytes] : content_.entries) {
        plugins_.serve(entry, bytes);
    }
    if (header_.reenter) {
        reentry_.install();
    }
    fuzz::Watch apply(counting_, reentry_.excused());
    const rt_status installed = plugins_.install(handle()) | engine_apply_plugins(handle(), 0);
    apply.reported(installed != STATUS_OK);
    plugins_.install_callbacks(handle());
    set_display(header_.width, header_.height);
    return true;
}

void Session::check_loaded(rt_status status) {
    if (plugins_.file_open) {
        __builtin_trap();  // the reader's file is closed after every load
    }
    if (status != STATUS_OK && slot_ != nullptr &&
        (slot_->player.root != nullptr || slot_->table_6 != nullptr || slot_->content.package != nullptr)) {
        __builtin_trap();  // a failed load leaves nothing loaded
    }
}

rt_status Session::load(uint32_t flags, bool by_name) {
    memory_stream_init(&stream_, content_.package.data(), static_cast<uint32_t>(content_.package.size()));
    const rt_status status =
        by_name
            ? engine_load_file_flags(handle(), static_cast<uint32_t>(std::strlen(kPackageName)), kPackageName, flags)
            : engine_load_stream_flags(handle(), reinterpret_cast<Stream *>(&stream_), flags);
    check_loaded(status);
    return status;
}

Outcome Session::play_control(uint8_t op) {
    static constexpr int32_t kTimes[] = {0, 1, 7, 16, 40, 100, 333, 1000, 4096, -8, 0x7FFF0000};
    switch (op) {
        case 0:
            return stepped(engine_start(handle()));
        case 1:
            return stepped(engine_advance(handle(), actions_.pick(kTimes)));
        case 2:
            return stepped(engine_advance(handle(), actions_.u8() * 4));
        case 3:
            return reported(engine_idle(handle()));
        case 4:
            return stepped(engine_seek(handle(), actions_.u8() * 8));
        case 5: {
            const uint8_t b = actions_.u8();
            switch (b % 4) {
                case 0:
                    return reported(engine_pause(handle()));
                case 1:
                    return reported(engine_resume(handle()));
                case 2:
                    return reported(engine_stop(handle()));
                default:
                    return Outcome{static_cast<rt_status>(engine_is_ended(handle())), false};
            }
        }
        default:
            return reported(engine_set_page(handle(), static_cast<int32_t>(actions_.u8() % 5) - 1));
    }
}

Outcome Session::keys_and_events(uint8_t op) {
    const uint8_t a = actions_.u8(), b = actions_.u8();
    switch (op) {
        case 0: {
            // Raw keys: low byte the key, high byte passed through.
            const uint32_t high = a >> 6, low = b;
            switch (a % 5) {
                case 0:
                    engine_key_press(handle(), high, low);
                    break;
                case 1:
                    engine_key_release(handle(), high, low);
                    break;
                case 2:
                    engine_key_click(handle(), high, low);
                    break;
                case 3:
                    engine_key_click_code(handle(), uint32_t{a} << 8 | b);
                    break;
                default:
                    engine_post_key(handle(), high, low, static_cast<int32_t>(a % 7) - 2);
                    break;
            }
            return {};
        }
        case 1:
            engine_set_pending_key(handle(), static_cast<int32_t>(a % 5) - 1, b);
            return {};
        case 2:
            return reported(engine_post_event(handle(), fuzz::play::event_of(a, b)));
        case 3:
            return stepped(engine_process_queue(handle(), a % 5));
        case 4:
            return stepped(engine_clear_queue(handle(), a % 5));
        default: {
            const int32_t page = static_cast<int32_t>(b % 5) - 1;
            const int32_t n =
                (a & 1u) != 0 ? engine_clear_key_events(handle(), page) : engine_clear_handler_events(handle(), page);
            return Outcome{static_cast<rt_status>(n), false};
        }
    }
}

Outcome Session::parts(uint8_t op) {
    const int32_t page = page_argument();
    switch (op) {
        case 0:
            return Outcome{static_cast<rt_status>(engine_focused_part(handle(), page, 0)), false};
        case 1: {
            const uint8_t b = actions_.u8();
            const uint32_t part = part_id();
            const int32_t id = b == 0xFF ? -1 : b == 0xFE ? 0 : static_cast<int32_t>(part);
            return reported(engine_focus_part(handle(), page, 0, id));
        }
        case 2: {
            const uint32_t id = part_id();
            const uint8_t bits = actions_.u8();
            return reported(engine_set_widget_state(handle(), page, static_cast<int32_t>(id), bits & 7u, bits >> 3));
        }
        case 3:
            return Outcome{
                static_cast<rt_status>(engine_get_widget_state(handle(), page, static_cast<int32_t>(part_id()), 7)),
                false};
        case 4: {
            int32_t ids[ENGINE_HIT_TEST_MAX];
            uint32_t count = 0;
            const uint8_t b = actions_.u8();
            return reported(engine_list_parts(handle(), page, b & 7u, b >> 3, &count, ids));
        }
        case 5: {
            PartRect rect;
            return reported(engine_get_part_rect(handle(), page, static_cast<int32_t>(part_id()), &rect));
        }
        case 6: {
            PartRect rect{};
            const uint32_t id = part_id();
            rect.kind = static_cast<uint8_t>(1 + 2 * (actions_.u8() & 1u));
            rect.origin_x = rect.x = actions_.i8();
            rect.origin_y = rect.y = actions_.i8();
            rect.width = actions_.u8();
            rect.height = actions_.u8();
            rect.z = actions_.u8();
            rect.hit_x = rect.x;
            rect.hit_y = rect.y;
            rect.hit_width = rect.width;
            rect.hit_height = rect.height;
            return reported(engine_set_part_rect(handle(), page, static_cast<int32_t>(id), &rect));
        }
        case 7: {
            const uint8_t kinds = actions_.u8();
            const int32_t x = actions_.i8(), y = actions_.i8();
            return Outcome{
                static_cast<rt_status>(engine_hit_test(handle(), page, kinds & 7u, x, y, (kinds & 8u) != 0 ? 1 : 0)),
                false};
        }
        case 8: {
            const uint32_t id = part_id();
            StateNode *found = engine_find_part_node(handle(), page, id);
            const int32_t value = engine_part_value(handle(), page, id);
            return Outcome{static_cast<rt_status>(value + (found != nullptr ? 1 : 0)), false};
        }
        case 9: {
            uint32_t ids[64];
            uint32_t count = 0;
            engine_count_state_nodes(handle(), page);
            return reported(engine_list_state_nodes(handle(), page, actions_.u8() % 65, &count, ids));
        }
        default: {
            const uint32_t a = part_id();
            const uint8_t b = actions_.u8();
            const uint32_t other = part_id();
            return reported(engine_merge_part_rows(handle(), page, a, b < 0x20 ? 0 : other));
        }
    }
}

Outcome Session::navigation(uint8_t op) {
    const uint8_t b = actions_.u8();
    switch (op) {
        case 0:
            engine_request_page(handle(), static_cast<int32_t>(b % 5) - 1);
            break;
        case 1:
            engine_request_back(handle());
            break;
        case 2:
            engine_request_forward(handle());
            break;
        case 3:
            engine_mark_page(handle());
            break;
        case 4:
            engine_return_to_marked_page(handle());
            break;
        case 5:
            engine_set_transition(handle(), b & 1u);
            break;
        case 6:
            engine_request_quit(handle(), b & 3u);
            break;
        default: {
            const uint32_t part = part_id();
            engine_request_focus(handle(), b == 0xFF ? -1 : static_cast<int32_t>(part));
            break;
        }
    }
    return {};
}

Outcome Session::scripts(uint8_t op) {
    switch (op) {
        case 0: {
            const std::string n = name();
            return Outcome{
                static_cast<rt_status>(engine_get_variable(handle(), static_cast<uint32_t>(n.size()), n.c_str())),
                false};
        }
        case 1: {
            const std::string n = name();
            return reported(engine_set_variable(handle(), static_cast<uint32_t>(n.size()), n.c_str(), actions_.i8()));
        }
        case 2:
            return reported(engine_script_run(handle(), actions_.u8(), 1, 2, 3, 4));
        case 3:
            return Outcome{static_cast<rt_status>(engine_script_call_int(handle(), actions_.u8(), 1, 2, 3)), false};
        case 4:
            return reported(engine_script_call(handle(), actions_.u8(), 0, 0, 0));
        case 5:
            engine_run_key_handler(handle(), actions_.u8() % 33);
            return {};
        default: {
            ResourceNode *handler = nullptr;
            return reported(engine_find_key_handler(handle(), actions_.u8() % 33, &handler));
        }
    }
}

Outcome Session::standalone(uint8_t op) {
    const uint8_t b = actions_.u8();
    const uint32_t n = b % kStandaloneSlots;
    StandalonePageSlot &slot = standalone_[n];
    switch (op) {
        case 0: {
            if (slot != nullptr) {
                standalone_page_destroy(handle(), slot);
                slot = nullptr;
            }
            StateNode *part = engine_find_part_node(handle(), -1, part_id());
            if (part == nullptr) {
                return {};
            }
            // A slot of the caller's, or one the call allocates.
            StandalonePageSlot given = (b & 0x10u) != 0 ? &caller_slots_[n] : nullptr;
            slot = standalone_page_create(handle(), nullptr, given, part);
            return reported(slot != nullptr ? STATUS_OK : STATUS_NO_MEMORY);
        }
        case 1: {
            static constexpr int32_t kTimes[] = {-1, 0, 16, 250};
            const int32_t time = actions_.pick(kTimes);
            if (slot == nullptr) {
                return {};
            }
            const rt_status status = engine_render_standalone_page(handle(), slot, time);
            return reported(static_cast<rt_status>(status | engine_flush_draw(handle())));
        }
        case 2: {
            PartRect rect{};
            rect.kind = 1;
            rect.x = actions_.i8();
            rect.y = actions_.i8();
            rect.width = actions_.u8();
            rect.height = actions_.u8();
            if (slot == nullptr) {
                return {};
            }
            return reported(standalone_page_set_rect(handle(), slot, &rect));
        }
        default:
            if (slot != nullptr) {
                standalone_page_destroy(handle(), slot);
                slot = nullptr;
            }
            return {};
    }
}

Outcome Session::images_and_items(uint8_t op) {
    static constexpr uint16_t kItemKinds[] = {RES_KIND_PNG, RES_KIND_RGB565, RES_KIND_MASK, RES_KIND_TEXT_LINE,
                                              0xC101,       0x4401,          0xC102,        RES_KIND_PNG_ALPHA};
    static constexpr uint32_t kElementKinds[] = {
        0, ELEM_KIND_IMAGE, ELEM_KIND_MASKED_IMAGE, ELEM_KIND_TEXT, ELEM_KIND_44, ELEM_KIND_C0};
    const int32_t page = page_argument();
    switch (op) {
        case 0: {
            const uint32_t kind = actions_.pick(kElementKinds);
            const uint32_t id = element_id();
            const uint16_t item_kind = actions_.pick(kItemKinds);
            const uint8_t flags = actions_.u8();
            const std::string n = name();
            return reported(engine_set_image_file(handle(), page, kind, id, item_kind, flags & IMAGE_FILE_READER,
                                                  static_cast<uint32_t>(n.size()), n.c_str()));
        }
        case 1: {
            const std::string n = name();
            uint8_t *bytes = nullptr;
            uint32_t size = 0;
            const rt_status status =
                engine_resolve_named(handle(), static_cast<uint32_t>(n.size()), n.c_str(), &bytes, &size);
            engine_free(handle(), bytes);
            return reported(status);
        }
        case 2:
            return reported(engine_release_page_images(handle(), page));
        case 3: {
            // An item of bytes: copied, or a block of the engine's handed over.
            const uint32_t kind = actions_.pick(kElementKinds);
            const uint32_t id = element_id();
            const uint16_t item_kind = actions_.pick(kItemKinds);
            const std::vector<uint8_t> bytes = actions_.bytes(24);
            const uint8_t copy = actions_.u8() & 1u;
            uint8_t *block = nullptr;
            Allocator *allocator = engine_allocator(handle());
            if (copy == 0 && !bytes.empty() && allocator != nullptr) {
                block = static_cast<uint8_t *>(allocator->ops->alloc(allocator, bytes.size()));
                if (block == nullptr) {
                    return reported(STATUS_NO_MEMORY);
                }
                std::memcpy(block, bytes.data(), bytes.size());
            } else if (copy != 0 && !bytes.empty()) {
                return reported(engine_add_item_copy(handle(), page, kind, id, item_kind,
                                                     static_cast<uint32_t>(bytes.size()), bytes.data()));
            }
            ResourceNode *node = nullptr;
            return reported(engine_add_item(handle(), page, kind, id, item_kind, 0,
                                            block != nullptr ? static_cast<uint32_t>(bytes.size()) : 0, block, &node));
        }
        case 4: {
            const uint32_t kind = actions_.pick(kElementKinds);
            const uint32_t id = element_id();
            return reported(engine_set_element_kind(handle(), page, kind, id, actions_.pick(kItemKinds)));
        }
        case 5: {
            const uint32_t kind = actions_.pick(kElementKinds);
            return reported(engine_play_items(handle(), page, kind, element_id(), 1, 2, 3, 4, 5, 6));
        }
        case 6: {
            const uint32_t id = actions_.u8();
            const std::vector<uint8_t> bytes = actions_.bytes(12);
            return reported(engine_set_data(handle(), page, id, static_cast<uint32_t>(bytes.size()), bytes.data()));
        }
        case 7: {
            ImageRec *image = nullptr;
            ImageRec *alpha = nullptr;
            rt_status status = STATUS_OK;
            const uint32_t id = actions_.u8();
            if ((id & 1u) != 0) {
                engine_image_surface(handle(), 0, id >> 1, static_cast<uint8_t>(id & 2u), &status);
            } else {
                status = engine_image_surface_pair(handle(), id & 2u, id >> 2, &image, &alpha);
            }
            return reported(status);
        }
        default: {
            ResourceNode *node = nullptr;
            const uint32_t id = actions_.u8();
            const uint32_t kind = actions_.pick(kElementKinds);
            const uint32_t element = element_id();
            if (engine_find_item(handle(), page, id, 0xFFFF, 0, &node) == STATUS_OK) {
                return reported(engine_attach_item(handle(), page, kind, element, node));
            }
            engine_prune_image_table(handle());
            return {};
        }
    }
}

Outcome Session::queries(uint8_t op) {
    const int32_t page = page_argument();
    const uint32_t id = actions_.u8();
    switch (op) {
        case 0: {
            uint32_t count = 0;
            rt_status status = STATUS_OK;
            ResourceNode **items = engine_collect_items(handle(), page, 0xFFFFFFFFu, id & 0x0Fu, 0xFFFF,
                                                        static_cast<int32_t>(id >> 4) % 3, &count, &status);
            engine_free(handle(), items);
            return reported(status);
        }
        case 1: {
            uint32_t length = 0;
            engine_get_data(handle(), page, id, &length);
            engine_get_data_in(handle(), page, id, &length, 1);
            engine_count_data_items(handle(), page, id);
            engine_count_data_items_at(handle(), page, 0);
            engine_data_item_id(handle(), page, 0, id & 3u);
            return {};
        }
        case 2: {
            uint32_t length = 0;
            const char *n = engine_page_name(handle(), page, &length);
            const std::string other = name();
            const std::string copy = n != nullptr ? std::string(n, length) : other;
            engine_find_page(handle(), static_cast<uint32_t>(copy.size()), copy.c_str());
            const uint32_t found =
                engine_find_name_id(handle(), page, 0, static_cast<uint32_t>(copy.size()), copy.c_str());
            engine_key_name(handle(), page, 0, found != 0 ? found : id, &length);
            return {};
        }
        case 3: {
            uint32_t count = 0;
            rt_status status = STATUS_OK;
            ElementNode **elements = engine_collect_elements(handle(), slot_ != nullptr ? slot_->table_6 : nullptr,
                                                             page, 0xFFFFFFFFu, id & 0x0Fu, 0, &count, &status);
            engine_free(handle(), elements);
            ElementNode *found[512];
            const uint32_t element = element_id();
            if (element != 0) {
                status |= engine_find_elements(handle(), page, element, &count, found);
            }
            return reported(status);
        }
        case 4: {
            PageGeometry geometry;
            engine_features(handle(), page);
            return reported(engine_get_page_geometry(handle(), page, &geometry));
        }
        default: {
            ImageRec image;
            image_clear(&image);
            for (int32_t selector = 0; selector <= 11; ++selector) {
                engine_get_table(handle(), selector);
            }
            engine_widget_table(handle());
            engine_name_table(handle());
            engine_current_page(handle());
            engine_page_count(handle());
            return reported(engine_get_display(handle(), &image));
        }
    }
}

Outcome Session::display(uint8_t op) {
    switch (op) {
        case 0: {
            ImageRec rect;
            image_clear(&rect);
            return reported(engine_render_frame(handle(), (actions_.u8() & 1u) != 0 ? &rect : nullptr));
        }
        case 1: {
            ImageRec rect;
            image_clear(&rect);
            read_clip(&rect);
            return reported(engine_draw_clipped(handle(), &rect));
        }
        case 2: {
            ImageRec rect;
            image_clear(&rect);
            const int32_t x = actions_.i8(), y = actions_.i8();
            image_set_origin(&rect, x, y);
            read_clip(&rect);
            dirty_invalidate(handle(), &rect, actions_.u8() & 1u);
            return {};
        }
        case 3:
            return reported(dirty_reset_states(handle(), actions_.u8() & 1u));
        case 4: {
            const int32_t x = actions_.i8() * 2, y = actions_.i8() * 2;
            engine_set_origin(handle(), x, y);
            return {};
        }
        case 5: {
            ImageRec rect;
            read_clip(&rect);
            engine_set_clip(handle(), rect.clip_x, rect.clip_y, rect.clip_w, rect.clip_h);
            return {};
        }
        case 6: {
            const uint8_t b = actions_.u8();
            if (b == 0) {
                engine_clear_render_target(handle());
            } else {
                set_display(8 + (b & 15u) * 6, 8 + (b >> 4) * 6);
            }
            return {};
        }
        case 7:
            return reported(engine_flush_draw(handle()));
        default: {
            // The embedder's say on the collection and the abort poll.
            const uint8_t b = actions_.u8();
            plugins_.dirty_answer = static_cast<int32_t>(b & 3u) - 1;
            plugins_.abort_at = b >> 4;
            plugins_.polls = 0;
            plugins_.event_hook_answer = (b >> 2) & 1u;
            return {};
        }
    }
}

Outcome Session::services(uint8_t op) {
    const uint8_t b = actions_.u8();
    switch (op) {
        case 0:
            engine_device_command(handle(), b);
            engine_reset_resources(handle());
            return {};
        case 1:
            return reported(engine_output_call(handle(), b, 1, 2));
        case 2:
            engine_call_user_callback(handle(), static_cast<int32_t>(b % 5));
            engine_set_user_value(handle(), b);
            return {};
        case 3: {
            engine_extra_poll(handle());
            engine_extra_call1(handle(), b);
            engine_extra_call2(handle(), b, 1);
            engine_extra_call3(handle(), b, 2, 3);
            return reported(engine_extra_page_call(handle(), static_cast<int32_t>(b % 5) - 1, b));
        }
        case 4: {
            // An entry read outside the load, from a stream or by name.
            const std::string n = name();
            uint8_t *data = nullptr;
            uint32_t size = 0;
            memory_stream_init(&stream_, content_.package.data(), static_cast<uint32_t>(content_.package.size()));
            const rt_status status =
                (b & 1u) != 0
                    ? engine_read_entry_from_file(handle(), nullptr, static_cast<int32_t>(std::strlen(kPackageName)),
                                                  kPackageName, n.c_str(), static_cast<int32_t>(n.size()), &data, &size)
                    : engine_read_entry_from_stream(handle(), nullptr, reinterpret_cast<Stream *>(&stream_), n.c_str(),
                                                    static_cast<int32_t>(n.size()), &data, &size);
            engine_free(handle(), data);
            check_loaded(STATUS_OK);
            return reported(status);
        }
        case 5: {
            // A plug-in taken away or put back, then applied again as a
            // host that swaps plug-ins does; apply resets the callbacks.
            static constexpr uint32_t kTypes[] = {PLUGIN_KEY_SOURCE,    PLUGIN_FONT_ENGINE,   PLUGIN_IMAGE_DECODER,
                                                  PLUGIN_KIND_C0,       PLUGIN_SCRIPT_ENGINE, PLUGIN_RENDER_HOOK,
                                                  PLUGIN_OUTPUT_DEVICE, PLUGIN_FRAME_HOOK_PRE};
            plugins_.refit(handle(), kTypes[b % 8], (b & 8u) != 0);
            if ((b & 0x10u) == 0) {
                return {};
            }
            const rt_status status = engine_apply_plugins(handle(), b);
            plugins_.install_callbacks(handle());
            return reported(status);
        }
        case 6: {
            const uint32_t flags = b & 7u;
            const rt_status status = load(flags, (b & 8u) != 0);
            return reported(status);
        }
        default:
            return reported(engine_unload(handle()));
    }
}

Outcome Session::act(uint8_t op) {
    // Opcode groups by the high bits, the operation by the low ones.
    const uint8_t what = op & 0x0Fu;
    switch (op >> 4) {
        case 0:
        case 1:
            return play_control(what % 7);
        case 2:
            return display(what % 9);
        case 3:
            return keys_and_events(what % 6);
        case 4:
            return parts(what % 11);
        case 5:
            return navigation(what % 8);
        case 6:
            return scripts(what % 7);
        case 7:
            return standalone(what % 4);
        case 8:
            return images_and_items(what % 9);
        case 9:
            return queries(what % 6);
        case 10:
            return services(what % 8);
        default:
            // The common ones again, so that random bytes mostly play.
            return (op & 1u) != 0 ? display(0) : play_control(1 + (op & 2u));
    }
}

void Session::stop_engine() {
    for (StandalonePageSlot &slot : standalone_) {
        if (slot != nullptr) {
            standalone_page_destroy(handle(), slot);
            slot = nullptr;
        }
    }
    fuzz::Watch watch(counting_, reentry_.excused());
    const rt_status unloaded = engine_unload(handle());
    watch.reported(unloaded != STATUS_OK);
    engine_destroy(handle());
    if (slot_ != nullptr) {
        __builtin_trap();  // destroy nulls the handle
    }
}

void Session::run() {
    if (!start_engine()) {
        return;
    }
    fuzz::Watch watch(counting_, reentry_.excused());
    const rt_status loaded = load(header_.load_flags, header_.by_name);
    watch.reported(loaded != STATUS_OK);
    for (uint32_t n = 0; n < kMostActions && !actions_.empty(); ++n) {
        fuzz::Watch action(counting_, reentry_.excused());
        const Outcome outcome = act(actions_.u8());
        if (outcome.reports) {
            action.reported(outcome.status != STATUS_OK);
        }
        if (slot_ == nullptr || slot_->busy_depth != 0 || slot_->frame_depth != 0) {
            __builtin_trap();  // the engine is there, and no guard is held between actions
        }
    }
    stop_engine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    Input in(bytes, size);
    const Header header = read_header(in);
    const std::vector<fuzz::play::PlanEntry> plan =
        header.reenter ? fuzz::play::read_plan(in) : std::vector<fuzz::play::PlanEntry>{};
    const Content content = fuzz::play::build_content(in);
    const Input actions = in;
    fuzz::run(
        [&](fuzz::CountingAllocator &counting) {
            Input mine = actions;
            Session(counting, header, content, mine, plan).run();
        },
        header.choice, header.fail_rest, kLargestBlock);
    return 0;
}
