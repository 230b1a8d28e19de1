// Page values are read from the engine's page-value table (table 5). The
// engine instance that holds its well-known tables is built by a later
// issue; until then no instance has that table, and a page-value query
// answers as for an engine without one.

#include "loading/name_table.h"

namespace rt {

namespace {

// Replaced by the engine's table_5 when the engine instance exists.
TableNode *forward_engine_page_value_table(struct EngineInstance *engine) {
    (void)engine;
    return nullptr;
}

}  // namespace

}  // namespace rt

rt_status names_pq_value(struct EngineInstance *engine, uint32_t page, uint32_t index, uint32_t *value) {
    if (engine == nullptr || value == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return names_table_pq_value(rt::forward_engine_page_value_table(engine), page, index, value);
}
