// A kind handler with the life-cycle operations the engine calls: init
// answers `init_answer` and close is offered. A KindC0 or Kind44 handler's
// init takes (handler, argument), a Kind08 handler's (handler, argument,
// handle), so the constructor is told which one it is. Journaled in
// argument order:
//   ("KindHandler.init", {handler, argument})
//   ("KindHandler.init", {handler, argument, handle})   Kind08
//   ("KindHandler.close", {handler})
// Release comes from RecordingKindHandler.
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct LifecycleKindHandler : RecordingKindHandler {
    enum Kind { c0_or_44, kind08 };
    rt_status init_answer = STATUS_OK;

    LifecycleKindHandler(Journal &journal, Allocator *blocks, Kind kind = c0_or_44);

    static rt_status init(PluginHead *handler, rt_word argument);
    static rt_status init08(PluginHead *handler, rt_word argument, EngineHandle handle);
    static rt_status close(PluginHead *handler);
};

}  // namespace testkit
