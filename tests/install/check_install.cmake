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

# The installed headers compile with the include folder alone, strictly:
# runtime.h as C11 and as C++17, the module's header and the window-system
# stand-in's as C++17. They are exactly the headers those reach: none
# missing, no internal one along.
set(include_dir ${prefix}/include/contentrt)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
set(reached "")
function(check_header header language)
    if(language STREQUAL "c")
        set(command ${C_COMPILER} ${c_flags} -x c -std=c11)
    else()
        set(command ${CXX_COMPILER} ${cxx_flags} -x c++ -std=c++17)
    endif()
    list(APPEND command -pedantic-errors -Wall -Wextra -Werror -I${include_dir} ${include_dir}/${header})
    execute_process(COMMAND ${command} -fsyntax-only OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the installed ${header} does not compile as ${language}:\n${out}")
    endif()
    execute_process(COMMAND ${command} -M -MT deps OUTPUT_VARIABLE deps ERROR_VARIABLE deps RESULT_VARIABLE rc)
    string(REGEX MATCHALL "[^ \\\n]+\\.h" deps "${deps}")
    foreach(found IN LISTS deps)
        cmake_path(IS_PREFIX include_dir ${found} NORMALIZE below)
        if(below)
            file(RELATIVE_PATH found ${include_dir} ${found})
            list(APPEND reached ${found})
        endif()
    endforeach()
    set(reached ${reached} PARENT_SCOPE)
endfunction()
check_header(runtime.h c)
check_header(runtime.h c++)
check_header(module/ext_module.h c++)
check_header(win32/win32.h c++)
file(GLOB_RECURSE installed RELATIVE ${include_dir} ${include_dir}/*)
list(SORT reached)
list(REMOVE_DUPLICATES reached)
list(SORT installed)
if(NOT reached STREQUAL installed)
    message(FATAL_ERROR "installed headers:\n  ${installed}\nbut runtime.h, module/ext_module.h and win32/win32.h reach:\n  ${reached}")
endif()

# The module loads the runtime and the window-system stand-in by their
# versioned names, and both lie in the library folder it searches.
function(needed_libraries file out)
    execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${READELF} failed on ${file}")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" lines "${dynamic}")
    list(TRANSFORM lines REPLACE ".*\\[(.*)\\]" "\\1")
    set(${out} ${lines} PARENT_SCOPE)
endfunction()
needed_libraries(${prefix}/lib/contentrt/Ravlet_extension.so module_needs)
foreach(stem contentrt w32stand)
    set(named ${module_needs})
    list(FILTER named INCLUDE REGEX "^lib${stem}\\.so")
    if(NOT named MATCHES "^lib${stem}\\.so\\.[0-9]+$")
        message(FATAL_ERROR "the module loads '${named}', not a versioned lib${stem}.so")
    elseif(NOT EXISTS ${prefix}/lib/${named})
        message(FATAL_ERROR "the module loads ${named}, which is not installed in lib/")
    endif()
endforeach()

# Through the CMake package, and as a subproject, which installs nothing
# of its own into the embedder's install.
set(toolchain "")
if(TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
# The subproject needs zlib alone: with every other package the project
# can look for disabled, a find_package of one would fail the configure.
foreach(way package subproject)
    set(build ${WORK_DIR}/${way})
    set(source "")
    if(way STREQUAL "subproject")
        set(source -DCONTENTRT_SOURCE_DIR=${SOURCE_DIR})
        foreach(package PNG JPEG Freetype GTest benchmark PkgConfig)
            list(APPEND source -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
        endforeach()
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
set(out ${WORK_DIR}/pkg-config)
file(MAKE_DIRECTORY ${out})
foreach(kind shared static)
    set(libs ${${kind}_libs})
    if(kind STREQUAL "shared")
        list(APPEND libs -Wl,-rpath,${libdir})
    endif()
    run(${C_COMPILER} ${c_flags} -std=c11 -pedantic-errors ${cflags} ${CONSUMER_DIR}/embed.c -o ${out}/embed_c_${kind}
        ${libs})
    run(${CXX_COMPILER} ${cxx_flags} -std=c++17 -pedantic-errors ${cflags} ${CONSUMER_DIR}/embed.cpp
        -o ${out}/embed_cpp_${kind} ${libs})
    run_program(${out}/embed_c_${kind} ${kind})
    run_program(${out}/embed_cpp_${kind} ${kind})
endforeach()
