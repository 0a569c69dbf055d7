# The source revision this build was made from (40 lower-case hex digits; all
# zeros outside a git checkout). Read at configure time, so a build does not
# regenerate anything unless the revision changed.
execute_process(
    COMMAND git rev-parse HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE vaxon_source_revision
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE vaxon_source_revision_result)
if(NOT vaxon_source_revision_result EQUAL 0 OR NOT vaxon_source_revision MATCHES "^[0-9a-f]+$")
    set(vaxon_source_revision "0000000000000000000000000000000000000000")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/sourcerevision.h.in" "${CMAKE_CURRENT_BINARY_DIR}/sourcerevision.h" @ONLY)
