# Test helpers. Every test runs offscreen with the sanitizer options below.

# clang's sanitizer runtime names the functions of a report (and so matches
# the leak suppressions by name) only through llvm-symbolizer.
find_program(VAXON_LLVM_SYMBOLIZER NAMES llvm-symbolizer-16 llvm-symbolizer)

set(VAXON_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "QT_QUICK_CONTROLS_STYLE=Basic"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=second_deadlock_stack=1:ignore_noninstrumented_modules=1:history_size=7:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp"
    "VAXON_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "ASAN_SYMBOLIZER_PATH=${VAXON_LLVM_SYMBOLIZER}"
    # Tests never touch the host's keyring.
    "VAXON_CREDENTIAL_STORE=session"
    # Nor the maker's support service: failure reports queued by a test go
    # to a closed local port unless the test points them at its own server.
    "VAXON_SUPPORT_SERVICE_URL=http://127.0.0.1:9"
    # Nor the maker's release service: a test that does not start its own
    # gets a refused connection instead of the built-in address.
    "VAXON_RELEASE_SERVICE_URL=http://127.0.0.1:9")

# Where Qt WebEngine runs in a test (the support web page's tests, the try-it
# walk): Chromium inside it frees some objects through a base pointer of
# another size, and the sanitizer would stop on that code of the system
# library, not ours. Only these tests turn that one check off; every other
# test keeps it.
set(VAXON_WEBENGINE_TEST_ENVIRONMENT "${VAXON_TEST_ENVIRONMENT}")
list(TRANSFORM VAXON_WEBENGINE_TEST_ENVIRONMENT REPLACE "^ASAN_OPTIONS=(.*)$" "ASAN_OPTIONS=\\1:new_delete_type_mismatch=0")

# A fresh build folder has no timings of earlier runs, so CTest starts the
# tests in the order they were defined, and a long test that starts last holds
# up the end of the run (the try-it walk, defined near the end, took the last
# three minutes of a run on six cores). These take a minute or more under the
# sanitizers: CTest starts them first. Called where each test is defined
# (a test's properties can only be set in its own folder).
set(VAXON_LONG_TESTS
    tst_tryitwalk tst_passkeymanager tst_appmain
    tst_storefaults-firmwarecache-update tst_storefaults-firmwarecache-records
    qml_mainwindow-home.homepage qml_mainwindow-home.hometab
    qml_mainwindow-router.router qml_mainwindow-router.startsequence
    qml_maintenancepages-gallery qml_maintenancepages-gallery2
    qml_mainwindow-gallery qml_mainwindow qml_framepages-gallery qml_controls-dialogs)
function(vaxon_start_long_tests_first)
    foreach(test_name IN LISTS ARGN)
        if(test_name IN_LIST VAXON_LONG_TESTS)
            set_tests_properties(${test_name} PROPERTIES COST 1000)
        endif()
    endforeach()
endfunction()

# Test programs. One program per test file cost every test its own moc step,
# moc object and link (about 700 CPU-seconds of each build for 150 tests), so
# the tests that link the same libraries share one program (tests_<libraries>,
# in the build folder of the first of them): the test source's main() is
# compiled under the name vaxon_test_main_<test>, and a generated main() runs
# the test its first argument names. Each test still runs in a process of its
# own, under its own program name (argv[0], which Qt takes the application name
# from), in its own folder, with its own CTest name, labels, timeout and
# environment. `<program> <test> [Qt Test options]` runs one by hand (`ctest
# -R <test> -V` shows the command); the program without arguments lists its
# tests.
option(VAXON_SHARED_TEST_PROGRAMS "Let the tests that link the same libraries share a program" ON)

# One test program target with what every test program needs.
function(vaxon_add_test_program program)
    qt_add_executable(${program} ${ARGN})
    target_link_libraries(${program} PRIVATE Qt6::Test brain)
    if(TARGET vaxon_test_pch)
        set_target_properties(${program} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM vaxon_test_pch)
    else()
        vaxon_reuse_core_precompiled_headers(${program})
    endif()
    # Helpers shared by the test areas (log capture, ...).
    target_include_directories(${program} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    # Each test source includes its own moc output, so AUTOMOC's collected
    # source is nearly always empty: loading the precompiled header was all
    # of its compile.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    set_property(GLOBAL APPEND PROPERTY VAXON_QTEST_TARGETS ${program})
endfunction()

# Writes the main() of a shared program once every test folder has added its
# tests (called at the end of the tests folder's list).
function(vaxon_write_test_dispatcher program)
    get_target_property(tests ${program} VAXON_PROGRAM_TESTS)
    set(declarations "")
    set(entries "")
    foreach(test IN LISTS tests)
        string(APPEND declarations "int vaxon_test_main_${test}(int argc, char *argv[]);\n")
        string(APPEND entries "    {\"${test}\", vaxon_test_main_${test}},\n")
    endforeach()
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${program}_main.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT [=[
// Generated by vaxon_add_qtest: the main() of a program that several test
// sources share. The first argument names the test to run.
#include <cstdio>
#include <cstring>
#include <string>

@declarations@
namespace {
struct TestEntry
{
    const char *name;
    int (*run)(int argc, char *argv[]);
};
const TestEntry tests[] = {
@entries@};
} // namespace

int main(int argc, char *argv[])
{
    for (const TestEntry &test : tests) {
        if (argc < 2 || std::strcmp(argv[1], test.name) != 0)
            continue;
        // The test runs as the program it would have had: argv[0] names it,
        // its own options follow.
        std::string self = argv[0];
        self.resize(self.find_last_of('/') + 1); // its folder, or nothing
        self += test.name;
        argv[1] = self.data();
        return test.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "Usage: %s <test> [Qt Test options]\nTests:\n", argv[0]);
    for (const TestEntry &test : tests)
        std::fprintf(stderr, "  %s\n", test.name);
    return 2;
}
]=] @ONLY)
    target_sources(${program} PRIVATE "${source}")
    # Standard headers only: the test headers' precompiled form would cost it
    # more than it saves.
    set_source_files_properties("${source}" TARGET_DIRECTORY ${program} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# vaxon_add_qtest(<name> SOURCES <files>... LABELS <labels>... [LIBRARIES <libs>...]
#                 [TIMEOUT <seconds>] [OWN_PROGRAM])
# One Qt Test registered with CTest under the given labels. A test with one
# C++ source joins the shared program for its libraries; one with more
# sources, or OWN_PROGRAM (a test that starts its own program as a child), gets
# a program of its own named after it. Settings for the program (include
# folders, definitions, dependencies) go to the target vaxon_test_program()
# names.
function(vaxon_add_qtest name)
    cmake_parse_arguments(ARG "OWN_PROGRAM" "TIMEOUT" "SOURCES;LABELS;LIBRARIES" ${ARGN})
    if(NOT ARG_LABELS)
        message(FATAL_ERROR "vaxon_add_qtest(${name}): every test needs a subsystem label")
    endif()
    set(main_source ${ARG_SOURCES})
    list(FILTER main_source INCLUDE REGEX "[.](cpp|cc|cxx)$")
    list(LENGTH main_source source_count)
    if(ARG_OWN_PROGRAM OR NOT VAXON_SHARED_TEST_PROGRAMS OR NOT source_count EQUAL 1)
        set(program ${name})
        vaxon_add_test_program(${program} ${ARG_SOURCES})
        target_link_libraries(${program} PRIVATE ${ARG_LIBRARIES})
        add_test(NAME ${name} COMMAND ${program})
    else()
        set(libraries "")
        foreach(library IN LISTS ARG_LIBRARIES)
            if(IS_ABSOLUTE "${library}")
                get_filename_component(library "${library}" NAME_WE)
            endif()
            list(APPEND libraries "${library}")
        endforeach()
        list(SORT libraries)
        if(NOT libraries)
            set(libraries core)
        endif()
        string(MAKE_C_IDENTIFIER "tests;${libraries}" program)
        string(REGEX REPLACE "_+" "_" program "${program}")
        string(REGEX REPLACE "_$" "" program "${program}")
        if(NOT TARGET ${program})
            vaxon_add_test_program(${program})
            target_link_libraries(${program} PRIVATE ${ARG_LIBRARIES})
            cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}/tests]] CALL vaxon_write_test_dispatcher [[${program}]])")
        endif()
        target_sources(${program} PRIVATE ${ARG_SOURCES})
        set_property(TARGET ${program} APPEND PROPERTY VAXON_PROGRAM_TESTS ${name})
        set_property(SOURCE ${main_source} TARGET_DIRECTORY ${program} APPEND PROPERTY
            COMPILE_DEFINITIONS "main=vaxon_test_main_${name}")
        add_test(NAME ${name} COMMAND ${program} ${name})
    endif()
    set_property(GLOBAL PROPERTY VAXON_TEST_PROGRAM_${name} ${program})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${VAXON_TEST_ENVIRONMENT}")
    vaxon_start_long_tests_first(${name})
    get_directory_property(limits_matched VAXON_FUNCTION_LIMITS_MATCHED)
    if(NOT limits_matched)
        set_directory_properties(PROPERTIES VAXON_FUNCTION_LIMITS_MATCHED ON)
        cmake_language(DEFER CALL vaxon_match_function_limits)
    endif()
endfunction()

# Qt Test stops a test function after five minutes of its own, counting all
# its rows together, whatever the test's CTest timeout says: a table of real
# program starts on two busy cores was stopped there though its test may run
# fifteen minutes. A Qt Test of the folder whose timeout is longer (run at the
# end of the folder's list file, once every test and its timeout is known)
# gets Qt Test's limit from its timeout, a little shorter, so that a function
# that hangs is still stopped by Qt Test, which prints where it hangs.
set(VAXON_QTEST_DEFAULT_FUNCTION_LIMIT_MS 300000)
function(vaxon_match_function_limits)
    get_directory_property(tests TESTS)
    foreach(test IN LISTS tests)
        get_test_property(${test} TIMEOUT timeout)
        if(timeout)
            math(EXPR limit_ms "${timeout} * 900")
            if(limit_ms GREATER VAXON_QTEST_DEFAULT_FUNCTION_LIMIT_MS)
                set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${limit_ms}")
            endif()
        endif()
    endforeach()
endfunction()

# vaxon_test_program(<test> <variable>): the program target that runs <test>.
function(vaxon_test_program test variable)
    get_property(program GLOBAL PROPERTY VAXON_TEST_PROGRAM_${test})
    if(NOT program)
        message(FATAL_ERROR "vaxon_test_program(${test}): no such test")
    endif()
    set(${variable} ${program} PARENT_SCOPE)
endfunction()
