# The Debian package, made from a build folder by `cpack -G DEB` (or just
# `cpack`): whatever `cmake --install` puts into the prefix, under /usr, with
# the shared-library dependencies that dpkg-shlibdeps finds in the program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalimbrosa)
set(CPACK_PACKAGE_VENDOR "Kalimbrosa Animation")
set(CPACK_PACKAGE_CONTACT "Kalimbrosa Animation maintainers <maintainers@users.noreply.c-seed-888bab2e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flip-book player for tiled JPEG pictures")
set(CPACK_PACKAGE_DESCRIPTION
    "Kalimbrosa Animation plays a JPEG picture that holds a grid of equal tiles\n"
    "as a looping film in a window: forward, backward or to and fro, with pauses\n"
    "on the first and last tile, quarter turns and gamma correction. The playing\n"
    "parameters come from the command line, from text embedded in the picture\n"
    "or from a .KLA file beside it.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's first revision of the upstream version, as changelog.Debian
# names it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Qt finds no platform plugin without this package, and dpkg-shlibdeps cannot
# see a plugin loaded at run time; its list is appended to this one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Strips what `strip` leaves (the compilers' .comment and .note sections) from
# the staged program, as Debian's own packaging does.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_staged_program.cmake)
include(CPack)
