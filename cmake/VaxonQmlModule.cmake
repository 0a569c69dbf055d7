# vaxon_add_qml_module(<target> URI <uri>
#                      [SINGLETONS <file.qml>...] [SOURCES <cpp>...]
#                      [RESOURCES <extra files>...] [LIBRARIES <libs>...])
#
# Builds one static QML module from its folder: every .qml/.js file below the
# folder and every file below its resources/ folder are picked up, so adding a
# component needs no edit here. Singletons must be named so their qmldir entry
# is right. Executables link <target>plugin and import it with
# Q_IMPORT_QML_PLUGIN (see app/staticqmlplugins.h).
#
# The rasterised pictures are the same in every build folder of one machine
# (the drawings, the sizes and rsvg-convert are), so the build folders can
# share them: with VAXON_PICTURE_CACHE_DIR set, the pictures of a list are
# rasterised by one step (cmake/rasterise-pictures.cmake), which keeps each
# result in that folder under a hash of what decides its bytes and copies it
# from there when another build asks for the same picture. scripts/test,
# scripts/test-release and scripts/run point it at build/picture-cache.
# Empty, each picture is a step that runs rsvg-convert.
set(VAXON_PICTURE_CACHE_DIR "" CACHE PATH
    "Folder of rasterised pictures shared by build folders (empty: none)")

# vaxon_rasterise_svgs(<name> <svg> <png> <width> <height> <comment> ...):
# build steps that draw each <svg> as a <width> x <height> PNG at <png>, run
# again when a drawing changes. <name> names the list's step when the
# pictures go through the shared folder; <comment> is each picture's step
# otherwise. Through the shared folder, a result's key also holds
# rsvg-convert's version and the list of installed fonts (fontconfig picks
# the faces of the drawings' text), read here: the scripts configure before
# every build, so after an upgrade the keys and the steps change.
function(vaxon_rasterise_svgs name)
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    set(pictures "${ARGN}")
    if(NOT VAXON_PICTURE_CACHE_DIR)
        while(pictures)
            list(POP_FRONT pictures svg png width height comment)
            get_filename_component(png_dir "${png}" DIRECTORY)
            add_custom_command(OUTPUT "${png}"
                COMMAND ${CMAKE_COMMAND} -E make_directory "${png_dir}"
                COMMAND ${RSVG_CONVERT} -w ${width} -h ${height} -o "${png}" "${svg}"
                DEPENDS "${svg}"
                COMMENT "${comment}"
                VERBATIM)
        endwhile()
        return()
    endif()
    get_property(renderer GLOBAL PROPERTY VAXON_PICTURE_RENDERER)
    if(NOT renderer)
        execute_process(COMMAND "${RSVG_CONVERT}" --version
            OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        find_program(VAXON_FC_LIST fc-list)
        set(fonts "")
        if(VAXON_FC_LIST)
            execute_process(COMMAND "${VAXON_FC_LIST}" --format "%{file} %{fontversion}\\n"
                OUTPUT_VARIABLE fonts)
            string(REPLACE "\n" ";" fonts "${fonts}")
            list(SORT fonts)
        endif()
        string(SHA256 fonts_hash "${fonts}")
        set(renderer "${version}, fonts ${fonts_hash}")
        set_property(GLOBAL PROPERTY VAXON_PICTURE_RENDERER "${renderer}")
    endif()
    set(listing "")
    set(svgs "")
    set(pngs "")
    while(pictures)
        list(POP_FRONT pictures svg png width height comment)
        string(APPEND listing "${svg}|${png}|${width}|${height}\n")
        list(APPEND svgs "${svg}")
        list(APPEND pngs "${png}")
    endwhile()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.pictures")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${listing}" @ONLY)
    set(script "${PROJECT_SOURCE_DIR}/cmake/rasterise-pictures.cmake")
    add_custom_command(OUTPUT ${pngs}
        COMMAND ${CMAKE_COMMAND} "-DPICTURES=${list_file}" "-DCACHE_DIR=${VAXON_PICTURE_CACHE_DIR}"
                "-DRSVG_CONVERT=${RSVG_CONVERT}" "-DRENDERER=${renderer}" -P "${script}"
        DEPENDS ${svgs} "${list_file}" "${script}"
        COMMENT "Rasterising ${name} (through ${VAXON_PICTURE_CACHE_DIR})"
        VERBATIM)
endfunction()

# Pictures: every pictures/*.txt manifest in the folder lists PNGs rasterised
# at build time from our own SVG drawings, one line each:
#     <svg path relative to the folder> <png path inside the module> <width> <height>
# e.g. "pictures/check.svg resources/images/check@2x.png 48 48". The PNG is
# served at qrc:/qt/qml/<Module>/<png path>. Lines starting with # are comments.
function(vaxon_add_pictures out_var)
    file(GLOB manifests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/pictures/*.txt")
    set(pngs "")
    foreach(manifest IN LISTS manifests)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
        file(STRINGS "${manifest}" lines)
        set(pictures "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^[ \t]*(#|$)")
                continue()
            endif()
            separate_arguments(fields UNIX_COMMAND "${line}")
            list(LENGTH fields field_count)
            if(NOT field_count EQUAL 4)
                message(FATAL_ERROR "${manifest}: expected '<svg> <png> <width> <height>', got '${line}'")
            endif()
            list(GET fields 0 svg)
            list(GET fields 1 png)
            list(GET fields 2 width)
            list(GET fields 3 height)
            set(output "${CMAKE_CURRENT_BINARY_DIR}/${png}")
            list(APPEND pictures "${CMAKE_CURRENT_SOURCE_DIR}/${svg}" "${output}" ${width} ${height}
                "Rasterising ${png}")
            set_source_files_properties("${output}" PROPERTIES QT_RESOURCE_ALIAS "${png}" GENERATED TRUE)
            list(APPEND pngs "${output}")
        endforeach()
        get_filename_component(manifest_name "${manifest}" NAME_WE)
        get_filename_component(folder_name "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
        vaxon_rasterise_svgs("${folder_name}_${manifest_name}" ${pictures})
    endforeach()
    set(${out_var} ${pngs} PARENT_SCOPE)
endfunction()

function(vaxon_add_qml_module target)
    cmake_parse_arguments(ARG "" "URI" "SINGLETONS;SOURCES;RESOURCES;LIBRARIES" ${ARGN})
    file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.qml" "${CMAKE_CURRENT_SOURCE_DIR}/*.js")
    file(GLOB_RECURSE res_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/*")
    list(FILTER res_files EXCLUDE REGEX "(^|/)\\.gitkeep$|\\.svg\\.in$|/src/")
    vaxon_add_pictures(picture_files)
    foreach(singleton IN LISTS ARG_SINGLETONS)
        set_source_files_properties(${singleton} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endforeach()

    qt_add_library(${target} STATIC)
    qt_add_qml_module(${target}
        URI ${ARG_URI}
        VERSION 1.0
        RESOURCE_PREFIX /qt/qml
        QML_FILES ${qml_files}
        RESOURCES ${res_files} ${picture_files} ${ARG_RESOURCES}
        SOURCES ${ARG_SOURCES}
        NO_LINT
    )
    target_link_libraries(${target} PRIVATE Qt6::Qml Qt6::Quick ${ARG_LIBRARIES})
    vaxon_compile_qml_cache_together(${target})
endfunction()

# The QML compiler turns every .qml/.js file into a C++ source of its own, and
# each of them parses the same Qt QML headers: compiled in batches of one
# translation unit (a unity build) they cost a fraction. The generated code of
# each file lives in a namespace named after the file, so the batches cannot
# clash. The module's own C++ sources and Qt's registration code stay apart.
function(vaxon_compile_qml_cache_together target)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "/\\.rcc/qmlcache/${target}_.*_(qml|js)\\.cpp$")
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
endfunction()
