#include "decoding/codec_binding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "decoding/codec_modules.h"
#include "platform/library.h"
#include "tests/support/fault_injection.h"
#include "tests/support/job_harness.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// The result of the last failed BindCodec.
CodecBinding bound;

StreamInfo InfoFor(const char* codec) {
  StreamInfo info{};
  std::strncpy(info.codecName, codec, sizeof info.codecName - 1);
  info.sampleRate = 22050;
  info.bitsPerSample = 16;
  info.channels = 2;
  info.flavor = 2;
  return info;
}

TEST(CodecName, OnlyPlainNamesAreValid) {
  for (const char* name : {"lpcJ", "28_8", "sipr", "dnet", "a", "ABC_123", "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_TRUE(IsValidCodecName(name)) << name;
  }
  for (const char* name : {"", "../../tmp/x", "a/b", "/abs", "te st", "test.so", "dnet\n",
                           "abcdefghijklmnopqrstuvwxyz0123456", "caf\xC3\xA9"}) {
    EXPECT_FALSE(IsValidCodecName(name)) << name;
  }
}

// A name that is not plain never reaches the loader.
TEST(BindCodec, InvalidNameIs106WithoutLoading) {
  platform::ArmFault(platform::FaultKind::LibraryLoad, 0);  // count only
  for (const char* name : {"../../tmp/x", "", "te st", "x.so"}) {
    bound = CodecBinding{};
    BoundCodec codec;
    EXPECT_FALSE(bound = BindCodec(InfoFor(name), codec));
    EXPECT_EQ(bound.code, kErrNoCodec);
  }
  EXPECT_EQ(platform::FaultCallCount(platform::FaultKind::LibraryLoad), 0u);
  platform::DisarmFaults();
}

// The default codec folder is ../lib/tonvert/ beside the executable; the
// module gets the stream's format and flavor.
TEST(BindCodec, LoadsFromCodecFolderAndInitialises) {
  test::HeldTestModule held;
  ASSERT_TRUE(held.loaded());
  BoundCodec codec;
  ASSERT_TRUE(BindCodec(InfoFor("test"), codec));
  ASSERT_NE(codec.entryPoints.decode, nullptr);
  EXPECT_TRUE(codec.decoderReady);
  EXPECT_EQ(codec.format.sampleRate, 22050u);
  EXPECT_EQ(codec.format.bitsPerSample, 16u);
  EXPECT_EQ(codec.format.channels, 2u);
  const TestModuleCounts counts = held.Counts();
  EXPECT_EQ(counts.initDecoder, 1u);
  EXPECT_EQ(counts.lastFormat.sampleRate, 22050u);
  EXPECT_EQ(counts.lastFormat.channels, 2u);
  EXPECT_EQ(counts.setFlavor, 1u);
  EXPECT_EQ(counts.lastFlavor, 2u);
  ReleaseCodec(codec);
  EXPECT_EQ(held.Counts().freeDecoder, 1u);
  EXPECT_EQ(codec.module, nullptr);
  EXPECT_EQ(codec.entryPoints.decode, nullptr);
  EXPECT_TRUE(held.ReleaseAndCheckUnloaded());
}

TEST(BindCodec, SetFlavorIsOptional) {
  BoundCodec codec;
  ASSERT_TRUE(BindCodec(InfoFor("noflavor"), codec));
  EXPECT_EQ(codec.entryPoints.setFlavor, nullptr);
  ReleaseCodec(codec);
}

// The codec data reach a module that takes them; one that refuses them (cook
// cannot decode without its setup) is kErrCodecInit, with the module released.
TEST(BindCodec, CodecDataGoToTheOptionalEntryPoint) {
  StreamInfo info = InfoFor("cook");
  std::strcpy(info.interleaverId, "genr");
  info.subPacketSize = 93;
  info.sampleRate = 44100;
  const uint8_t jointStereo[16] = {1, 0, 0, 3, 8, 0, 0, 0x20, 0, 0, 0, 0, 0, 2, 0, 4};
  std::memcpy(info.codecData, jointStereo, sizeof jointStereo);
  info.codecDataSize = sizeof jointStereo;
  const int loadedBefore = platform::LoadedLibraryCount();
  BoundCodec codec;
  ASSERT_TRUE(BindCodec(info, codec));
  EXPECT_NE(codec.entryPoints.setCodecData, nullptr);
  EXPECT_EQ(CodedPacketSize(info), 93u);
  ReleaseCodec(codec);

  info.codecDataSize = 0;
  bound = CodecBinding{};
  EXPECT_FALSE(bound = BindCodec(info, codec));
  EXPECT_EQ(bound.code, kErrCodecInit);
  EXPECT_EQ(codec.module, nullptr);
  EXPECT_EQ(platform::LoadedLibraryCount(), loadedBefore);
}

// A module without the entry point binds as before, codec data or not.
TEST(BindCodec, SetCodecDataIsOptional) {
  StreamInfo info = InfoFor("test");
  info.codecDataSize = 3;
  BoundCodec codec;
  ASSERT_TRUE(BindCodec(info, codec));
  EXPECT_EQ(codec.entryPoints.setCodecData, nullptr);
  ReleaseCodec(codec);
}

// kErrNoCodec for a missing module names the codec; a name that is not plain is not repeated.
TEST(BindCodec, MissingModuleNamesItsCodec) {
  BoundCodec codec;
  EXPECT_FALSE(bound = BindCodec(InfoFor("nosuchcodec"), codec));
  EXPECT_EQ(bound.code, kErrNoCodec);
  EXPECT_EQ(bound.missingCodec, "nosuchcodec");
  EXPECT_FALSE(bound = BindCodec(InfoFor("../x"), codec));
  EXPECT_EQ(bound.missingCodec, "");
}

TEST(BindCodec, MissingEntryPointIs106AndReleasesModule) {
  BoundCodec codec;
  EXPECT_FALSE(bound = BindCodec(InfoFor("nofree"), codec));
  EXPECT_EQ(codec.module, nullptr);
  EXPECT_EQ(bound.code, kErrNoCodec);
  EXPECT_FALSE(test::ModuleMapped("ra32nofree.so"));
}

TEST(BindCodec, RefusedInitIs107AndReleasesModule) {
  test::HeldTestModule held;
  held.RefuseInit(true);
  BoundCodec codec;
  EXPECT_FALSE(bound = BindCodec(InfoFor("test"), codec));
  EXPECT_FALSE(codec.decoderReady);
  EXPECT_EQ(bound.code, kErrCodecInit);
  EXPECT_EQ(held.Counts().freeDecoder, 0u);
  EXPECT_TRUE(held.ReleaseAndCheckUnloaded());
}

// Neither the working folder nor a lib/tonvert/ below or beside it is
// searched: a module placed there is not found.
TEST(BindCodec, NeverLoadsRelativeToWorkingFolder) {
  const std::string work = test::ScratchDir();
  const std::string module = test::CodecDir() + "ra32test.so";
  std::filesystem::create_directories(work + "/sub");
  std::filesystem::create_directories(work + "/lib/tonvert");
  std::filesystem::copy_file(module, work + "/sub/ra32stray.so");
  std::filesystem::copy_file(module, work + "/lib/tonvert/ra32stray.so");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work + "/sub");
  BoundCodec codec;
  EXPECT_FALSE(bound = BindCodec(InfoFor("stray"), codec));
  EXPECT_EQ(bound.code, kErrNoCodec);
  std::filesystem::current_path(before);
}

TEST(BindCodec, SetCodecFolderChangesWhereModulesAreFound) {
  const std::string folder = test::ScratchDir();
  std::filesystem::copy_file(test::CodecDir() + "ra32test.so", folder + "/ra32moved.so");
  BoundCodec codec;
  EXPECT_FALSE(bound = BindCodec(InfoFor("moved"), codec));
  SetCodecFolder(folder.c_str());  // without the trailing '/'
  ASSERT_TRUE(BindCodec(InfoFor("moved"), codec));
  ReleaseCodec(codec);
}

// The listing takes only ra32<valid codec name>.so files, in name order, and
// tells a module without a required entry point from a complete one.
TEST(CodecModuleListing, TakesOnlyModuleFilesAndTellsCompleteOnes) {
  const std::string folder = test::ScratchDir() + "/";
  for (const char* name : {"ra32test.so", "ra32nofree.so"}) {
    std::filesystem::copy_file(test::CodecDir() + name, folder + name);
  }
  std::filesystem::copy_file(test::ShippedCodecDir() + "ra32cook.so", folder + "ra32cook.so");
  for (const char* stray : {"ra32.so", "ra32te st.so", "ra32test.so.bak", "xra32test.so", "notes.txt"}) {
    std::filesystem::copy_file(test::CodecDir() + "ra32test.so", folder + stray);
  }
  SetCodecFolder(folder.c_str());
  const std::vector<CodecModuleEntry> modules = FindCodecModules();
  ASSERT_EQ(modules.size(), 3u);
  EXPECT_EQ(modules[0].codec, "cook");
  EXPECT_EQ(modules[0].path, folder + "ra32cook.so");
  EXPECT_TRUE(modules[0].complete);
  EXPECT_TRUE(modules[0].takesCodecData);
  EXPECT_EQ(modules[1].codec, "nofree");
  EXPECT_FALSE(modules[1].complete);
  EXPECT_EQ(modules[2].codec, "test");
  EXPECT_TRUE(modules[2].complete);
  EXPECT_FALSE(modules[2].takesCodecData);
  EXPECT_TRUE(CodecModuleAvailable("test"));
  EXPECT_FALSE(CodecModuleAvailable("nofree"));
  EXPECT_FALSE(CodecModuleAvailable("te st"));
  SetCodecFolder(test::CodecDir().c_str());
}

}  // namespace
}  // namespace tonvert
