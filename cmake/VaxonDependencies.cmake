# Every outside library the project links, found once here.

set(QT_NO_PRIVATE_MODULE_WARNING ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS
    Core Gui Widgets Qml Quick QuickControls2 Network Sql Bluetooth Svg DBus
    HttpServer LinguistTools Test QuickTest WebView)
qt_standard_project_setup()
set(CMAKE_AUTORCC ON)

find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Boost 1.74 REQUIRED)
# The operating system's credential store (Secret Service on Linux).
find_package(Qt6Keychain REQUIRED)
find_package(nanopb CONFIG QUIET)
# Decodes an image answer that its server compressed anyway.
find_package(ZLIB REQUIRED)

# mbedTLS 2.28 ships no CMake package on Debian 12.
find_path(MBEDTLS_INCLUDE_DIR mbedtls/version.h REQUIRED)
find_library(MBEDTLS_LIBRARY mbedtls REQUIRED)
find_library(MBEDX509_LIBRARY mbedx509 REQUIRED)
find_library(MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
if(NOT TARGET MbedTLS::mbedtls)
    add_library(MbedTLS::mbedtls INTERFACE IMPORTED)
    target_include_directories(MbedTLS::mbedtls INTERFACE ${MBEDTLS_INCLUDE_DIR})
    target_link_libraries(MbedTLS::mbedtls INTERFACE ${MBEDTLS_LIBRARY} ${MBEDX509_LIBRARY} ${MBEDCRYPTO_LIBRARY})
endif()

find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
    set(VAXON_BUILD_BENCHMARKS OFF)
endif()
