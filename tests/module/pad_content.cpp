/*
 * Builds the content tree in memory, runs an engine on it and reads back what the engine and the
 * script variables hold. The constructor lays out the pages, start() hands them to a new engine
 * with the script engine and pixel buffer, and the destructor destroys that engine. Widgets join
 * the same tree and are remembered by page, so that focus() can later switch their rows.
 */
#include "pad_content.h"

#include "support/status_names.h"

namespace padtest {

PadScript::PadScript(testkit::Journal &journal) : ScriptingEngine(journal) {
    offer<rt::op::ScriptSetVariable>(&PadScript::record_write);
}

rt_status PadScript::record_write(PluginHead *engine, uint32_t length, const char *name, int32_t value) {
    auto &self = PluginDouble::self<PadScript>(engine);
    // The write is logged before the base handles it, so one that the base refuses appears in the
    // log too.
    self.writes.emplace_back(std::string(name, length), value);
    return ScriptingEngine::set_variable(engine, length, name, value);
}

int32_t PadScript::value(const std::string &name) const {
    auto found = variables.find(name);
    return found != variables.end() ? found->second : 0;
}

std::vector<int32_t> PadScript::written(const std::string &name) const {
    std::vector<int32_t> values;
    for (const auto &write : writes) {
        if (write.first == name) {
            values.push_back(write.second);
        }
    }
    return values;
}

PadEngine::PadEngine(Allocator *allocator) : content(allocator), pixels_(kScreenW * kScreenH) {
    for (int p = 0; p < kPages; ++p) {
        layers[p] = content.add_layer(content.add_page());
        items[p] = content.add_item(layers[p]);
        for (int32_t id : kPointerParts) {
            StateNode *part =
                content.add_part(items[p], testkit::spec_rect(0, 0, 0, 0, kPointerPartSize, kPointerPartSize, 9),
                                 static_cast<uint32_t>(id));
            // Parts without rows are not addressable.
            EXPECT_STATUS(state_node_set_row_count(part, 1), STATUS_OK);
        }
    }
}

PadEngine::~PadEngine() {
    // This body runs before the members are destroyed, so the script engine, content and pixels
    // handed to the engine still exist while it is torn down.
    engine_destroy(handle());
}

// A failed ASSERT leaves only this function; the caller carries on unless it checks for a fatal
// failure.
void PadEngine::start() {
    Allocator *allocator = content.allocator();
    ASSERT_STATUS(engine_create(handle(), allocator), STATUS_OK);
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, script.record()), STATUS_OK);
    ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
    ASSERT_STATUS(player_set_root(&slot_->player, content.root()), STATUS_OK);
    slot_->player.flags |= PLAYER_CONTENT_V104;
    // Any table serves as the name table the script calls ask for; the
    // engine releases it.
    slot_->table_4 = table_node_create(nullptr, allocator);
    ASSERT_NE(slot_->table_4, nullptr);
    engine_set_render_target(handle(), PF_RGB565, kScreenW, kScreenH, kScreenW, pixels_.data());
    ASSERT_STATUS(engine_start(handle()), STATUS_OK);
    ASSERT_EQ(engine_current_page(handle()), 0);
    // Writes made during the start are dropped, so written() reports only what follows.
    script.writes.clear();
}

StateNode *PadEngine::widget(int p, int32_t id, uint32_t rows, int32_t row, const testkit::Bytes &spec) {
    StateNode *part = content.add_part(items[p], spec, static_cast<uint32_t>(id));
    EXPECT_STATUS(state_node_set_row_count(part, rows), STATUS_OK);
    EXPECT_STATUS(state_node_set_current_row(part, row), STATUS_OK);
    widgets_.emplace_back(p, part);
    return part;
}

void PadEngine::focus(int p, int32_t id) {
    for (const auto &widget : widgets_) {
        if (widget.first == p) {
            // The part id is compared with the low 16 bits of the header id: 0x00050014 matches
            // widget 20.
            const bool focused = static_cast<int32_t>(widget.second->header.id & 0xFFFF) == id;
            EXPECT_STATUS(state_node_set_current_row(widget.second, focused ? 1 : 0), STATUS_OK);
        }
    }
}

PartRect PadEngine::rect(int p, int32_t id) {
    PartRect rect{};
    // The engine call counts pages from 1, so page 0 here is passed as 1.
    EXPECT_STATUS(engine_get_part_rect(handle(), p + 1, id, &rect), STATUS_OK) << "part " << id;
    return rect;
}

std::pair<int32_t, int32_t> PadEngine::origin() {
    ImageRec display{};
    EXPECT_STATUS(engine_get_display(handle(), &display), STATUS_OK);
    return {display.origin_x, display.origin_y};
}

std::vector<EventId> PadEngine::focus_queue(int p) {
    const EventId *events = layer_node_queue(layers[p], EVENT_QUEUE_CONTENT);
    const uint32_t length = layer_node_queue_length(layers[p], EVENT_QUEUE_CONTENT);
    // The events are copied, so the result stays valid when the queue changes later; a null queue
    // gives an empty list.
    return events == nullptr ? std::vector<EventId>{} : std::vector<EventId>(events, events + length);
}

}  // namespace padtest
