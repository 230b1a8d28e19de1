/*
 * Records navigation wishes as fields of the instance, without switching pages itself. Most
 * setters overwrite, so the last call wins, while quit bits accumulate. Returning to a marked page
 * also rewinds the history position.
 */
#include "engine/engine_requests.h"

#include "engine/engine_internal.h"
#include "engine/engine_step.h"

void engine_request_page(EngineHandle handle, int32_t page) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        // Adding as unsigned avoids signed overflow at the largest index; page -1 stores 0.
        instance->page_request = static_cast<int32_t>(static_cast<uint32_t>(page) + 1u);
    }
}

void engine_request_back(EngineHandle handle) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        // Shares one field with the forward request, so the later of the two replaces the earlier.
        instance->history_move = -1;
    }
}

void engine_request_forward(EngineHandle handle) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->history_move = 1;
    }
}

void engine_mark_page(EngineHandle handle) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->marked_page = static_cast<int32_t>(instance->player.page + 1u);
    }
}

void engine_set_transition(EngineHandle handle, uint32_t flag) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->transition = flag != 0 ? 1u : 0u;
    }
}

void engine_request_quit(EngineHandle handle, uint32_t bits) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->quit_request |= bits;
    }
}

void engine_request_focus(EngineHandle handle, int32_t id) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->pending_focus = id;
    }
}

void engine_return_to_marked_page(EngineHandle handle) {
    EngineInstance *instance = rt::engine_of(handle);
    if (instance == nullptr || instance->marked_page == 0) {
        return;
    }
    const int32_t marked = instance->marked_page;
    int32_t found = 0;
    // Entry 0 is not searched: a mark found there is recorded at entry 1.
    for (int32_t i = rt::history_position(instance); i >= 1; --i) {
        if (instance->history[i] == marked) {
            found = i;
            break;
        }
    }
    if (found != 0) {
        // With the mark at entry 3 the position becomes 2, dropping the later entries from the way
        // back.
        instance->history_pos = found - 1;
    } else {
        instance->history[0] = 0;
        instance->history_pos = 0;
    }
    instance->page_request = marked;
    // Zero means no mark, so a second call returns early until a page is marked again.
    instance->marked_page = 0;
}
