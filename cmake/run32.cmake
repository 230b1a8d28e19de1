# Some x86-64 kernels are built without 32-bit program support. There the
# 32-bit variant's tests run under qemu's user-mode emulator, which uses the
# host's own i386 libraries.
set(_probe "${CMAKE_BINARY_DIR}/run32_probe.c")
file(WRITE "${_probe}" "int main(void) { return sizeof(void *) == 4 ? 0 : 1; }\n")
try_run(_run32_result _run32_compiled "${CMAKE_BINARY_DIR}/run32_probe" "${_probe}")
if(NOT _run32_compiled)
    message(FATAL_ERROR "cannot build a 32-bit program: is g++-multilib installed?")
endif()
if(NOT _run32_result STREQUAL "0")
    find_program(QEMU_I386 qemu-i386)
    if(NOT QEMU_I386)
        message(FATAL_ERROR "this kernel does not run 32-bit programs and qemu-i386 (Debian's qemu-user) is missing")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QEMU_I386}")
    message(STATUS "32-bit programs run under ${QEMU_I386}")
endif()
