# What `cmake --install` puts under the prefix (GNUInstallDirs):
#
#   bin/velotune, bin/velotune-search, bin/velotune-sandbox
#   lib/velotune/libvelotune-webview.so, lib/velotune/plugins/libkestrel-p.so,
#   lib/velotune/plugins/libyt-dlp-p.so
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/<size>/apps/<id>.png, share/man/man1/*.1
#
# The program finds lib/velotune relative to its own folder
# (VELOTUNE_LIBDIR_FROM_BINDIR), so the tree works under any prefix. Tests
# and benchmarks have no install rules.

install(TARGETS velotune velotune-search velotune-sandbox
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velotune-webview
    LIBRARY DESTINATION ${VELOTUNE_INSTALL_LIBDIR})
install(TARGETS kestrel-p yt-dlp-p
    LIBRARY DESTINATION ${VELOTUNE_INSTALL_LIBDIR}/plugins)

set(_vt_desktop_dir ${CMAKE_BINARY_DIR}/desktop)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/velotune.desktop.in
    ${_vt_desktop_dir}/${VELOTUNE_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/velotune.metainfo.xml.in
    ${_vt_desktop_dir}/${VELOTUNE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_vt_desktop_dir}/${VELOTUNE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_vt_desktop_dir}/${VELOTUNE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Drawn by tools/imagegen (make-images.sh) with the rest of the image set.
set(VELOTUNE_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size IN LISTS VELOTUNE_ICON_SIZES)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}/velotune.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${VELOTUNE_APP_ID}.png)
endforeach()

install(FILES
    ${PROJECT_SOURCE_DIR}/docs/man/velotune.1
    ${PROJECT_SOURCE_DIR}/docs/man/velotune-search.1
    ${PROJECT_SOURCE_DIR}/docs/man/velotune-sandbox.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
