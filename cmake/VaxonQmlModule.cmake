# vaxon_add_qml_module(<target> URI <uri>
#                      [SINGLETONS <file.qml>...] [SOURCES <cpp>...]
#                      [RESOURCES <extra files>...] [LIBRARIES <libs>...])
#
# Builds one static QML module from its folder: every .qml/.js file below the
# folder and every file below its resources/ folder are picked up, so adding a
# component needs no edit here. Singletons must be named so their qmldir entry
# is right. Executables link <target>plugin and import it with
# Q_IMPORT_QML_PLUGIN (see app/staticqmlplugins.h).
function(vaxon_add_qml_module target)
    cmake_parse_arguments(ARG "" "URI" "SINGLETONS;SOURCES;RESOURCES;LIBRARIES" ${ARGN})
    file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.qml" "${CMAKE_CURRENT_SOURCE_DIR}/*.js")
    file(GLOB_RECURSE res_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/*")
    list(FILTER res_files EXCLUDE REGEX "(^|/)\\.gitkeep$|\\.svg\\.in$|/src/")
    foreach(singleton IN LISTS ARG_SINGLETONS)
        set_source_files_properties(${singleton} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endforeach()

    qt_add_library(${target} STATIC)
    qt_add_qml_module(${target}
        URI ${ARG_URI}
        VERSION 1.0
        RESOURCE_PREFIX /qt/qml
        QML_FILES ${qml_files}
        RESOURCES ${res_files} ${ARG_RESOURCES}
        SOURCES ${ARG_SOURCES}
        NO_LINT
    )
    target_link_libraries(${target} PRIVATE Qt6::Qml Qt6::Quick ${ARG_LIBRARIES})
endfunction()
