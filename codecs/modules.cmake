# The codec modules. The test module and its variants exist only for the tests.
if(TONVERT_BUILD_TESTS)
  tonvert_codec_module(test test_module.cpp)
  tonvert_codec_module(nofree test_module.cpp)
  target_compile_definitions(ra32nofree PRIVATE TEST_MODULE_WITHOUT_FREE_DECODER)
  tonvert_codec_module(noflavor test_module.cpp)
  target_compile_definitions(ra32noflavor PRIVATE TEST_MODULE_WITHOUT_SET_FLAVOR)
endif()
