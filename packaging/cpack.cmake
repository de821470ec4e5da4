# The Debian package, built by `cmake --build build --target package` (make
# package) from what `cmake --install` puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvert)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn RealAudio and RealMedia files into WAV files or sound")
set(CPACK_PACKAGE_DESCRIPTION
    "TonVert reads RealAudio .ra and RealMedia .rm files, puts their interleaved
codec frames back into playing order, decodes them and writes RIFF WAVE
files or plays them: in the file's own format, as stereo, or as 44100 Hz
stereo 16-bit shaped by a ten-band equalizer. It has a dialog, tonvert, and
a command line, tonvert-cli.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TonVert developers <tonvert@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are those of the binaries, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Installed binaries lose their debugging sections, and with them every
# path of the build machine.
set(CPACK_STRIP_FILES ON)
include(CPack)
