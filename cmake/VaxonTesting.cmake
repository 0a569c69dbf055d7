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

# vaxon_add_qtest(<name> SOURCES <files>... LABELS <labels>... [LIBRARIES <libs>...])
# One Qt Test executable registered with CTest under the given labels.
function(vaxon_add_qtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LABELS;LIBRARIES" ${ARGN})
    if(NOT ARG_LABELS)
        message(FATAL_ERROR "vaxon_add_qtest(${name}): every test needs a subsystem label")
    endif()
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test brain ${ARG_LIBRARIES})
    if(TARGET vaxon_test_pch)
        set_target_properties(${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM vaxon_test_pch)
    else()
        vaxon_reuse_core_precompiled_headers(${name})
    endif()
    # Helpers shared by the test areas (log capture, ...).
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    add_test(NAME ${name} COMMAND ${name})
    set_property(GLOBAL APPEND PROPERTY VAXON_QTEST_TARGETS ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${VAXON_TEST_ENVIRONMENT}")
    vaxon_start_long_tests_first(${name})
endfunction()
