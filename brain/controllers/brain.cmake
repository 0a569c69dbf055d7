# Pictures of the desktop dialogs, served at ":/resources/...".
qt_add_resources(brain "desktop_dialog_pictures"
    PREFIX "/"
    BASE "${CMAKE_CURRENT_LIST_DIR}"
    FILES "${CMAKE_CURRENT_LIST_DIR}/resources/icons/icon-remove.svg")

# The application icon of the tray and of its notifications, served at
# ":/resources/app_icon_29.png" (rasterised from the platform module's drawing).
set(app_icon_png "${CMAKE_CURRENT_BINARY_DIR}/resources/app_icon_29.png")
vaxon_rasterise_svgs(tray_icon
    "${PROJECT_SOURCE_DIR}/VaxonPlatform/pictures/app_icon_29.svg" "${app_icon_png}" 29 29
    "Rasterising the tray icon")
set_source_files_properties("${app_icon_png}" PROPERTIES QT_RESOURCE_ALIAS "resources/app_icon_29.png" GENERATED TRUE)
qt_add_resources(brain "tray_icon"
    PREFIX "/"
    FILES "${app_icon_png}")

# The licence texts, served at ":/resources/eula.txt" and ":/resources/eula_FR_CA.txt".
qt_add_resources(brain "licence_texts"
    PREFIX "/"
    BASE "${PROJECT_SOURCE_DIR}"
    FILES "${PROJECT_SOURCE_DIR}/resources/eula.txt" "${PROJECT_SOURCE_DIR}/resources/eula_FR_CA.txt")
