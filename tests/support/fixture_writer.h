#pragma once
// Builds .ra and .rm files byte by byte, so that a test states its case in a
// line or two: every header field can be set, and sizes that are normally
// computed (header size, audio bytes, chunk sizes, packet lengths, packet
// counts) can be overridden to make broken files.
//
// For files that the peer (ffmpeg) should read too:
// - .ra: RaHeader::trailer defaults to one zero byte (an empty fourth text,
//   which other readers expect after the copyright); headerSize defaults to
//   the header's real length, so the audio follows right after it.
// - .rm: packets of version 0; the keyframe flag (2) marks the first packet of
//   each interleaving group (FramesToPackets does this), as deinterleaving
//   readers resynchronise on it. interleaverId names the deinterleaver
//   ("Int0" none, "Int4" 28.8, "sipr", "genr").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonvert::test {

// A big-endian byte string under construction.
class Bytes {
 public:
  Bytes& U8(uint8_t value);
  Bytes& BE16(uint16_t value);
  Bytes& BE32(uint32_t value);
  Bytes& Tag(const char* fourBytes);  // four bytes as written
  Bytes& Raw(const std::string& bytes);
  Bytes& Text8(const std::string& text);   // one length byte, then the text
  Bytes& Text16(const std::string& text);  // 16-bit length, then the text
  const std::string& str() const { return data_; }
  size_t size() const { return data_.size(); }

 private:
  std::string data_;
};

// The fields of a RealAudio version-4 header, as stored.
struct RaHeader {
  uint32_t version = 0x00040000;
  std::string formatTag = ".ra4";
  uint32_t dataSize = 0;
  uint16_t headerVersion = 4;
  std::optional<uint32_t> headerSize;  // default: the audio follows the header
  uint16_t flavor = 0;
  uint32_t codedFrameSize = 0;
  std::optional<uint32_t> audioBytes;  // default: the size of the audio given
  uint32_t extra32 = 0;
  uint32_t bitRateValue = 0;  // stored at offset 36
  uint16_t interleaveFactor = 1;
  uint16_t frameSize = 20;
  uint32_t extra44 = 0;  // its high 16 bits are the sub-packet size for sipr
  uint16_t sampleRate = 8000;
  uint16_t extra50 = 0;
  uint16_t bitsPerSample = 16;
  uint16_t channels = 1;
  std::string interleaverId = "Int0";
  std::string codecName = "test";
  // File mode only:
  uint16_t extraWord = 0;
  uint8_t extraByte = 0;
  std::string title;
  std::string author;
  std::string copyright;
  std::string trailer = std::string(1, '\0');
  // Version 5 only: the codec-specific data and, to break a file, another
  // length stored for them.
  std::string codecData;
  std::optional<uint32_t> codecDataLength;
};

// A version-5 header (version, ".ra5", second version 5): the interleaver and
// codec codes go out as four bytes each, then four flag bytes and the codec
// data; a .ra file has the title, author, copyright and (in trailer, one zero
// byte by default: empty) the comment after them.
RaHeader Version5Header();

// A version-5 stream: codec and interleaver, `factor` stored frames of
// frameSize bytes a group (coded frames of that size too), sub-packets of
// subPacketSize bytes (genr, sipr), the rate, channels, codec data and flavor.
RaHeader Version5StreamHeader(const char* codec, const char* interleaver, uint16_t factor, uint16_t frameSize,
                              uint16_t subPacketSize, uint16_t sampleRate, uint16_t channels,
                              const std::string& codecData, uint16_t flavor = 0);

// A 28.8 stream as files carry it: flavor 2, 38-byte coded frames, groups of
// 12 frames of 228 bytes interleaved by "Int4".
RaHeader TwentyEightStreamHeader();

// A sipr stream of flavor 0: groups of 6 frames of 232 bytes, each of eight
// 29-byte sub-packets, interleaved by "sipr".
RaHeader SiprStreamHeader();

// A version-3 .ra file (RealAudio 1.0): 14.4 frames, four texts and the
// optional "lpcJ" code; header and data sizes default to the real ones.
struct RaVersion3 {
  std::string title;
  std::string author;
  std::string copyright;
  std::string comment;
  bool withCode = true;
  std::optional<uint16_t> headerSize;
  std::optional<uint32_t> dataSize;
};
std::string RaVersion3File(const RaVersion3& header, const std::string& audio);

// A whole .ra file: signature, header, then `audio`.
std::string RaFile(const RaHeader& header, const std::string& audio);
// The file-mode header alone, from the signature up to the end of the trailer,
// given the audio size (for the default audioBytes).
std::string RaFileHeader(const RaHeader& header, size_t audioSize);
// The embedded form for an MDPR: ".ra" 0xFD, the header up to the codec name
// (version 5: up to the codec data), then `after` (codec-specific bytes some
// readers expect after a version-4 header).
std::string EmbeddedRaHeader(const RaHeader& header, const std::string& after = "");

struct RmPacket {
  uint16_t stream = 0;
  std::string payload;
  uint32_t timestamp = 0;
  uint8_t group = 0;
  uint8_t flags = 0;
  uint16_t version = 0;
  std::optional<uint16_t> length;  // default: 12 + payload size
};

// Frames of `frameSize` bytes cut from `audio` (a last partial frame is kept
// as it is), one packet each; the first packet of every group of
// `groupFrames` carries the keyframe flag. Timestamps advance by
// `millisecondsPerGroup` from group to group.
std::vector<RmPacket> FramesToPackets(uint16_t stream, const std::string& audio, size_t frameSize, int groupFrames = 1,
                                      uint32_t millisecondsPerGroup = 20);

class RmFile {
 public:
  // ".RMF": file version 0 and a header count.
  RmFile& Rmf(uint32_t headerCount = 0);
  // "PROP": the file properties (all zero but the packet count); other readers want one.
  RmFile& Prop(uint32_t packetCount = 0);
  RmFile& Cont(const std::string& title, const std::string& author, const std::string& copyright,
               const std::string& comment = "");
  RmFile& Mdpr(uint16_t stream, const std::string& typeSpecific, const std::string& mime = "audio/x-pn-realaudio",
               const std::string& name = "Audio Stream");
  RmFile& AudioMdpr(uint16_t stream, const RaHeader& header, const std::string& after = "");
  // "DATA" with the packets; packetCount defaults to their number.
  RmFile& Data(const std::vector<RmPacket>& packets, std::optional<uint32_t> packetCount = {});
  // Any chunk: id, body; size defaults to 10 + body size.
  RmFile& Chunk(const char* id, const std::string& body, std::optional<uint32_t> size = {}, uint16_t version = 0);
  // Bytes appended as they are (no chunk header).
  RmFile& Raw(const std::string& bytes);

  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

// The stored form of one genr group: `packets` (rows × perFrame coded
// packets of equal size, in playing order) as rows stored frames: place x of
// stored frame y holds packet rows × x + y / 2 (y even) or
// rows × x + (rows + 1) / 2 + y / 2 (y odd).
std::string GenrGroup(const std::vector<std::string>& packets, size_t rows, size_t perFrame);

// One block of frames of varying size ("vbrs"/"vbrf"): the size table's
// length in bits, the 16-bit sizes, the frames.
std::string VariableFrameBlock(const std::vector<std::string>& frames);

// The AAC frames of an ADTS stream without their ADTS headers; the stream
// ends at the first frame that is not whole.
std::vector<std::string> AdtsFramePayloads(const std::string& adts);

// Writes `bytes` to a new file `name` in a fresh scratch folder; returns its path.
std::string WriteFixture(const std::string& name, const std::string& bytes);

// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t count, uint32_t seed);

}  // namespace tonvert::test
