# The Debian package: in a build folder, `cpack -G DEB` makes
# velotune_<version>_amd64.deb from the install rules (VelotuneInstall.cmake)
# under /usr. scripts/package.sh configures a build without tests and
# benchmarks for it. The libraries the package needs are found by
# dpkg-shlibdeps; the converter and the media back-end are started or loaded
# at run time, so they are named here.
set(CPACK_PACKAGE_NAME velotune)
set(CPACK_PACKAGE_VENDOR "Brisklane Company")
set(CPACK_PACKAGE_CONTACT "Brisklane Company <support@${VELOTUNE_VENDOR_HOST}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find music on a video service, listen to it and save it")
set(CPACK_PACKAGE_DESCRIPTION
    "Velotune finds music on a public video service, streams it at once and saves it
as audio or video files converted with ffmpeg. velotune-sandbox, a local
stand-in for the services, lets an installed copy be tried offline.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://${VELOTUNE_VENDOR_HOST}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, phonon4qt5-backend-vlc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "yt-dlp")

include(CPack)
