# Install rules, following the GNU install folders. A target joins the
# install with one line beside its definition:
#
#   rt_install_library(<target>)          a library of the installed CMake
#                                         package, imported by embedders as
#                                         contentrt::<its EXPORT_NAME>
#   rt_install_library(<target> PRIVATE)  a shared library that installed
#                                         programs or modules load, kept out
#                                         of the package (for example the
#                                         window-system stand-in)
#
# Each installs the headers of the target's public file set too, under
# <includedir>/contentrt with the layout below the set's base folder.
#   rt_install_module(<target>)           a loadable module, into
#                                         <libdir>/contentrt
#   rt_install_program(<target>)          a program, into <bindir>
#
# rt_install_package(), called once after every target exists, writes the
# package's CMake files and its pkg-config file. With RT_INSTALL off (the
# default when this project is another's subproject) all of them do nothing.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/contentrt)
set(RT_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/contentrt)
set(RT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/contentrt)
set(RT_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# A folder of the install, relative or absolute, as an absolute path.
function(rt_install_full_path folder out)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} NORMALIZE OUTPUT_VARIABLE full)
    set(${out} ${full} PARENT_SCOPE)
endfunction()

# $ORIGIN-relative search path from an installed folder to the library
# folder, so that an installed tree still runs after it is moved.
function(rt_install_rpath_from folder out)
    rt_install_full_path(${folder} from)
    rt_install_full_path(${CMAKE_INSTALL_LIBDIR} to)
    file(RELATIVE_PATH rel ${from} ${to})
    string(REGEX REPLACE "/$" "" rel "${rel}")
    if(rel STREQUAL "")
        set(${out} "$ORIGIN" PARENT_SCOPE)
    else()
        set(${out} "$ORIGIN/${rel}" PARENT_SCOPE)
    endif()
endfunction()

# The install(TARGETS) arguments that put the target's public header set,
# when it has one, under the runtime's include folder with its layout kept.
function(rt_install_header_set target out)
    get_target_property(sets ${target} INTERFACE_HEADER_SETS)
    set(${out} "" PARENT_SCOPE)
    if(sets)
        set(${out} FILE_SET HEADERS DESTINATION ${RT_INSTALL_INCLUDEDIR} PARENT_SCOPE)
    endif()
endfunction()

function(rt_install_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PRIVATE" "" "")
    if(NOT RT_INSTALL)
        return()
    endif()
    rt_install_header_set(${target} headers)
    if(arg_PRIVATE)
        install(TARGETS ${target}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            ${headers})
        return()
    endif()
    install(TARGETS ${target} EXPORT contentrtTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ${headers})
endfunction()

# A program or module that finds the installed libraries relative to itself;
# the headers of its public file set go beside the runtime's.
function(rt_install_relocatable target kind destination)
    if(NOT RT_INSTALL)
        return()
    endif()
    rt_install_rpath_from(${destination} rpath)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
    rt_install_header_set(${target} headers)
    install(TARGETS ${target} ${kind} DESTINATION ${destination} ${headers})
endfunction()

function(rt_install_module target)
    rt_install_relocatable(${target} LIBRARY ${RT_INSTALL_MODULEDIR})
endfunction()

function(rt_install_program target)
    rt_install_relocatable(${target} RUNTIME ${CMAKE_INSTALL_BINDIR})
endfunction()

function(rt_install_package)
    if(NOT RT_INSTALL)
        return()
    endif()
    set(dir ${PROJECT_BINARY_DIR}/package)
    install(EXPORT contentrtTargets NAMESPACE contentrt:: DESTINATION ${RT_INSTALL_CMAKEDIR})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/contentrtConfig.cmake.in
        ${dir}/contentrtConfig.cmake INSTALL_DESTINATION ${RT_INSTALL_CMAKEDIR})
    # The version file also refuses a package of the other pointer width.
    write_basic_package_version_file(${dir}/contentrtConfigVersion.cmake COMPATIBILITY SameMajorVersion)
    install(FILES ${dir}/contentrtConfig.cmake ${dir}/contentrtConfigVersion.cmake
        DESTINATION ${RT_INSTALL_CMAKEDIR})

    # pkg-config finds the prefix from where the file lies, so that it holds
    # for whatever prefix `cmake --install --prefix` is given; folders set
    # as absolute paths stay as they are.
    file(RELATIVE_PATH RT_PC_PREFIX "/prefix/${RT_INSTALL_PKGCONFIGDIR}" "/prefix")
    string(REGEX REPLACE "/$" "" RT_PC_PREFIX "${RT_PC_PREFIX}")
    set(RT_PC_PREFIX "\${pcfiledir}/${RT_PC_PREFIX}")
    set(RT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(RT_PC_INCLUDEDIR "\${prefix}/${RT_INSTALL_INCLUDEDIR}")
    if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
        set(RT_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
        set(RT_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
        rt_install_full_path(${RT_INSTALL_INCLUDEDIR} RT_PC_INCLUDEDIR)
    elseif(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
        set(RT_PC_INCLUDEDIR ${RT_INSTALL_INCLUDEDIR})
    endif()
    set(RT_PC_LINK_OPTIONS "")
    foreach(option IN LISTS RT_SANITIZER_LINK_OPTIONS)
        string(APPEND RT_PC_LINK_OPTIONS " ${option}")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/contentrt.pc.in ${dir}/contentrt.pc @ONLY)
    install(FILES ${dir}/contentrt.pc DESTINATION ${RT_INSTALL_PKGCONFIGDIR})
endfunction()
