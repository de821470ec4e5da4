#include "decoding/codec_facts.h"

#include <cstring>
#include <initializer_list>

namespace tonvert {
namespace {

bool Named(const char* text, const char* name) { return std::strcmp(text, name) == 0; }

// The codecs that have a module: each decodes to 16-bit samples.
bool KnownCodec(const char* codec) {
  for (const char* name : {"lpcJ", "28_8", "sipr", "dnet", "cook", "atrc", "raac", "racp"}) {
    if (Named(codec, name)) return true;
  }
  return false;
}

// The sub-packet size of each sipr flavor; flavor 3 alone is at 16000 Hz.
constexpr uint16_t kSiprSubPacketSize[4] = {29, 19, 37, 20};
constexpr uint16_t kSiprWideFlavor = 3;

// The flavor whose sub-packets the stored sub-packet size names, when the
// stored flavor's sub-packets do not make whole frames and that one's do;
// otherwise the stored flavor.
uint16_t SiprFlavorOfFrames(const StreamInfo& info) {
  const uint16_t frame = info.frameSize;
  const uint16_t stored = info.subPacketSize;
  const bool flavorFits = info.flavor < 4 && frame % kSiprSubPacketSize[info.flavor] == 0;
  if (flavorFits || stored == 0 || frame % stored != 0) return info.flavor;
  for (uint16_t flavor = 0; flavor < 4; ++flavor) {
    if (kSiprSubPacketSize[flavor] == stored) return flavor;
  }
  return info.flavor;
}

// The AudioSpecificConfig's index of each sampling rate.
constexpr uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// The setup of an AAC LC stream ("raac", which is never HE-AAC) without
// stored codec data, from its rate and channels: the byte that stored setups
// begin with, then the AudioSpecificConfig (object type 2, the rate's index,
// the channel configuration). False when the rate has no index.
bool MakeAacLcSetup(StreamInfo& info) {
  for (uint32_t index = 0; index < sizeof kAacRates / sizeof kAacRates[0]; ++index) {
    if (kAacRates[index] != info.sampleRate) continue;
    const uint32_t config = 2u << 11 | index << 7 | uint32_t{info.channels} << 3;
    info.codecData[0] = 2;
    info.codecData[1] = static_cast<uint8_t>(config >> 8);
    info.codecData[2] = static_cast<uint8_t>(config);
    info.codecDataSize = 3;
    return true;
  }
  return false;
}

template <typename Field>
void Set(Field& field, Field value, uint32_t bit, uint32_t& mended) {
  if (field == value) return;
  field = value;
  mended |= bit;
}

}  // namespace

uint32_t MendFieldsTheCodecFixes(StreamInfo& info) {
  uint32_t mended = 0;
  const char* codec = info.codecName;
  if (!KnownCodec(codec)) return 0;
  Set<uint16_t>(info.bitsPerSample, 16, kMendedBitsPerSample, mended);
  const bool lpcJ = Named(codec, "lpcJ");
  if (lpcJ || Named(codec, "28_8")) {
    Set<uint16_t>(info.sampleRate, 8000, kMendedSampleRate, mended);
    Set<uint16_t>(info.channels, 1, kMendedChannels, mended);
  }
  // A 14.4 block of a .ra file holds whole 20-byte frames; a .rm packet is
  // one block whatever the frame size says.
  const bool wholeFrames = info.frameSize != 0 && info.frameSize % 20 == 0;
  if (lpcJ && info.signature == kSignatureRealAudio && !wholeFrames) {
    Set<uint16_t>(info.frameSize, 20, kMendedFrameSize, mended);
  }
  if (Named(codec, "sipr")) {
    Set<uint16_t>(info.flavor, SiprFlavorOfFrames(info), kMendedFlavor, mended);
    Set<uint16_t>(info.channels, 1, kMendedChannels, mended);
    if (info.flavor < 4) {
      Set<uint16_t>(info.sampleRate, info.flavor == kSiprWideFlavor ? 16000 : 8000, kMendedSampleRate, mended);
    }
  }
  if ((lpcJ || Named(codec, "dnet")) && Named(info.interleaverId, "Int0")) {
    Set<uint16_t>(info.interleaveFactor, 1, kMendedInterleaveFactor, mended);
  }
  const bool channelsHold = info.channels == 1 || info.channels == 2;
  if (Named(codec, "raac") && info.codecDataSize == 0 && channelsHold && MakeAacLcSetup(info)) {
    mended |= kMendedCodecData;
  }
  return mended;
}

}  // namespace tonvert
