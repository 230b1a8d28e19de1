/* Script calls: the content's logic runs in the ScriptEngine plug-in
 * (type 13), and these operations forward to it: content variables by
 * name, the current handler, two generic calls, and the key handlers the
 * content attaches to keys on a page. The runtime interprets no script.
 *
 * Content has a script side only when it was loaded with a name table
 * (table 4). Refusals, checked in this order: a null handle or instance
 * (STATUS_BAD_ARGUMENT), no name table (STATUS_NO_NAME_TABLE), no
 * ScriptEngine or no operation in the slot the call needs
 * (STATUS_NO_OPERATION); the operations that answer a value answer 0.
 * ScriptEngine.bind (engine, handle) is called, when offered, before each
 * forwarded call. The plug-in runs inside the engine
 * (engine/engine_instance.h says what it may call there).
 *
 * Key handlers are ResourceNodes of kind KEY_HANDLER_KIND in the name
 * table's page groups (key = page index + 1); a handler's id is the key code
 * it serves, its raw bytes the code the script engine loads. Child 1 of a
 * page group caches the handler found last, marked by KEY_HANDLER_CACHED in
 * the group's flags. */
#ifndef RT_ENGINE_ENGINE_SCRIPT_H
#define RT_ENGINE_ENGINE_SCRIPT_H

#include "engine/engine_instance.h"
#include "engine/resource_node.h"

RT_BEGIN_DECLS

#define KEY_HANDLER_KIND 0x0802u
/* Page GroupNode flag: child 1 is the key handler found last. */
#define KEY_HANDLER_CACHED 0x0002u

/* ScriptEngine.get_variable (engine, length, name): the value; 0 when
 * refused. The name is length bytes, not terminated. */
RT_API int32_t engine_get_variable(EngineHandle handle, uint32_t length, const char *name);
/* ScriptEngine.set_variable (engine, length, name, value): its status. */
RT_API rt_status engine_set_variable(EngineHandle handle, uint32_t length, const char *name, int32_t value);
/* ScriptEngine.run_handler (engine, 0, a, b, c, d, e), then ScriptEngine.poll
 * (engine) when offered: the OR of both. */
RT_API rt_status engine_script_run(EngineHandle handle, rt_word a, rt_word b, rt_word c, rt_word d, rt_word e);
/* ScriptEngine.call_int (engine, a, b, c, d): its integer; 0 when refused. */
RT_API int32_t engine_script_call_int(EngineHandle handle, rt_word a, rt_word b, rt_word c, rt_word d);
/* ScriptEngine.call (engine, a, b, c, d): its status. */
RT_API rt_status engine_script_call(EngineHandle handle, rt_word a, rt_word b, rt_word c, rt_word d);
/* Runs the current page's handler of the key: load_handler (engine, raw
 * size, raw bytes), then, when that answered 0, run_handler (engine, key,
 * 0, 0, 0, 0, 0); their answer mapped (an odd status STATUS_NO_MEMORY, any
 * other STATUS_BAD_DATA). Without a handle, instance, name table or
 * ScriptEngine nothing happens. Every failure, a missing handler
 * (STATUS_NOT_FOUND) or operation (STATUS_NO_OPERATION) included, is ORed
 * into pending_status, which the next step reports. */
RT_API void engine_run_key_handler(EngineHandle handle, uint32_t key);
/* The current page's handler of the key into *out: STATUS_NOT_FOUND (out
 * null) when there is none or no current page; STATUS_BAD_ARGUMENT without
 * a name table or out. A page group of fewer than two children is searched
 * like engine_find_item with kind mask KEY_HANDLER_KIND on the name table;
 * otherwise the handler found moves to child 1 (swapped with what was
 * there, no reference changing) and is answered from there until another
 * key is looked up. */
RT_API rt_status engine_find_key_handler(EngineHandle handle, uint32_t key, ResourceNode **out);

RT_END_DECLS

#endif
