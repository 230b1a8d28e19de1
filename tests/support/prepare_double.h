// Stands in for a frame handler's prepare_resource (slot 0 of its default
// table) so that node builders can be tested on their own: each call is
// journaled as ("FrameHandler.prepare_resource", {resource}), runs the
// test's `on_prepare` when set (to attach a decoded image, drop a kind ...)
// and answers the status set for that resource, 0 by default. The original
// operation is put back when the double goes.
#pragma once

#include <functional>
#include <map>

#include "graphics/frame_handler.h"
#include "support/journal.h"

namespace testkit {

class PrepareDouble {
public:
    PrepareDouble(FrameHandler *handler, Journal &journal);
    ~PrepareDouble();
    PrepareDouble(const PrepareDouble &) = delete;
    PrepareDouble &operator=(const PrepareDouble &) = delete;

    std::map<const ResourceNode *, rt_status> answers;
    std::function<void(ResourceNode *)> on_prepare;

private:
    static rt_status prepare(PluginHead *handler, ResourceNode *resource);

    FrameHandler *handler_;
    Journal &journal_;
    PluginFn saved_;
};

}  // namespace testkit
