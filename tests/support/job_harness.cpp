#include "tests/support/job_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/conversion_job.h"
#include "core/conversion_state.h"
#include "platform/library.h"
#include "platform/thread.h"
#include "tests/support/job_wait.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {

void FrontEndRecord::RecordPosition(void* context, int position) {
  auto* record = static_cast<FrontEndRecord*>(context);
  record->positions.push_back(position);
  if (position == record->stopAtPosition) State().stopRequested = true;
}

void FrontEndRecord::RecordNotice(void* context, const char* text) {
  auto* record = static_cast<FrontEndRecord*>(context);
  record->notices.push_back(text);
  record->noticeShowing = true;
  while (record->holdNotice) platform::SleepMilliseconds(1);
  record->noticeShowing = false;
}

bool RunJob(const std::string& source, const std::string& destination, OutputSink sink, OutputMode mode,
            FrontEndRecord& record, ExistingOutput existing, StoppedOutput stopped) {
  State().ownerWindow = &record.owner;
  SetOutputMode(mode);
  if (!StartConversion(source.c_str(), destination.c_str(), &record.progress, sink, existing, nullptr, stopped)) {
    return false;
  }
  EXPECT_TRUE(WaitForJobEnd());
  return true;
}

HeldTestModule::HeldTestModule() : library_(platform::LibraryLoad((CodecDir() + "ra32test.so").c_str())) {
  if (library_ == nullptr) return;
  reinterpret_cast<TestModuleResetFn>(platform::LibrarySymbol(library_, "TestModuleReset"))();
}

HeldTestModule::~HeldTestModule() { platform::LibraryRelease(library_); }

TestModuleCounts HeldTestModule::Counts() const {
  TestModuleCounts counts{};
  reinterpret_cast<TestModuleGetCountsFn>(platform::LibrarySymbol(library_, "TestModuleGetCounts"))(&counts);
  return counts;
}

void HeldTestModule::RefuseInit(bool refuse) const {
  reinterpret_cast<TestModuleControlFn>(platform::LibrarySymbol(library_, "TestModuleControl"))(refuse ? 1 : 0);
}

bool HeldTestModule::ReleaseAndCheckUnloaded() {
  platform::LibraryRelease(library_);
  library_ = nullptr;
  return !ModuleMapped("ra32test.so");
}

bool ModuleMapped(const std::string& fileName) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() > fileName.size() && line.compare(line.size() - fileName.size() - 1, std::string::npos,
                                                      "/" + fileName) == 0) {
      return true;
    }
  }
  return false;
}

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::string TestModuleOutput16Mono(const std::string& frame) {
  std::string out;
  for (size_t j = 0; j < frame.size(); ++j) {
    out += frame[j];
    out += static_cast<char>(j & 0x7F);
  }
  return out;
}

std::string TestModuleOutput16Mono(const std::string& audio, size_t frameSize) {
  std::string out;
  for (size_t start = 0; start + frameSize <= audio.size(); start += frameSize) {
    out += TestModuleOutput16Mono(audio.substr(start, frameSize));
  }
  return out;
}

}  // namespace tonvert::test
