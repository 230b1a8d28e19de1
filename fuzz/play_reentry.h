// The re-entrant mode of the whole-engine fuzz target: the call-out hook of
// play_plugins.h calls back into the engine from inside the calls the
// input picks, and checks what the engine promises there
// (runtime/engine/engine_instance.h, "Calls from inside the engine").
//
// The input's plan, read after the target's header when the mode is on: a
// count (taken modulo 25), then per entry five bytes:
//   call  the call out of the engine it waits for (Call, modulo
//         Call::Count + 1; Call::Count waits for any call)
//   skip  how many such calls go by first: it acts at call skip + 1,
//         counted from the call at which it was armed
//   op    what it calls (Op, modulo Op::Count)
//   a, b  the call's arguments
// The entries are armed one after the other, each when the one before it
// has acted, so one input can reach a load, then a frame, then the final
// destroy; entries for the same call with skip 0 act in that one call, in
// turn. Calls made by an entry call out in turn and may meet the next
// entry, to a depth of four.
//
// Checks, at every call out of the engine: the call comes from inside a
// guarded operation (the instance's guard is held). For what the plan
// calls:
//  - the operations the engine refuses from inside (destroy, unload,
//    apply, loads, frames and draws, standalone renders and teardowns,
//    start, seek and advance) answer exactly their documented status,
//    make no call out, and change nothing: the instance record, the
//    display's pixels, the live blocks, the handle and a standalone page's
//    slot are as they were;
//  - the content changes and the preparations (images by id, element
//    items played) refused inside a frame are refused exactly there, with
//    the same checks and the page's elements and the data item left as
//    they were; a block handed over is freed;
//  - calls that act, here and deeper, report a failed allocation they met.
// Anything else they do is left to the sanitizers and to the target's own
// end checks (no block left, the handle emptied by the last destroy).
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_allocator.h"
#include "fuzz_input.h"
#include "play_content.h"
#include "play_plugins.h"
#include "runtime.h"

namespace fuzz::play {

// What an entry calls.
enum class Op : uint8_t {
    // Refused from inside the engine.
    Destroy,
    Unload,
    Apply,
    Idle,
    RenderFrame,
    DrawClipped,
    FlushDraw,
    RenderStandalone,
    Start,
    Seek,
    Advance,
    LoadStream,
    LoadFile,
    DestroyStandalone,
    // Refused inside a frame; acting elsewhere.
    SetPage,
    ReleasePageImages,
    AddItemCopy,
    AddItemBlock,
    AttachItem,
    ElementAttach,
    AttachToElements,
    SetImageFile,
    SetData,
    MergePartRows,
    // Acting as they do outside.
    Query,
    Request,
    Key,
    Events,
    Script,
    Refit,
    DisplayTarget,
    Widgets,
    Images,
    Services,
    PlayState,
    Count
};

struct PlanEntry {
    uint8_t call;  // a Call, or Call::Count for any
    uint8_t skip;
    Op op;
    uint8_t a, b;
};

std::vector<PlanEntry> read_plan(Input &in);

// The parts of the session the calls from inside reach.
struct Reach {
    EngineHandle handle;
    CountingAllocator *counting;
    const Content *content;
    Plugins *plugins;
    std::vector<uint16_t> *pixels;  // the display buffer the engine was given
    bool bottom_up;
    StandalonePageSlot *standalone;  // the session's standalone pages
    uint32_t standalone_count;
    const char *package_name;
};

class Reentry {
public:
    Reentry(std::vector<PlanEntry> plan, const Reach &reach);
    Reentry(const Reentry &) = delete;
    Reentry &operator=(const Reentry &) = delete;

    // Sets the plug-ins' call-out hook.
    void install();
    // Allocation failures met by calls made from inside, each counted once:
    // what a Watch of an enclosing call excuses.
    const uint64_t *excused() const { return &excused_; }

private:
    static void on_call(void *context, EngineHandle handle, Call call);
    void reached(Call call);
    void act(const PlanEntry &entry, EngineInstance *instance);
    // Calls call, which must answer expected and change nothing.
    template <class Fn>
    void refused(EngineInstance *instance, rt_status expected, const PlanEntry &entry, Fn call);
    // Calls call as a call that acts: a failure it met, it reports.
    template <class Fn>
    void acts(Fn call);
    // Calls call as refused inside a frame, acting elsewhere.
    template <class Fn>
    void prepares(const PlanEntry &entry, Fn call);
    void content_change(EngineInstance *instance, const PlanEntry &entry);
    void acting(const PlanEntry &entry);
    ResourceNode *item_of(uint8_t b);
    ElementNode *element_node_of(int32_t page, uint8_t b);
    void replace_display(uint8_t b);

    std::vector<PlanEntry> plan_;
    Reach reach_;
    size_t next_ = 0;    // the armed entry
    uint32_t seen_ = 0;  // its calls met since it was armed
    uint32_t depth_ = 0;
    uint32_t refusing_ = 0;  // refused calls in progress: they must not call out
    bool checking_ = false;  // the checks' own queries are not calls from inside
    uint64_t excused_ = 0;
    MemoryStream stream_{};  // a load's, apart from the session's
};

}  // namespace fuzz::play
