/*
 * Cuts decoded blocks into resampler passes, grouped in units, and turns finished units into
 * interleaved frames. A block is announced with BeginBlock, then PlanNext is called until its
 * frames are used up; PlanEnd adds the last pass. Each channel of a unit must have been run before
 * Join, and units are joined in the order they were planned, since the resampler carries state for
 * each channel from pass to pass.
 */
#include "audio/pass_unit.h"

#include <algorithm>

#include "audio/bounded_queue.h"
#include "audio/resampler.h"
#include "audio/vector_ops.h"

namespace tonvert {

CdPasses::CdPasses(const StreamInfo& info, Resampler& resampler)
    : info_(info),
      channels_(info.channels == 1 ? 1 : 2),
      frameBytes_((info.bitsPerSample == 8 ? 1u : 2u) * static_cast<uint32_t>(channels_)),
      resampler_(resampler) {}

ErrorCode CdPasses::BeginBlock(uint32_t byteCount, uint32_t& frames) {
  // Whole frames only: 10 bytes of 16-bit stereo make 2 frames, and the last 2 bytes are left out.
  frames = byteCount / frameBytes_;
  for (int c = 0; c < channels_; ++c) {
    if (const ErrorCode code = resampler_.BeginCall(c, frames, info_)) return code;
  }
  return kNoError;
}

ErrorCode CdPasses::PlanNext(PassUnit& unit, const uint8_t* pcm, uint32_t remaining, uint32_t& added) {
  return Plan(unit, pcm, remaining, false, added);
}

ErrorCode CdPasses::PlanEnd(PassUnit& unit) {
  uint32_t added = 0;
  return Plan(unit, nullptr, 0, true, added);
}

ErrorCode CdPasses::Plan(PassUnit& unit, const uint8_t* pcm, uint32_t remaining, bool end, uint32_t& added) {
  added = 0;
  // The passes' arrays may fail to grow.
  if (const ErrorCode code = WithinMemory([&]() -> ErrorCode {
        for (int c = 0; c < channels_; ++c) {
          std::vector<ResamplerPass>& passes = unit.pass[c];
          // The vector only grows; unit.passes tells how many entries are in use, so later ones
          // are filled again with the arrays they already own.
          if (passes.size() <= static_cast<size_t>(unit.passes)) passes.emplace_back();
          if (end) {
            resampler_.PlanEnd(c, info_, passes[unit.passes]);
          } else if (const ErrorCode planned =
                         resampler_.PlanPass(c, pcm, channels_, remaining, info_, passes[unit.passes], added)) {
            return planned;
          }
        }
        return kNoError;
      })) {
    return code;
  }
  // A pass without blocks leaves nothing to run: its place is taken again.
  const int blocks = unit.pass[0][unit.passes].blockCount;
  // Counted only after every channel is planned, so a failure midway leaves no half-planned pass
  // for Run or Join.
  if (blocks > 0) {
    unit.blocks += blocks;
    ++unit.passes;
  }
  return kNoError;
}

// Works on one side's passes and only reads the unit's count, so two threads can run the two sides
// of a unit at once.
ErrorCode CdPasses::Run(PassUnit& unit, int side) {
  for (int p = 0; p < unit.passes; ++p) {
    if (const ErrorCode code = RunPass(unit.pass[side][p])) return code;
  }
  return kNoError;
}

void CdPasses::Join(PassUnit& unit, std::vector<uint8_t>& frames) {
  for (int p = 0; p < unit.passes; ++p) {
    ResamplerPass& left = unit.pass[0][p];
    // For mono this is the left pass again, so the output is stereo with the same samples on both
    // sides.
    ResamplerPass& right = unit.pass[channels_ - 1][p];
    for (int c = 0; c < channels_; ++c) resampler_.JoinPass(c, unit.pass[c][p]);
    // Both channels have been fed alike, so the counts agree.
    const size_t count = static_cast<size_t>(std::min(left.keep, right.keep));
    const size_t at = frames.size();
    frames.resize(at + count * 4);
    InterleaveInto(left.out.data(), right.out.data(), count, frames.data() + at);
  }
  // Only the counts go back to zero; the passes keep their arrays for the next planning.
  unit.passes = 0;
  unit.blocks = 0;
}

ErrorCode CdPasses::RunAndJoin(PassUnit& unit, std::vector<uint8_t>& frames) {
  for (int c = 0; c < channels_; ++c) {
    if (const ErrorCode code = Run(unit, c)) return code;
  }
  Join(unit, frames);
  return kNoError;
}

}  // namespace tonvert
