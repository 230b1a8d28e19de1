// The host's script engine, called through its operation table as the
// engine's script calls and key handlers call it.

#include "plugins/script_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using host::ScriptEngine;

struct Script {
    ScriptEngine engine;
    PluginHead *p = engine.plugin();

    // The name travels as pointer plus size, so zero bytes inside it reach the engine.
    rt_status set(const std::string &name, int32_t value) {
        return rt::plugin_fn<rt::op::ScriptSetVariable>(p)(p, static_cast<uint32_t>(name.size()), name.data(), value);
    }
    int32_t get(const std::string &name) {
        return rt::plugin_fn<rt::op::ScriptGetVariable>(p)(p, static_cast<uint32_t>(name.size()), name.data());
    }
    rt_status load(const std::string &code) {
        return rt::plugin_fn<rt::op::ScriptLoadHandler>(p)(p, static_cast<uint32_t>(code.size()),
                                                           reinterpret_cast<const uint8_t *>(code.data()));
    }
    // The five words default to 0, so a test that only cares about the key can leave them out.
    rt_status run(uint32_t key, rt_word a = 0, rt_word b = 0, rt_word c = 0, rt_word d = 0, rt_word e = 0) {
        return rt::plugin_fn<rt::op::ScriptRunHandler>(p)(p, key, a, b, c, d, e);
    }
    rt_status close() { return rt::plugin_fn<rt::op::ScriptClose>(p)(p); }
};

TEST(ScriptEngineVariables, NamesAreLengthCountedBytes) {
    Script s;
    const char buffer[] = "menu.i_vramWH";
    auto set = rt::plugin_fn<rt::op::ScriptSetVariable>(s.p);
    auto get = rt::plugin_fn<rt::op::ScriptGetVariable>(s.p);
    // One buffer is used with three lengths. The name stored is the first 12 bytes, so lengths 13
    // and 11 must miss it and read 0, the value of a name never set.
    EXPECT_EQ(set(s.p, 12, buffer, 240), STATUS_OK);  // "menu.i_vramW", no terminator
    EXPECT_EQ(get(s.p, 12, buffer), 240);
    EXPECT_EQ(get(s.p, 13, buffer), 0);  // "menu.i_vramWH" is another name
    EXPECT_EQ(get(s.p, 11, buffer), 0);
    EXPECT_EQ(s.get("menu.i_vramW"), 240);
    // Every byte counts, a zero byte too.
    const std::string with_zero("a\0b", 3);
    // The explicit length 3 keeps the zero byte in the string. If the engine stopped at it, the
    // value 7 would be stored under "a" and the next check would read 7.
    EXPECT_EQ(s.set(with_zero, 7), STATUS_OK);
    EXPECT_EQ(s.get("a"), 0);
    EXPECT_EQ(s.get(with_zero), 7);
    // Setting a known name replaces its value. The count stays at 2, which also shows that the
    // reads of unknown names above created no entries.
    EXPECT_EQ(s.set("menu.i_vramW", -3), STATUS_OK);
    EXPECT_EQ(s.get("menu.i_vramW"), -3);
    EXPECT_EQ(s.engine.variables().size(), 2u);
    // Refused names change nothing.
    EXPECT_EQ(set(s.p, 0, buffer, 1), STATUS_BAD_ARGUMENT);
    // A null name with a length above 0 is refused on writing. Reading has no status to return, so
    // it answers 0.
    EXPECT_EQ(set(s.p, 4, nullptr, 1), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(get(s.p, 4, nullptr), 0);
    EXPECT_EQ(s.engine.variables().size(), 2u);
}

TEST(ScriptEngineVariables, InitAndCloseForgetTheContentsState) {
    Script s;
    // Any non-null value will do here, because the test only compares it with what the engine
    // gives back.
    EngineHandle handle = reinterpret_cast<EngineHandle>(&s);
    ASSERT_EQ(rt::plugin_fn<rt::op::ScriptInit>(s.p)(s.p, 0, handle), STATUS_OK);
    EXPECT_EQ(s.engine.handle(), handle);
    EXPECT_EQ(s.set("menu.i_skip", 1), STATUS_OK);
    ASSERT_EQ(s.load("x = 1"), STATUS_OK);
    // Unload closes, and engine destroy closes again.
    EXPECT_EQ(s.close(), STATUS_OK);
    EXPECT_EQ(s.close(), STATUS_OK);
    EXPECT_EQ(s.get("menu.i_skip"), 0);
    // A read of 0 cannot tell a forgotten variable from one that holds 0, so the store itself is
    // checked as well.
    EXPECT_TRUE(s.engine.variables().empty());
    EXPECT_EQ(s.run(1), STATUS_MISSING);
    EXPECT_EQ(rt::plugin_fn<rt::op::ScriptBind>(s.p)(s.p, nullptr), STATUS_OK);
    EXPECT_EQ(s.engine.handle(), nullptr);
    // A variable can be set after closing. The ScriptInit that follows must drop it, so a fresh
    // start sees nothing left from before.
    EXPECT_EQ(s.set("v", 2), STATUS_OK);
    EXPECT_EQ(rt::plugin_fn<rt::op::ScriptInit>(s.p)(s.p, 0, handle), STATUS_OK);
    EXPECT_EQ(s.get("v"), 0);
}

TEST(ScriptEngineSlots, GenericCallsAreAbsentAndTheRestAnswer) {
    Script s;
    // These two slots are null in the table, so they are looked up with plugin_op and compared,
    // not called.
    EXPECT_EQ(plugin_op(s.p, SCRIPT_ENGINE_CALL_INT), nullptr);
    EXPECT_EQ(plugin_op(s.p, SCRIPT_ENGINE_CALL), nullptr);
    EXPECT_EQ(rt::plugin_fn<rt::op::ScriptPoll>(s.p)(s.p), STATUS_OK);
    EXPECT_EQ(rt::plugin_fn<rt::op::ScriptContentLoaded>(s.p)(s.p, nullptr), STATUS_OK);
}

TEST(ScriptEngineHandlers, StatementsReadAndWriteVariables) {
    struct Case {
        const char *code;
        uint32_t key;
        const char *variable;
        int32_t expected;
    };
    // Names not set beforehand start at 0, so "n -= 3" gives -3. Signs stack: "- -5 - b" is 5 - 10
    // = -5. Arithmetic wraps at 32 bits, and 4294967295 is taken as a bit pattern that reads back
    // as -1. Newlines, CRLF and semicolons all end a statement, and empty statements are allowed.
    // With CRLF, b goes from 10 to 20 to 40.
    const Case cases[] = {
        {"menu.x = 5", 0, "menu.x", 5},
        {"n += 1; n += 1", 0, "n", 2},
        {"n -= 3", 0, "n", -3},
        {"a = @key + 10", 7, "a", 17},
        {"a = b - c + 3", 0, "a", 9},  // b = 10, c = 4 beforehand
        {"a = -5", 0, "a", -5},
        {"a = - -5 - b", 0, "a", -5},
        {"a = 0x7FFFFFFF + 1", 0, "a", INT32_MIN},
        {"a = 4294967295", 0, "a", -1},
        {"# comment\n a = 1 # to the end\n\n\tb = a + a;;", 0, "b", 2},
        {"b = b + b\r\nb += b", 0, "b", 40},
        {"", 0, "b", 10},  // an empty handler changes nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // A new engine for each case keeps one case's variables out of the next.
        Script s;
        s.set("b", 10);
        s.set("c", 4);
        ASSERT_EQ(s.load(c.code), STATUS_OK) << s.engine.last_error();
        EXPECT_EQ(s.run(c.key), STATUS_OK);
        EXPECT_EQ(s.get(c.variable), c.expected);
        EXPECT_EQ(s.engine.last_key(), c.key);
    }
}

TEST(ScriptEngineHandlers, PlainRunsSeeTheirFiveWords) {
    Script s;
    ASSERT_EQ(s.load("v = @a + @b + @c + @d + @e; k = @key"), STATUS_OK);
    // Each word fills its own decimal place, so a word that is lost or added twice shows up as a
    // wrong digit in 54321.
    EXPECT_EQ(s.run(0, 1, 20, 300, 4000, rt_word{50000}), STATUS_OK);
    EXPECT_EQ(s.get("v"), 54321);
    EXPECT_EQ(s.get("k"), 0);
    // The handler stays loaded for every later run.
    EXPECT_EQ(s.run(9, 0, 0, 0, 0, 1), STATUS_OK);
    EXPECT_EQ(s.get("v"), 1);
    EXPECT_EQ(s.get("k"), 9);
    EXPECT_EQ(s.engine.runs(), 2u);
}

TEST(ScriptEngineHandlers, CodeOutsideTheLanguageIsBadDataAndUnloadsTheHandler) {
    // Each entry breaks the grammar in one place: a missing side, a stray token, an unknown @
    // name, an operator outside the language or a malformed number. 4294967296 is one more than
    // the largest literal accepted.
    const char *const bad[] = {
        "a = ",    "= 5",   "a == 5", "a = 5 5", "a = @zz", "a = 4294967296", "a = 12ab", "5 = a",
        "a = b*2", "a += ", "a = 0x", "a",       "a = b +", "a = @",          "a = 1\n)"};
    for (const char *code : bad) {
        SCOPED_TRACE(code);
        Script s;
        // A good handler is loaded first, so STATUS_MISSING after the bad load proves that the old
        // one was dropped rather than kept.
        ASSERT_EQ(s.load("ok = 1"), STATUS_OK);
        s.set("a", 3);
        EXPECT_EQ(s.load(code), STATUS_BAD_DATA);
        EXPECT_FALSE(s.engine.last_error().empty());
        EXPECT_EQ(s.run(1), STATUS_MISSING);
        // A refused load runs nothing: "a" keeps its 3, and "ok" is still unset because its
        // handler was never run.
        EXPECT_EQ(s.get("a"), 3);
        EXPECT_EQ(s.get("ok"), 0);
    }
    Script s;
    // The first line is valid, so the message has to name the line where the value is missing.
    EXPECT_EQ(s.load("x = 1\ny = "), STATUS_BAD_DATA);
    EXPECT_NE(s.engine.last_error().find("line 2"), std::string::npos) << s.engine.last_error();
    // Null code is bad data when a length is claimed. With length 0 it is an empty handler and
    // loads.
    EXPECT_EQ(rt::plugin_fn<rt::op::ScriptLoadHandler>(s.p)(s.p, 4, nullptr), STATUS_BAD_DATA);
    EXPECT_EQ(rt::plugin_fn<rt::op::ScriptLoadHandler>(s.p)(s.p, 0, nullptr), STATUS_OK);
}

TEST(ScriptEngineHandlers, RunWithoutAHandlerIsMissing) {
    Script s;
    EXPECT_EQ(s.run(5), STATUS_MISSING);
    // A run that finds no handler is still counted, and its key is still remembered.
    EXPECT_EQ(s.engine.runs(), 1u);
    EXPECT_EQ(s.engine.last_key(), 5u);
}

}  // namespace
