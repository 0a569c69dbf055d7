# Ring protocol: the nanopb sources are generated at build time from the .proto
# files (and their .options) in proto/. Regenerated only when one of those
# files changes.
find_package(nanopb CONFIG REQUIRED)
find_program(NANOPB_GENERATOR nanopb_generator.py REQUIRED)

set(ring_proto_dir "${CMAKE_CURRENT_LIST_DIR}/proto")
set(ring_proto_out "${CMAKE_CURRENT_BINARY_DIR}/protocol/generated")
set(ring_proto_names
    commonDataTypes apdu_commands package_query reset setup_commands system
    logging deviceInfo rtc_sync update protected_operations legacy unifiedProtocol)

set(ring_proto_inputs "")
set(ring_proto_sources "")
set(ring_proto_headers "")
foreach(name IN LISTS ring_proto_names)
    list(APPEND ring_proto_inputs "${ring_proto_dir}/${name}.proto")
    if(EXISTS "${ring_proto_dir}/${name}.options")
        list(APPEND ring_proto_inputs "${ring_proto_dir}/${name}.options")
    endif()
    list(APPEND ring_proto_sources "${ring_proto_out}/${name}.pb.c")
    list(APPEND ring_proto_headers "${ring_proto_out}/${name}.pb.h")
endforeach()
list(TRANSFORM ring_proto_names APPEND ".proto" OUTPUT_VARIABLE ring_proto_files)

add_custom_command(
    OUTPUT ${ring_proto_sources} ${ring_proto_headers}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ring_proto_out}"
    COMMAND ${NANOPB_GENERATOR} -q -I "${ring_proto_dir}" -D "${ring_proto_out}" ${ring_proto_files}
    COMMAND ${CMAKE_COMMAND} -DDIR=${ring_proto_out} -P "${CMAKE_CURRENT_LIST_DIR}/unsignedenums.cmake"
    WORKING_DIRECTORY "${ring_proto_dir}"
    DEPENDS ${ring_proto_inputs} "${CMAKE_CURRENT_LIST_DIR}/unsignedenums.cmake"
    COMMENT "Generating the ring protocol's nanopb sources"
    VERBATIM)

target_sources(brain PRIVATE ${ring_proto_sources} ${ring_proto_headers})
target_include_directories(brain PUBLIC "${ring_proto_out}")
if(VAXON_FUZZ)
    target_link_libraries(brain PUBLIC vaxon_fuzz_nanopb)
else()
    target_link_libraries(brain PUBLIC nanopb::protobuf-nanopb-static)
endif()
