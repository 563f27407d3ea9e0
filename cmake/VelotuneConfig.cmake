# Service hosts are build values; the defaults are the real services. The
# sandbox answers for all of them when the program runs behind its proxy.
set(VELOTUNE_VENDOR_HOST "brisklane.example" CACHE STRING "Vendor web host (organization domain)")
set(VELOTUNE_FEED_HOST "gdata.youtube.com" CACHE STRING "Video feed host")
set(VELOTUNE_VIDEO_HOST "www.youtube.com" CACHE STRING "Video web host (watch pages, video information)")
set(VELOTUNE_VIDEO_DOMAIN "youtube.com" CACHE STRING "Video service main domain")
set(VELOTUNE_SHORT_HOST "youtu.be" CACHE STRING "Video service short-link host")
set(VELOTUNE_SUGGEST_HOST "www.last.fm" CACHE STRING "Suggestion service host")
set(VELOTUNE_PLUGIN_IID "example.brisklane.velotune.3.0.ISearchPlugin" CACHE STRING "Search plug-in interface id")

# The installed layout (GNUInstallDirs): the program's private libraries live
# in lib/velotune under the prefix whatever the platform's library folder is
# called, and the program finds them relative to its own folder.
include(GNUInstallDirs)
set(VELOTUNE_INSTALL_LIBDIR "lib/velotune")
file(RELATIVE_PATH VELOTUNE_LIBDIR_FROM_BINDIR
    "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${VELOTUNE_INSTALL_LIBDIR}")

# The desktop identity (desktop entry, icon, AppStream id): the vendor's host
# reversed, then the product name.
string(REPLACE "." ";" _vt_host_parts "${VELOTUNE_VENDOR_HOST}")
list(REVERSE _vt_host_parts)
list(JOIN _vt_host_parts "." _vt_reversed_host)
set(VELOTUNE_APP_ID "${_vt_reversed_host}.velotune")

# Updaters run only with an Ed25519 signature by one of these public keys (64
# hex digits each). The vendor's key: only its public half is kept anywhere
# in this repository; the private half never is. A build with tests also
# trusts the sandbox's test key (its private half is a test fixture in
# sandbox/UpdaterSigner.cpp), so the tests can run a signed updater; a build
# without tests, such as the Debian package, does not. It follows
# VELOTUNE_TESTS itself rather than an option of its own, so a cached choice
# cannot carry the test key into a build without tests.
set(VELOTUNE_UPDATE_KEY "20fcc4a5b2b12aed202361e41a1ab18baab720f08fd24cb2f1c6c84a9c894275"
    CACHE STRING "The vendor's Ed25519 public key for updaters (hex)")
set(VELOTUNE_SANDBOX_UPDATE_KEY "55628cf13d121f0424d5e886b5319b654858b111e9dcdb328d445e712c2aaaaa")
if(VELOTUNE_TESTS)
    set(VELOTUNE_TEST_UPDATE_KEY_DEFINE "#define VELOTUNE_TEST_UPDATE_KEY \"${VELOTUNE_SANDBOX_UPDATE_KEY}\"")
else()
    set(VELOTUNE_TEST_UPDATE_KEY_DEFINE "// Built without tests: the sandbox's test key is not trusted.")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/velotune_config.h.in
    ${CMAKE_BINARY_DIR}/generated/velotune_config.h @ONLY)
