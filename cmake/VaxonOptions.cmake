# Build options shared by every target.

option(VAXON_BUILD_TESTS "Build the Qt Test and Qt Quick Test suites" ON)
option(VAXON_BUILD_BENCHMARKS "Build the benchmark executables (target 'benchmarks')" ON)
option(VAXON_EXTERNAL_RELEASE "Build the external release flavour (hides developer pages)" OFF)
set(VAXON_SANITIZE "" CACHE STRING "Comma-separated sanitizers, e.g. address,undefined or thread")
option(VAXON_FUZZ "Build only the core library and the libFuzzer harnesses of fuzz/ (clang; see fuzz/README.md)" OFF)
if(VAXON_FUZZ)
    set(VAXON_BUILD_TESTS OFF CACHE BOOL "" FORCE)
    set(VAXON_BUILD_BENCHMARKS OFF CACHE BOOL "" FORCE)
    set(VAXON_SANITIZE "" CACHE STRING "" FORCE)
endif()

if(VAXON_SANITIZE)
    add_compile_options(-fsanitize=${VAXON_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VAXON_SANITIZE})
    if(VAXON_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# The sanitizer test build needs file, line and function of every frame (the
# sanitizers' reports, the leak suppressions, the log's stack traces), not
# the variables' descriptions: line tables alone cut a fifth of each compile
# and most of the link. A Debug build without sanitizers keeps full
# debugging information for the debugger.
if(VAXON_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-gline-tables-only\\2" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-gline-tables-only\\2" CMAKE_C_FLAGS_DEBUG "${CMAKE_C_FLAGS_DEBUG}")
endif()

# lld links the many test programs several times faster than the default
# linker; used where the compiler can find it.
option(VAXON_USE_LLD "Link with lld where it is installed" ON)
if(VAXON_USE_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" VAXON_HAVE_LLD)
    if(VAXON_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Precompiled headers (cmake/pch/outside_headers.h) for the targets with many
# sources. Without a timestamp in the precompiled header, ccache can reuse
# the compiles that include it.
option(VAXON_PRECOMPILED_HEADERS "Precompile the outside headers that most sources include" ON)
if(VAXON_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endif()
function(vaxon_precompile_outside_headers target)
    if(VAXON_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/outside_headers.h>")
    endif()
endfunction()

# A target that links the core library (a test program, a tool) uses the core
# library's precompiled outside headers instead of parsing them once more: the
# header holds no code of ours, and the flags it was built with are the ones
# every such target compiles with. clang accepts the header where the target
# defines more macros (a test program's QT_TESTCASE_BUILDDIR, QT_TESTLIB_LIB)
# and stops with an error where a definition differs, so a mismatch is never
# silent. Saves about half of a test source's compile time.
function(vaxon_reuse_core_precompiled_headers target)
    if(VAXON_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TARGET brain)
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM brain)
    endif()
endfunction()

# Qt's messages carry their file, line and function in every build type (Qt
# leaves them out of release builds by default): the log routes them with it.
add_compile_definitions(QT_MESSAGELOGCONTEXT)

# Debug builds keep frame information so stack traces in logs are readable.
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
endif()

# The fonts fetched by scripts/setup (not kept in git).
set(VAXON_FONT_DIR "${PROJECT_SOURCE_DIR}/build/fonts/urbanist" CACHE PATH "Folder with the Urbanist .ttf files")

# AUTOMOC does not rescan a target when a glob brings it a new file in an
# incremental build: its step only reruns when a file it already read changes.
# So each target gets a generated header that lists its sources and that moc
# must read (it declares a namespace for moc); the header is rewritten exactly
# when the list changes, and the step reruns.
function(vaxon_autogen_follows_sources target)
    string(REPLACE ";" "\n// " listing "${ARGN}")
    set(listing_header "${CMAKE_CURRENT_BINARY_DIR}/${target}_sourcelist.h")
    set(listing_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_sourcelist.cpp")
    file(CONFIGURE OUTPUT "${listing_header}" CONTENT
"#pragma once
#include <QObject>
// ${listing}
namespace ${target}_sourcelist {
Q_NAMESPACE
}
" @ONLY)
    file(CONFIGURE OUTPUT "${listing_source}" CONTENT "#include \"${target}_sourcelist.h\"\n" @ONLY)
    target_sources(${target} PRIVATE "${listing_source}" "${listing_header}")
endfunction()

# moc reads every header a file includes, as deep as it can find them on its
# search path, to learn the macros. AUTOMOC gives it the compiler's implicit
# include folders too, and the compiler's own folder holds the x86 intrinsics
# headers (Qt's qsimd.h includes immintrin.h, which pulls in about a hundred
# more): a test program's moc run took about eleven CPU-seconds with them and
# under three without, for macros moc never uses. Without that folder moc
# skips those includes and writes the same output.
# The folder stays a search path of the compiler itself (it is built in).
foreach(implicit_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(EXISTS "${implicit_dir}/immintrin.h")
        list(REMOVE_ITEM CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "${implicit_dir}")
    endif()
endforeach()

# Beyond that folder, moc also got the standard library's and the system's
# include folders, and parsing their headers was most of each moc run (a test
# source: about 5 CPU-s with them, 2 without; every moc output of the build
# is byte-identical without them). Those folders cannot leave the implicit
# list above (CMake would then name /usr/include on compile lines, which
# breaks the standard library's include_next), so AUTOMOC runs moc through a
# wrapper that drops them (cmake/moc-without-system-headers.sh.in);
# vaxon_moc_without_system_headers() at the end of the top-level list gives
# it to every target that runs moc.
function(vaxon_moc_without_system_headers)
    if(NOT TARGET Qt6::moc OR NOT CMAKE_HOST_UNIX)
        return()
    endif()
    get_target_property(vaxon_real_moc Qt6::moc IMPORTED_LOCATION)
    if(NOT vaxon_real_moc)
        get_target_property(vaxon_real_moc Qt6::moc LOCATION)
    endif()
    set(patterns "")
    foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        list(APPEND patterns "-I${dir}")
    endforeach()
    list(JOIN patterns "|" vaxon_moc_skipped_patterns)
    set(wrapper "${CMAKE_BINARY_DIR}/vaxon-moc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/moc-without-system-headers.sh.in" "${wrapper}" @ONLY)
    file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(dirs "${PROJECT_SOURCE_DIR}")
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(automoc ${target} AUTOMOC)
            if(automoc)
                set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
            endif()
        endforeach()
    endwhile()
endfunction()

# Unity builds for the libraries with many sources: CMake compiles them in
# batches, each batch one translation unit, so the outside headers' templates
# (Qt, fmt, spdlog, nlohmann) are instantiated and compiled once per batch
# instead of once per source. Measured on the core library: about half the
# compile time in Debug with the sanitizers and in Release.
# Sources joined into one unit share their file-local names. A clash of two
# variables or of two functions of the same signature stops the compile, but
# two file-local functions of one name and different parameters would quietly
# become overloads, and a file-scope using-directive would reach into the
# sources after it. So a source with a using-directive at file scope stays
# alone, and so does every source named in SEPARATE: those whose file-local
# names are also defined in another source of the target, found from both
# sides: the local symbols of each object of a build without batches
# (nm -C --defined-only, names in more than one object) and the names that
# the sources define at their first column; a clash of the first kind that
# both missed stops the compile.
option(VAXON_UNITY_BUILD "Compile the larger libraries in batches of sources" ON)
function(vaxon_unity_build target)
    cmake_parse_arguments(ARG "" "" "SEPARATE" ${ARGN})
    if(NOT VAXON_UNITY_BUILD)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    # A renamed or removed source must leave the list too, or its successor
    # would join a batch unchecked.
    foreach(separate IN LISTS ARG_SEPARATE)
        if(NOT EXISTS "${source_dir}/${separate}")
            message(FATAL_ERROR "vaxon_unity_build(${target}): no source ${separate}")
        endif()
    endforeach()
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR NOT EXISTS "${source}")
            continue()
        endif()
        file(RELATIVE_PATH relative "${source_dir}" "${source}")
        file(STRINGS "${source}" using_directives REGEX "^using namespace ")
        if(using_directives OR relative IN_LIST ARG_SEPARATE)
            set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()
