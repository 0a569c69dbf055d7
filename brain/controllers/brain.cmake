# Pictures of the desktop dialogs, served at ":/resources/...".
qt_add_resources(brain "desktop_dialog_pictures"
    PREFIX "/"
    BASE "${CMAKE_CURRENT_LIST_DIR}"
    FILES "${CMAKE_CURRENT_LIST_DIR}/resources/icons/icon-remove.svg")
