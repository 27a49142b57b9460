# The Debian package. scripts/package builds it from a release tree; the install test builds
# one from the test tree. Library dependencies come from the binaries (dpkg-shlibdeps); the
# outside programs Corvel starts are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvel developers")
set(CPACK_PACKAGE_CONTACT "The Corvel developers <developers@corvel.dev>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://corvel.dev/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CSpect is a .NET program; xdg-open opens files from an image with the desktop's program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mono-runtime, xdg-utils")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop explorer for ZX Spectrum Next disk images")
# CPack puts the summary above this; no line may start with a dot.
set(CPACK_PACKAGE_DESCRIPTION
  "Corvel shows the files of the computer beside the FAT file system inside a
Next disk image (.img or .hdf). It copies files both ways, deletes entries,
makes folders, opens files from the image with the desktop's program and
starts the CSpect emulator, booting NextZXOS from the image or running a
program file directly. Its own image tool is included.")
include(CPack)
