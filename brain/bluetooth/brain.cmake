# The scanners run the operating system's blocking pairing calls on Qt's
# global thread pool.
find_package(Qt6 REQUIRED COMPONENTS Concurrent)
target_link_libraries(brain PUBLIC Qt6::Concurrent)
