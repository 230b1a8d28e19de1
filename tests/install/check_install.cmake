# Installs the build in BUILD_DIR into WORK_DIR/prefix and builds and runs
# the programs of CONSUMER_DIR against it, as an embedder would: through
# find_package and through pkg-config, with the shared and the static
# library; then once more with the runtime as a subproject built from
# SOURCE_DIR. Fails at the first step that does not work.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
    endif()
endfunction()

# Runs an embedder's program (under the emulator when there is one) and
# checks which runtime library it loads: the shared one or none.
function(run_program program kind)
    execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    string(FIND "${dynamic}" "libcontentrt.so" at)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${READELF} failed on ${program}")
    elseif(kind STREQUAL "shared" AND at EQUAL -1)
        message(FATAL_ERROR "${program} does not load libcontentrt.so")
    elseif(kind STREQUAL "static" AND NOT at EQUAL -1)
        message(FATAL_ERROR "${program} loads libcontentrt.so although it links the static library")
    endif()
    string(MAKE_C_IDENTIFIER ${program} name)
    run(${EMULATOR} ${program} ${WORK_DIR}/folders/${name})
    file(RELATIVE_PATH name ${WORK_DIR} ${program})
    message(STATUS "ran ${name}")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/folders)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The installed headers are exactly those runtime.h reaches: none missing,
# no internal one along.
set(include_dir ${prefix}/include/contentrt)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
execute_process(COMMAND ${C_COMPILER} ${c_flags} -I${include_dir} -M -MT deps ${include_dir}/runtime.h
    OUTPUT_VARIABLE deps ERROR_VARIABLE deps RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed runtime.h does not compile as C:\n${deps}")
endif()
string(REGEX MATCHALL "[^ \\\n]+\\.h" deps "${deps}")
set(reached "")
foreach(header IN LISTS deps)
    cmake_path(IS_PREFIX include_dir ${header} NORMALIZE below)
    if(below)
        file(RELATIVE_PATH header ${include_dir} ${header})
        list(APPEND reached ${header})
    endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${include_dir} ${include_dir}/*)
list(SORT reached)
list(REMOVE_DUPLICATES reached)
list(SORT installed)
if(NOT reached STREQUAL installed)
    message(FATAL_ERROR "installed headers:\n  ${installed}\nbut runtime.h reaches:\n  ${reached}")
endif()

# Through the CMake package, and as a subproject, which installs nothing
# of its own into the embedder's install.
set(toolchain "")
if(TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
foreach(way package subproject)
    set(build ${WORK_DIR}/${way})
    set(source "")
    if(way STREQUAL "subproject")
        set(source -DCONTENTRT_SOURCE_DIR=${SOURCE_DIR})
    endif()
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
        ${toolchain} -DCMAKE_PREFIX_PATH=${prefix} ${source})
    run(${CMAKE_COMMAND} --build ${build})
    foreach(kind shared static)
        run_program(${build}/embed_c_${kind} ${kind})
        run_program(${build}/embed_cpp_${kind} ${kind})
    endforeach()
endforeach()
run(${CMAKE_COMMAND} --install ${WORK_DIR}/subproject --prefix ${WORK_DIR}/subproject-prefix)
if(EXISTS ${WORK_DIR}/subproject-prefix)
    message(FATAL_ERROR "the runtime as a subproject installed files into the embedder's prefix")
endif()

# Through pkg-config, finding nothing but the installed file.
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
function(pkg_config out)
    execute_process(COMMAND ${PKG_CONFIG} ${ARGN} contentrt OUTPUT_VARIABLE flags RESULT_VARIABLE rc
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${PKG_CONFIG} ${ARGN} contentrt failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()
pkg_config(cflags --cflags)
pkg_config(libdir --variable=libdir)
pkg_config(shared_libs --libs)
pkg_config(static_libs --static --libs)
# With both libraries installed the linker takes the shared one for
# -lcontentrt; naming the archive takes the static one, with the flags of
# Libs.private as its only help.
list(TRANSFORM static_libs REPLACE "^-lcontentrt$" "-l:libcontentrt.a")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
set(out ${WORK_DIR}/pkg-config)
file(MAKE_DIRECTORY ${out})
foreach(kind shared static)
    set(libs ${${kind}_libs})
    if(kind STREQUAL "shared")
        list(APPEND libs -Wl,-rpath,${libdir})
    endif()
    run(${C_COMPILER} ${c_flags} ${cflags} ${CONSUMER_DIR}/embed.c -o ${out}/embed_c_${kind} ${libs})
    run(${CXX_COMPILER} ${cxx_flags} -std=c++17 ${cflags} ${CONSUMER_DIR}/embed.cpp -o ${out}/embed_cpp_${kind} ${libs})
    run_program(${out}/embed_c_${kind} ${kind})
    run_program(${out}/embed_cpp_${kind} ${kind})
endforeach()
