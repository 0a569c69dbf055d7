# The fuzz build (-DVAXON_FUZZ=ON, with clang): the core library and the
# harnesses, all instrumented for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Nothing else of the project is built.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VAXON_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
# clang 14 cannot compile libstdc++ 12's <source_location>.
include_directories(BEFORE "${PROJECT_SOURCE_DIR}/fuzz/compat")

# Debian's nanopb library carries no instrumentation: the runtime is built here
# from Debian's source package (fuzz/fetch-nanopb).
set(VAXON_FUZZ_NANOPB_SOURCE "${PROJECT_SOURCE_DIR}/build/fuzz/nanopb-src" CACHE PATH
    "Folder with nanopb's pb_common.c, pb_decode.c and pb_encode.c")
if(NOT EXISTS "${VAXON_FUZZ_NANOPB_SOURCE}/pb_decode.c")
    message(FATAL_ERROR "No nanopb sources in ${VAXON_FUZZ_NANOPB_SOURCE}: run fuzz/fetch-nanopb first")
endif()
add_library(vaxon_fuzz_nanopb STATIC
    "${VAXON_FUZZ_NANOPB_SOURCE}/pb_common.c"
    "${VAXON_FUZZ_NANOPB_SOURCE}/pb_decode.c"
    "${VAXON_FUZZ_NANOPB_SOURCE}/pb_encode.c")
set_target_properties(vaxon_fuzz_nanopb PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The installed headers (/usr/include) are those of the same version.
