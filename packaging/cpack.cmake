# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, built by `cmake --build build --target package` (make
# package) from what `cmake --install` puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvert)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn RealAudio and RealMedia files into WAV or FLAC files or sound")
set(CPACK_PACKAGE_DESCRIPTION
    "TonVert reads RealAudio .ra and RealMedia .rm files, puts their interleaved
codec frames back into playing order, decodes them and writes RIFF WAVE
files or plays them: in the file's own format, as stereo, or as 44100 Hz
stereo 16-bit shaped by a ten-band equalizer. It has a dialog, tonvert, and
a command line, tonvert-cli, which writes lossless FLAC files too and
converts whole folders at once.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TonVert developers <tonvert@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first packaging of this version; its changes are in changelog.Debian.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The dependencies are those of the binaries, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Installed binaries lose their debugging sections, and with them every
# path of the build machine.
set(CPACK_STRIP_FILES ON)
# CPack has every package with a shared object under /usr/lib call ldconfig;
# the codec modules are no libraries of the search path, and the package
# goes without maintainer scripts.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/without-ldconfig.cmake)
include(CPack)
