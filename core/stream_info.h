#pragma once
// StreamInfo: the description of one source file and its RealAudio stream.
// A plain value record: fixed-size fields and texts, nothing to free. The
// texts hold the file's bytes unchanged (at most 255 of them and a zero byte).

#include <cstdint>

namespace tonvert {

constexpr uint32_t kSignatureRealAudio = 0xFD61722E;  // ".ra" 0xFD
constexpr uint32_t kSignatureRealMedia = 0x464D522E;  // ".RMF"
constexpr uint32_t kFormatTagRa4 = 0x3461722E;        // ".ra4"
constexpr uint32_t kFormatTagRa5 = 0x3561722E;        // ".ra5"
constexpr uint32_t kRealAudioVersion3 = 0x00030000;   // the 16-bit version 3 in the high half
constexpr uint32_t kRealAudioVersion4 = 0x00040000;
constexpr uint32_t kRealAudioVersion5 = 0x00050000;

constexpr int kTextFieldSize = 256;
// Codec-specific data of a version-5 stream (cook, ATRAC3 and AAC setups are
// a few dozen bytes); a stream announcing more is refused.
constexpr int kMaxCodecDataSize = 256;

// Stream fields read past: a stored value that the rest of the file shows to
// be wrong, replaced by the value it proves (bits of StreamInfo::fieldsMended).
enum MendedField : uint32_t {
  kMendedVersion = 1u << 0,           // the version, the format tag or the second version
  kMendedSampleRate = 1u << 1,        // a codec of one rate, or a rate its flavor fixes
  kMendedChannels = 1u << 2,          // a codec of one channel
  kMendedBitsPerSample = 1u << 3,     // every codec decodes to 16 bits
  kMendedInterleaveFactor = 1u << 4,  // a stream that is never interleaved, or the group its packets' flags show
  kMendedFrameSize = 1u << 5,         // a codec of one frame size, or the size an interleaved stream's packets all have
  kMendedFlavor = 1u << 6,            // the flavor that the sub-packet size names
  kMendedCodecData = 1u << 7,         // AAC LC without its setup: the one its rate and channels give
};

struct StreamInfo {
  uint32_t signature;
  uint32_t version;
  uint32_t formatTag;
  uint32_t dataSize;
  uint16_t headerVersion;
  uint32_t headerSize;
  uint16_t flavor;
  uint32_t codedFrameSize;
  uint32_t audioBytes;
  uint32_t extra32;
  uint32_t bitRate;
  uint16_t interleaveFactor;
  uint16_t frameSize;
  uint32_t extra44;
  uint16_t sampleRate;
  uint16_t extra50;
  uint16_t bitsPerSample;
  uint16_t channels;
  char interleaverId[kTextFieldSize];
  char codecName[kTextFieldSize];
  uint16_t extraWord;
  uint8_t extraByte;
  char title[kTextFieldSize];
  char author[kTextFieldSize];
  char copyright[kTextFieldSize];
  char comment[kTextFieldSize];
  uint32_t headerBase;
  uint32_t sliceSize;
  uint16_t sliceCount;
  uint16_t audioStream;
  // Version 5 and later fields; zero for older headers.
  uint16_t subPacketSize;   // bytes of one coded packet of a "genr" group
  uint32_t bytesPerMinute;  // the stored rate value, unscaled
  uint32_t codecDataSize;   // bytes used of codecData
  uint8_t codecData[kMaxCodecDataSize];
  uint32_t fieldsMended;  // MendedField bits; 0 when every field was taken as stored
  // The source file's size, set when it is classified: what the file holds,
  // where the header's dataSize is only what it says.
  int64_t fileBytes;
};

}  // namespace tonvert
