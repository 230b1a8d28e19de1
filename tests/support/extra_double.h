// An extra plug-in double (engine/engine_extra.h): each of its five
// operations journals its arguments and answers 10 + its slot.
//   ("Extra.poll", {}), ("Extra.1", {a}), ("Extra.2", {a, b, c}),
//   ("Extra.3", {a, b}), ("Extra.4", {handle, extra value, page, b})
// An ExtraPlugin is not a PluginHead, so this double stands beside the
// others rather than on PluginDouble.
#pragma once

#include "runtime.h"
#include "support/journal.h"

namespace testkit {

struct ExtraDouble {
    ExtraPlugin record{};  // must stay the first member: the runtime sees only this
    PluginFn table[EXTRA_SLOT_COUNT]{};
    Journal *journal;

    explicit ExtraDouble(Journal &j) : journal(&j) {
        record.ops = table;
        table[EXTRA_POLL] = reinterpret_cast<PluginFn>(&poll);
        table[EXTRA_CALL_A] = reinterpret_cast<PluginFn>(&call_a);
        table[EXTRA_CALL_ABC] = reinterpret_cast<PluginFn>(&call_abc);
        table[EXTRA_CALL_AB] = reinterpret_cast<PluginFn>(&call_ab);
        table[EXTRA_PAGE_CALL] = reinterpret_cast<PluginFn>(&page_call);
    }
    ExtraDouble(const ExtraDouble &) = delete;
    ExtraDouble &operator=(const ExtraDouble &) = delete;

    static ExtraDouble &self(ExtraPlugin *p) { return *reinterpret_cast<ExtraDouble *>(p); }
    static rt_status poll(ExtraPlugin *p) {
        self(p).journal->add("Extra.poll", {});
        return 10;
    }
    static int32_t call_a(ExtraPlugin *p, rt_word a) {
        self(p).journal->add("Extra.1", {a});
        return 11;
    }
    static int32_t call_abc(ExtraPlugin *p, rt_word a, rt_word b, rt_word c) {
        self(p).journal->add("Extra.2", {a, b, c});
        return 12;
    }
    static int32_t call_ab(ExtraPlugin *p, rt_word a, rt_word b) {
        self(p).journal->add("Extra.3", {a, b});
        return 13;
    }
    static rt_status page_call(ExtraPlugin *p, EngineHandle h, rt_word value, int32_t page, rt_word b) {
        self(p).journal->add("Extra.4", {word(h), value, static_cast<rt_word>(page), b});
        return 14;
    }
};

}  // namespace testkit
