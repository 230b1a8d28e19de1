# The runtime allocates only through its Allocator, throws nothing and uses no
# standard containers. Fails when a runtime source breaks one of these rules.
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(rules
    "#include <(vector|string|map|unordered_map|set|unordered_set|list|deque|memory|functional|new|sstream|iostream)>"
    "(^|[^_a-zA-Z0-9])new [A-Za-z_]"
    "(^|[^_a-zA-Z0-9.>:])(malloc|calloc|realloc|free)\\("
    "std::(malloc|calloc|realloc|free)"
    "[^_a-zA-Z]throw[ ;]"
    "[^_a-zA-Z](try|catch) *[({]"
)
set(failures "")
foreach(src IN LISTS sources)
    file(STRINGS "${src}" lines)
    set(lineno 0)
    foreach(line IN LISTS lines)
        math(EXPR lineno "${lineno} + 1")
        # Comments may talk about these words.
        string(REGEX REPLACE "//.*$" "" code "${line}")
        string(REGEX REPLACE "^ *\\*.*$" "" code "${code}")
        string(REGEX REPLACE "/\\*.*$" "" code "${code}")
        foreach(rule IN LISTS rules)
            if(code MATCHES "${rule}")
                string(APPEND failures "${src}:${lineno}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "runtime sources break the house rules:\n${failures}")
endif()
list(LENGTH sources n)
message(STATUS "${n} runtime sources follow the house rules")
