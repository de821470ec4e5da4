/*
 * Builds .ra and .rm files in memory for tests, and arranges coded frames in the order such files
 * store them. Bytes is the base: the header builders and the chunk methods of RmFile fill one and
 * take its string. Both file kinds share HeaderFields, which AudioMdpr reaches through
 * EmbeddedRaHeader. An .rm file grows in the order in which its methods are called, and nothing
 * checks that order. Sizes come from the content unless an optional value replaces them, and then
 * that value is stored as given. Only WriteFixture touches the disk.
 */
#include "tests/support/fixture_writer.h"

#include "tests/support/test_paths.h"

namespace tonvert::test {

Bytes& Bytes::U8(uint8_t value) {
  data_.push_back(static_cast<char>(value));
  return *this;
}

// High byte first: 0x1234 is appended as 0x12, 0x34.
Bytes& Bytes::BE16(uint16_t value) { return U8(value >> 8).U8(value & 0xFF); }

Bytes& Bytes::BE32(uint32_t value) { return BE16(value >> 16).BE16(value & 0xFFFF); }

Bytes& Bytes::Tag(const char* fourBytes) {
  // The explicit length keeps zero bytes and reads exactly four, so the argument must have at
  // least four.
  data_.append(fourBytes, 4);
  return *this;
}

Bytes& Bytes::Raw(const std::string& bytes) {
  data_ += bytes;
  return *this;
}

// The length is cut to eight bits while the whole text is written, so texts must stay within 255
// bytes.
Bytes& Bytes::Text8(const std::string& text) { return U8(static_cast<uint8_t>(text.size())).Raw(text); }

Bytes& Bytes::Text16(const std::string& text) { return BE16(static_cast<uint16_t>(text.size())).Raw(text); }

namespace {

bool IsVersion5(const RaHeader& h) { return h.version == 0x00050000; }

// A four-character code: cut or zero-padded to four bytes.
std::string FourBytes(const std::string& code) {
  std::string bytes = code.substr(0, 4);
  bytes.resize(4, '\0');
  return bytes;
}

// Offsets 4 to the end of the codec name, with the header size given.
Bytes HeaderFields(const RaHeader& h, uint32_t headerSize, uint32_t audioBytes) {
  Bytes b;
  b.BE32(h.version);
  // Cut to four bytes but not padded: a shorter tag moves the fields after it forward.
  b.Raw(h.formatTag.substr(0, 4));
  b.BE32(h.dataSize).BE16(h.headerVersion).BE32(headerSize).BE16(h.flavor).BE32(h.codedFrameSize);
  b.BE32(audioBytes).BE32(h.extra32).BE32(h.bitRateValue).BE16(h.interleaveFactor).BE16(h.frameSize);
  b.BE32(h.extra44);
  if (IsVersion5(h)) {
    // These six bytes move the sample rate from offset 48, its place in version 4, to 54, counted
    // from the signature.
    b.Raw(std::string(6, '\0'));
    b.BE16(h.sampleRate).BE16(h.extra50).BE16(h.bitsPerSample).BE16(h.channels);
    b.Raw(FourBytes(h.interleaverId)).Raw(FourBytes(h.codecName));
    b.BE16(h.extraWord).U8(h.extraByte).U8(0);
    b.BE32(h.codecDataLength.value_or(static_cast<uint32_t>(h.codecData.size()))).Raw(h.codecData);
    return b;
  }
  // Version 4 stores both codes with a length byte, so the header's length varies with them.
  b.BE16(h.sampleRate).BE16(h.extra50).BE16(h.bitsPerSample).BE16(h.channels);
  b.Text8(h.interleaverId).Text8(h.codecName);
  return b;
}

std::string FileHeader(const RaHeader& h, size_t audioSize) {
  const uint32_t audioBytes = h.audioBytes.value_or(static_cast<uint32_t>(audioSize));
  auto build = [&](uint32_t headerSize) {
    Bytes b;
    b.Tag(".ra\xFD").Raw(HeaderFields(h, headerSize, audioBytes).str());
    if (!IsVersion5(h)) b.BE16(h.extraWord).U8(h.extraByte);  // version 5 has them before its codec data
    b.Text8(h.title).Text8(h.author).Text8(h.copyright).Raw(h.trailer);
    return b.str();
  };
  // The data begin at headerSize + 16; the header's own length does not
  // depend on the value stored, so one pass measures it.
  const std::string measured = build(0);
  // With the default RaHeader the header measures 73 bytes, so 57 is stored.
  return build(h.headerSize.value_or(static_cast<uint32_t>(measured.size() - 16)));
}

}  // namespace

std::string RaFileHeader(const RaHeader& header, size_t audioSize) { return FileHeader(header, audioSize); }

std::string RaFile(const RaHeader& header, const std::string& audio) {
  return FileHeader(header, audio.size()) + audio;
}

std::string EmbeddedRaHeader(const RaHeader& header, const std::string& after) {
  Bytes b;
  // Nothing is measured here: unless set, the header size and audio bytes are stored as 0. The
  // file-mode texts and trailer are left out.
  b.Tag(".ra\xFD").Raw(HeaderFields(header, header.headerSize.value_or(0), header.audioBytes.value_or(0)).str());
  b.Raw(after);
  return b.str();
}

RaHeader Version5Header() {
  RaHeader h;
  h.version = 0x00050000;
  h.formatTag = ".ra5";
  h.headerVersion = 5;
  return h;
}

RaHeader Version5StreamHeader(const char* codec, const char* interleaver, uint16_t factor, uint16_t frameSize,
                              uint16_t subPacketSize, uint16_t sampleRate, uint16_t channels,
                              const std::string& codecData, uint16_t flavor) {
  RaHeader h = Version5Header();
  h.codecName = codec;
  h.interleaverId = interleaver;
  h.interleaveFactor = factor;
  h.frameSize = frameSize;
  h.codedFrameSize = frameSize;
  // Widened before the shift, because a uint16_t would be promoted to int and a large value would
  // overflow it. A size of 29 is stored as 00 1D 00 00.
  h.extra44 = uint32_t{subPacketSize} << 16;
  h.sampleRate = sampleRate;
  h.channels = channels;
  h.codecData = codecData;
  h.flavor = flavor;
  return h;
}

RaHeader TwentyEightStreamHeader() {
  RaHeader h;
  h.codecName = "28_8";
  h.interleaverId = "Int4";
  h.interleaveFactor = 12;
  // Each stored frame holds six coded frames of 38 bytes, so a group of 12 carries 72.
  h.frameSize = 228;
  h.codedFrameSize = 38;
  h.flavor = 2;
  return h;
}

RaHeader SiprStreamHeader() {
  RaHeader h;
  h.codecName = "sipr";
  h.interleaverId = "sipr";
  h.interleaveFactor = 6;
  h.frameSize = 232;
  h.codedFrameSize = 232;
  h.extra44 = 29u << 16;
  return h;
}

std::string RaVersion3File(const RaVersion3& h, const std::string& audio) {
  Bytes texts;
  texts.Text8(h.title).Text8(h.author).Text8(h.copyright).Text8(h.comment);
  if (h.withCode) texts.U8(0).Text8("lpcJ");
  // The size counts what follows its own field: ten zero bytes, the four-byte data size and the
  // texts. With empty texts and the code that is 10 + 4 + 10 = 24.
  const uint16_t headerSize = h.headerSize.value_or(static_cast<uint16_t>(10 + 4 + texts.size()));
  Bytes b;
  b.Tag(".ra\xFD").BE16(3).BE16(headerSize).Raw(std::string(10, '\0'));
  b.BE32(h.dataSize.value_or(static_cast<uint32_t>(audio.size()))).Raw(texts.str());
  return b.str() + audio;
}

std::string GenrGroup(const std::vector<std::string>& packets, size_t rows, size_t perFrame) {
  std::string stored;
  for (size_t y = 0; y < rows; ++y) {
    // Even stored frames take the first half of the rows, odd ones the second. With 5 rows, y = 0
    // to 4 gives rows 0, 3, 1, 4, 2. The call to at() below throws if fewer than rows × perFrame
    // packets are given.
    const size_t row = (y % 2 == 0 ? 0 : (rows + 1) / 2) + y / 2;
    for (size_t x = 0; x < perFrame; ++x) stored += packets.at(rows * x + row);
  }
  return stored;
}

std::string VariableFrameBlock(const std::vector<std::string>& frames) {
  Bytes b;
  // Each size takes 16 bits, so three frames store 48. The field itself has 16 bits, which limits
  // a block to 4095 frames.
  b.BE16(static_cast<uint16_t>(16 * frames.size()));
  for (const std::string& frame : frames) b.BE16(static_cast<uint16_t>(frame.size()));
  for (const std::string& frame : frames) b.Raw(frame);
  return b.str();
}

std::vector<std::string> AdtsFramePayloads(const std::string& adts) {
  std::vector<std::string> frames;
  for (size_t i = 0; i + 7 <= adts.size();) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(adts[i + k]); };
    // The 13-bit length covers header and payload: two low bits of byte 3, all of byte 4, three
    // high bits of byte 5. Bytes 0x80, 0x2E, 0x7F give 0 + 368 + 3 = 371.
    const size_t length = (size_t{b(3)} & 3) << 11 | size_t{b(4)} << 3 | b(5) >> 5;
    const size_t header = (b(1) & 1) ? 7 : 9;  // without or with its CRC
    // Besides ending at a cut frame, this guarantees progress: a length of 0 would otherwise
    // repeat the same position forever.
    if (length <= header || i + length > adts.size()) break;
    frames.push_back(adts.substr(i + header, length - header));
    i += length;
  }
  return frames;
}

std::vector<RmPacket> FramesToPackets(uint16_t stream, const std::string& audio, size_t frameSize, int groupFrames,
                                      uint32_t millisecondsPerGroup) {
  std::vector<RmPacket> packets;
  // frameSize must not be 0, or the offset would never advance; groupFrames must be positive, as
  // it divides below.
  for (size_t offset = 0, index = 0; offset < audio.size(); offset += frameSize, ++index) {
    RmPacket packet;
    packet.stream = stream;
    packet.payload = audio.substr(offset, frameSize);
    // With 12 frames a group and 20 ms, frame 12 starts group 1 with timestamp 20 and flag 2;
    // frame 13 has the same timestamp and flag 0.
    const size_t group = index / static_cast<size_t>(groupFrames);
    packet.timestamp = static_cast<uint32_t>(group * millisecondsPerGroup);
    packet.flags = index % static_cast<size_t>(groupFrames) == 0 ? 2 : 0;
    packets.push_back(packet);
  }
  return packets;
}

RmFile& RmFile::Chunk(const char* id, const std::string& body, std::optional<uint32_t> size, uint16_t version) {
  Bytes b;
  // The stored size includes the chunk's own ten header bytes: id, size and version.
  b.Tag(id).BE32(size.value_or(static_cast<uint32_t>(10 + body.size()))).BE16(version).Raw(body);
  data_ += b.str();
  return *this;
}

RmFile& RmFile::Raw(const std::string& bytes) {
  data_ += bytes;
  return *this;
}

RmFile& RmFile::Rmf(uint32_t headerCount) { return Chunk(".RMF", Bytes().BE32(0).BE32(headerCount).str()); }

RmFile& RmFile::Prop(uint32_t packetCount) {
  // The body always comes to 40 bytes, so the chunk's stored size is 50.
  Bytes b;
  for (int i = 0; i < 4; ++i) b.BE32(0);  // bit rates and packet sizes
  b.BE32(packetCount);
  for (int i = 0; i < 4; ++i) b.BE32(0);  // duration, preroll, index and data offsets
  b.BE16(1).BE16(0);                      // stream count, flags
  return Chunk("PROP", b.str());
}

RmFile& RmFile::Cont(const std::string& title, const std::string& author, const std::string& copyright,
                     const std::string& comment) {
  return Chunk("CONT", Bytes().Text16(title).Text16(author).Text16(copyright).Text16(comment).str());
}

RmFile& RmFile::Mdpr(uint16_t stream, const std::string& typeSpecific, const std::string& mime,
                     const std::string& name) {
  Bytes b;
  b.BE16(stream);
  // These 28 zero bytes hold the place of fields left unset, putting the name's length byte at
  // offset 30 of the body.
  for (int i = 0; i < 7; ++i) b.BE32(0);
  b.Text8(name).Text8(mime).BE32(static_cast<uint32_t>(typeSpecific.size())).Raw(typeSpecific);
  return Chunk("MDPR", b.str());
}

RmFile& RmFile::AudioMdpr(uint16_t stream, const RaHeader& header, const std::string& after) {
  return Mdpr(stream, EmbeddedRaHeader(header, after));
}

RmFile& RmFile::Data(const std::vector<RmPacket>& packets, std::optional<uint32_t> packetCount) {
  Bytes b;
  b.BE32(packetCount.value_or(static_cast<uint32_t>(packets.size()))).BE32(0);
  for (const RmPacket& p : packets) {
    // The 12 bytes are the packet header written below, so a 20-byte payload stores 32. Payloads
    // above 65523 bytes would not fit the field.
    const uint16_t length = p.length.value_or(static_cast<uint16_t>(12 + p.payload.size()));
    b.BE16(p.version).BE16(length).BE16(p.stream).BE32(p.timestamp).U8(p.group).U8(p.flags).Raw(p.payload);
  }
  return Chunk("DATA", b.str());
}

std::string WriteFixture(const std::string& name, const std::string& bytes) {
  const std::string path = ScratchDir() + "/" + name;
  WriteWholeFile(path, bytes);
  return path;
}

std::string RandomBytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  // The added 1 keeps seed 0 from giving state 0, which the xorshift steps below could never
  // leave.
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace tonvert::test
