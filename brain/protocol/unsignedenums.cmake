# Run after the nanopb generator (cmake -DDIR=<generated folder> -P ...).
# The ring sends enums as unsigned varints and may send any 32-bit value. In
# C++ an enum without a fixed underlying type holds only the range of its
# named values, so a value from the ring beyond them would be undefined to
# load. This gives every generated enum the underlying type uint32_t in C++;
# in C it stays a plain enum of the same size.
file(GLOB headers "${DIR}/*.pb.h")
foreach(header IN LISTS headers)
    file(READ "${header}" text)
    string(REGEX REPLACE "typedef enum (_[A-Za-z0-9_]+) {"
           "typedef enum \\1\n#ifdef __cplusplus\n    : uint32_t\n#endif\n{" fixed "${text}")
    if(NOT fixed STREQUAL text)
        file(WRITE "${header}" "${fixed}")
    endif()
endforeach()
