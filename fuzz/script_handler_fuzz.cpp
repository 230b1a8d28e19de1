// Fuzz target: key-handler code of any bytes in the host's script engine,
// as the engine drives it for content: init, a few content variables set
// and read back, the code loaded as a key's handler and run twice, the
// variables read again, then close, which forgets them all. Besides a crash
// or a sanitizer report, an answer outside the engine's statuses counts,
// and so do variables that do not read back as set, or that outlive close.
//
// In the failing mode (fuzz_new.h) one allocation of the script engine
// throws: the operation it happened in must answer STATUS_NO_MEMORY and
// leave the variables as they were before it.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_new.h"
#include "plugins/script_engine.h"

namespace {

// Names the seed handlers use, and one the language cannot name.
const char *const kNames[] = {"n", "m", "a", "menu.pdta_PD_X_0", "x y"};

int32_t get(PluginHead *p, const char *name) {
    return rt::plugin_fn<rt::op::ScriptGetVariable>(p)(p, static_cast<uint32_t>(std::strlen(name)), name);
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The status of an operation that met a thrown allocation, or of one that
// did not.
void check_status(rt_status status, const fuzz::NewWatch &watch, rt_status plain, rt_status other = STATUS_OK) {
    check(status == plain || status == other || (watch.met_failure() && status == STATUS_NO_MEMORY));
}

void run_handler(const uint8_t *bytes, size_t size) {
    host::ScriptEngine engine;
    PluginHead *p = engine.plugin();
    check(rt::plugin_fn<rt::op::ScriptInit>(p)(p, 0, nullptr) == STATUS_OK);
    auto set = rt::plugin_fn<rt::op::ScriptSetVariable>(p);
    int32_t value = 1;
    for (const char *name : kNames) {
        const int32_t before = get(p, name);
        fuzz::NewWatch watch;
        const rt_status status = set(p, static_cast<uint32_t>(std::strlen(name)), name, value);
        check_status(status, watch, STATUS_OK);
        check(get(p, name) == (status == STATUS_OK ? value : before));
        value *= -3;
    }
    check(set(p, 0, "n", 5) == STATUS_BAD_ARGUMENT);

    fuzz::NewWatch load_watch;
    const rt_status loaded = rt::plugin_fn<rt::op::ScriptLoadHandler>(p)(p, static_cast<uint32_t>(size), bytes);
    check_status(loaded, load_watch, STATUS_OK, STATUS_BAD_DATA);
    auto run = rt::plugin_fn<rt::op::ScriptRunHandler>(p);
    for (uint32_t key = 1; key <= 2; ++key) {
        fuzz::NewWatch watch;
        check_status(run(p, key, 1, 2, 3, 4, 5), watch, loaded == STATUS_OK ? STATUS_OK : STATUS_MISSING);
    }
    for (const char *name : kNames) {
        get(p, name);
    }

    auto close = rt::plugin_fn<rt::op::ScriptClose>(p);
    for (int twice = 0; twice < 2; ++twice) {
        check(close(p) == STATUS_OK);
        for (const char *name : kNames) {
            check(get(p, name) == 0);  // the content the variables belonged to is gone
        }
        fuzz::NewWatch watch;
        check_status(run(p, 1, 0, 0, 0, 0, 0), watch, STATUS_MISSING);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    fuzz::run_failing_new([&] { run_handler(bytes, size); }, fuzz::input_hash(bytes, size));
    return 0;
}
