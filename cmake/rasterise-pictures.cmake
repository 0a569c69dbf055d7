# cmake -DPICTURES=<list> -DCACHE_DIR=<folder> -DRSVG_CONVERT=<program>
#       -DRENDERER=<text> -P rasterise-pictures.cmake
#
# Rasterises the pictures that <list> names, one a line as
# "<svg>|<png>|<width>|<height>", each as "<program> -w <width> -h <height>
# -o <png> <svg>" would, through a folder of earlier results that several
# build folders share (VAXON_PICTURE_CACHE_DIR, see VaxonQmlModule.cmake): the
# Debug and the Release build rasterise the same drawings at the same sizes,
# so the second build copies the first's pictures instead of drawing them
# again.
#
# A result is kept under a hash of the drawing's content and a hash of the
# program, the size and <renderer> (rsvg-convert's version and the installed
# fonts, read when CMake configures). One process does a whole list: starting
# a program costs about as much as copying a picture, so hashing and copying
# happen here, and only a picture that is not in the folder yet starts
# rsvg-convert.
#
# Safe with several builds at once: a result is drawn into a file named after
# the picture of this build folder that asked for it and renamed into place,
# so a reader sees a whole picture or none, and two builds that miss the same
# one both draw it and the second rename replaces an identical file. A copy
# into the build folder is renamed into place the same way.
cmake_minimum_required(VERSION 3.24)
foreach(var IN ITEMS PICTURES CACHE_DIR RSVG_CONVERT RENDERER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "rasterise-pictures.cmake: ${var} is not set")
    endif()
endforeach()

file(STRINGS "${PICTURES}" lines)
foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 svg)
    list(GET fields 1 png)
    list(GET fields 2 width)
    list(GET fields 3 height)
    file(SHA256 "${svg}" svg_hash)
    string(SHA256 options_hash "${RENDERER}\n${RSVG_CONVERT}\n-w\n${width}\n-h\n${height}")
    set(entry "${CACHE_DIR}/${svg_hash}/${options_hash}.png")
    string(SHA256 png_hash "${png}")
    string(SUBSTRING "${png_hash}" 0 16 png_tag)
    if(NOT EXISTS "${entry}")
        file(MAKE_DIRECTORY "${CACHE_DIR}/${svg_hash}")
        set(drawn "${entry}.${png_tag}.tmp")
        execute_process(COMMAND "${RSVG_CONVERT}" -w ${width} -h ${height} -o "${drawn}" "${svg}"
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            file(REMOVE "${drawn}")
            message(FATAL_ERROR "rsvg-convert failed (${result}) on ${svg}")
        endif()
        file(RENAME "${drawn}" "${entry}")
    endif()
    get_filename_component(png_dir "${png}" DIRECTORY)
    file(MAKE_DIRECTORY "${png_dir}")
    file(COPY_FILE "${entry}" "${png}.tmp")
    file(RENAME "${png}.tmp" "${png}")
endforeach()
