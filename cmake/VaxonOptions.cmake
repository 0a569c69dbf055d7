# Build options shared by every target.

option(VAXON_BUILD_TESTS "Build the Qt Test and Qt Quick Test suites" ON)
option(VAXON_BUILD_BENCHMARKS "Build the benchmark executables (target 'benchmarks')" ON)
option(VAXON_EXTERNAL_RELEASE "Build the external release flavour (hides developer pages)" OFF)
set(VAXON_SANITIZE "" CACHE STRING "Comma-separated sanitizers, e.g. address,undefined or thread")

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

# Debug builds keep frame information so stack traces in logs are readable.
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
endif()

# The fonts fetched by scripts/setup (not kept in git).
set(VAXON_FONT_DIR "${PROJECT_SOURCE_DIR}/build/fonts/urbanist" CACHE PATH "Folder with the Urbanist .ttf files")
