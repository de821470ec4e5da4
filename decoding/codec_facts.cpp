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
constexpr uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};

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

// An AC-3 frame header as a dnet stream stores it: every 16-bit word's two
// bytes swapped, so that the sync word 0B 77 reads 77 0B.
struct Ac3Frame {
  uint32_t bytes = 0;  // the frame's length; 0: no frame header here
  uint32_t rate = 0;
  uint8_t channelMode = 0;
  uint8_t channels = 0;  // coded, the low-frequency channel included
};

// The full-range channels of each channel mode (0 is two independent ones).
constexpr uint8_t kAc3ModeChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// The channels the frame codes: its mode's, and one more when the
// low-frequency channel is on. Its flag follows the mode and the mix
// levels and surround mode that the mode calls for (two bits each).
uint8_t CodedChannels(uint8_t channelMode, uint16_t modeBits) {
  int skipped = 0;
  if ((channelMode & 1) != 0 && channelMode != 1) skipped += 2;
  if ((channelMode & 4) != 0) skipped += 2;
  if (channelMode == 2) skipped += 2;
  const bool lowFrequency = (modeBits >> (16 - 3 - skipped - 1)) & 1;
  return static_cast<uint8_t>(kAc3ModeChannels[channelMode] + (lowFrequency ? 1 : 0));
}

constexpr uint16_t kAc3KilobitsPerSecond[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kAc3Rates[3] = {48000, 44100, 32000};

Ac3Frame Ac3FrameAt(const uint8_t* b, size_t available) {
  Ac3Frame frame;
  if (available < 8 || b[0] != 0x77 || b[1] != 0x0B) return frame;
  const uint8_t rateCode = b[5] >> 6, sizeCode = b[5] & 0x3F, bitstreamId = b[4] >> 3;
  if (rateCode > 2 || sizeCode > 37 || bitstreamId > 10) return frame;
  const uint32_t kilobits = kAc3KilobitsPerSecond[sizeCode >> 1];
  // 16-bit words a frame: 1536 samples at the frame's rate; 44100 Hz frames
  // of odd size codes take one word more.
  const uint32_t words = rateCode == 0   ? 2 * kilobits
                         : rateCode == 2 ? 3 * kilobits
                                         : kilobits * 1536 * 1000 / 44100 / 16 + (sizeCode & 1);
  frame.bytes = 2 * words;
  // Bitstream ids 9 and 10 halve and quarter the rate.
  frame.rate = kAc3Rates[rateCode] >> (bitstreamId > 8 ? bitstreamId - 8 : 0);
  frame.channelMode = b[7] >> 5;
  frame.channels = CodedChannels(frame.channelMode, static_cast<uint16_t>(b[7] << 8 | b[6]));
  return frame;
}

// Where a frame like `first` begins right after the frame at `at`, with up
// to four packet headers (12 bytes each) between; 0 when none does.
size_t NextFrame(const uint8_t* bytes, size_t count, size_t at, const Ac3Frame& first) {
  for (size_t headers = 0; headers <= 4; ++headers) {
    const size_t next = at + first.bytes + 12 * headers;
    if (next >= count) return 0;
    const Ac3Frame frame = Ac3FrameAt(bytes + next, count - next);
    if (frame.bytes != 0 && frame.rate == first.rate && frame.channelMode == first.channelMode) return next;
  }
  return 0;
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
  const bool neverInterleaved = lpcJ || Named(codec, "dnet") || Named(codec, "raac") || Named(codec, "racp");
  if (neverInterleaved && Named(info.interleaverId, "Int0")) {
    Set<uint16_t>(info.interleaveFactor, 1, kMendedInterleaveFactor, mended);
  }
  const bool channelsHold = info.channels == 1 || info.channels == 2;
  if (Named(codec, "raac") && info.codecDataSize == 0 && channelsHold && MakeAacLcSetup(info)) {
    mended |= kMendedCodecData;
  }
  return mended;
}

bool NeedsFieldsFromFrames(const StreamInfo& info) {
  if (!Named(info.codecName, "dnet")) return false;
  bool ac3Rate = false;
  for (const uint32_t rate : kAc3Rates) {
    for (const uint32_t shift : {0u, 1u, 2u}) ac3Rate = ac3Rate || info.sampleRate == rate >> shift;
  }
  return !ac3Rate || (info.channels != 1 && info.channels != 2);
}

uint32_t MendFieldsTheFramesShow(StreamInfo& info, const uint8_t* bytes, size_t count) {
  if (!NeedsFieldsFromFrames(info)) return 0;
  for (size_t at = 0; at + 8 <= count; ++at) {
    const Ac3Frame frame = Ac3FrameAt(bytes + at, count - at);
    if (frame.bytes == 0) continue;
    const size_t second = NextFrame(bytes, count, at, frame);
    if (second == 0 || NextFrame(bytes, count, second, frame) == 0) continue;
    uint32_t mended = 0;
    Set<uint16_t>(info.sampleRate, static_cast<uint16_t>(frame.rate), kMendedSampleRate, mended);
    // A count that the frames code (5.1 is 6) is no wrong field: such a
    // stream stays one of a layout the readers do not take.
    if (info.channels != 1 && info.channels != 2 && info.channels != frame.channels) {
      constexpr uint8_t kMono = 1;  // the channel mode of one front channel
      Set<uint16_t>(info.channels, frame.channelMode == kMono ? 1 : 2, kMendedChannels, mended);
    }
    return mended;
  }
  return 0;
}

}  // namespace tonvert
