# SPDX-License-Identifier: GPL-3.0-or-later
# The codec modules: libavcodec's decoders behind the module entry points.
set(TONVERT_CODEC_COMMON module_entry_points.cpp avcodec_decoder.cpp)
# lrintf never sets errno; without the promise that nothing reads errno the
# compiler calls the library for every decoded sample instead of one
# instruction that rounds the same way.
set_source_files_properties(avcodec_decoder.cpp PROPERTIES COMPILE_OPTIONS -fno-math-errno)
foreach(codec_and_source IN ITEMS "lpcJ:lpcj_module.cpp" "28_8:ra288_module.cpp" "sipr:sipr_module.cpp"
                                  "dnet:dnet_module.cpp" "cook:genr_module.cpp" "atrc:genr_module.cpp"
                                  "raac:aac_module.cpp" "racp:aac_module.cpp")
  string(REPLACE ":" ";" pair ${codec_and_source})
  list(GET pair 0 codec)
  list(GET pair 1 source)
  tonvert_codec_module(${codec} ${source} ${TONVERT_CODEC_COMMON})
  target_link_libraries(ra32${codec} PRIVATE PkgConfig::AVCODEC)
  # libavcodec allocates some tables once per load and never frees them
  # (12 KB each time); a module that stays mapped after its last release
  # keeps them instead of leaking them on every conversion.
  target_link_options(ra32${codec} PRIVATE -Wl,-z,nodelete)
  # Installed to lib/tonvert/, which the program finds as ../lib/tonvert/ from its own folder.
  install(TARGETS ra32${codec} LIBRARY DESTINATION lib/tonvert)
endforeach()
target_compile_definitions(ra32atrc PRIVATE TONVERT_CODEC_ATRAC3)

# The test module and its variants exist only for the tests, in their own
# codec folder. A build tree configured before they moved there may still
# hold them in the program's codec folder, where they must not stay.
file(REMOVE ${TONVERT_CODEC_DIR}/ra32test.so ${TONVERT_CODEC_DIR}/ra32nofree.so ${TONVERT_CODEC_DIR}/ra32noflavor.so)
if(TONVERT_BUILD_TESTS)
  tonvert_codec_module(test TEST test_module.cpp)
  tonvert_codec_module(nofree TEST test_module.cpp)
  target_compile_definitions(ra32nofree PRIVATE TEST_MODULE_WITHOUT_FREE_DECODER)
  tonvert_codec_module(noflavor TEST test_module.cpp)
  target_compile_definitions(ra32noflavor PRIVATE TEST_MODULE_WITHOUT_SET_FLAVOR)
endif()
