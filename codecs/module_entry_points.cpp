// The entry points of a codec module, over the one decoder the module keeps as
// process-wide state. What differs between codecs comes from ThisCodec().
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "codecs/avcodec_decoder.h"
#include "codecs/codec_module.h"
#include "codecs/module_export.h"
#include "codecs/ra_codec_abi.h"

namespace codecs {
namespace {

struct ModuleState {
  bool initialised = false;
  CodecFormat format{};
  uint32_t flavor = kNoFlavor;
  // What SetCodecData gave: the decoder's setup and the coded packet size.
  std::vector<uint8_t> setup;
  uint32_t setupPacketSize = 0;
  bool setupGiven = false;
  AvDecoder decoder;
  // A byte stream's bytes not yet decoded: the start of a packet that
  // continues in the next frame, and an odd byte of a swapped stream waiting
  // for its partner.
  std::vector<uint8_t> pending;
  bool hasCarriedByte = false;
  uint8_t carriedByte = 0;
  // Bytes of the byte stream passed over since its last packet, where no
  // packet began, and the longest packet found: the measure of what they lost.
  uint64_t skippedBytes = 0;
  uint32_t longestPacket = 0;
};

ModuleState state;

bool OpenDecoder() {
  const CodecModule& codec = ThisCodec();
  if (codec.needsCodecData) {
    if (!state.setupGiven) return false;
    return OpenAvDecoder(state.decoder, codec.codecId, state.format, static_cast<int>(state.setupPacketSize),
                         state.setup.data(), state.setup.size(), codec.downmixes);
  }
  const uint32_t packetSize = codec.packetSize != nullptr ? codec.packetSize(state.format, state.flavor) : 0;
  return OpenAvDecoder(state.decoder, codec.codecId, state.format, static_cast<int>(packetSize), nullptr, 0,
                       codec.downmixes);
}

void CloseDecoder() {
  CloseAvDecoder(state.decoder);
  state.pending.clear();
  state.hasCarriedByte = false;
  state.skippedBytes = 0;
  state.longestPacket = 0;
}

// The call's whole packets; a packet cut short at its end (at least half of
// it there) is lost, fewer bytes are stray ones that carry no packet.
void DecodeWholePackets(const uint8_t* in, uint32_t inLength, PcmOutput& out) {
  const uint32_t packetSize = ThisCodec().packetSize(state.format, state.flavor);
  if (packetSize == 0) return;
  uint32_t offset = 0;
  for (; inLength - offset >= packetSize; offset += packetSize)
    DecodePacket(state.decoder, in + offset, static_cast<int>(packetSize), out);
  if ((inLength - offset) * 2 >= packetSize) NoteLostPacket(state.decoder, out);
}

// True when a coded frame begins `from` bytes into a call's bytes taken after
// `lead` (an odd byte carried, or nothing), their words swapped from the
// first of them where the codec wants it.
bool FrameBeginsAt(const uint8_t* lead, size_t leadLength, const uint8_t* in, uint32_t inLength, size_t from) {
  uint8_t head[kHeaderBytes];
  for (size_t i = 0; i < kHeaderBytes; ++i) {
    const size_t at = ThisCodec().swapsBytes ? (from + i) ^ 1 : from + i;
    if (at >= leadLength + inLength) return false;
    head[i] = at < leadLength ? lead[at] : in[at - leadLength];
  }
  return ThisCodec().frameLengthAt(head, kHeaderBytes) != 0;
}

// True when the call's bytes, after the odd byte carried, continue the frame
// whose start is pending: they end inside it, where no frame after it can be
// looked for, or they complete it and another frame begins right after it.
bool ContinuesPendingFrame(const uint8_t* in, uint32_t inLength) {
  if (state.pending.size() < kHeaderBytes) return false;
  const uint32_t length = ThisCodec().frameLengthAt(state.pending.data(), state.pending.size());
  if (length <= state.pending.size()) return false;
  const size_t carried = state.hasCarriedByte ? 1 : 0;
  const size_t missing = length - state.pending.size();
  if (missing + kHeaderBytes > carried + inLength) return true;
  return FrameBeginsAt(&state.carriedByte, carried, in, inLength, missing);
}

// Appends the call's bytes to the pending ones, swapping the bytes of every
// 16-bit word where the codec wants it. A call that begins a frame of its own
// (and does not continue the pending one) is a packet of its own: what an
// earlier one left (the start of a frame cut short, an odd byte) was that
// packet's damage, dropped, never paired with these bytes; a frame cut short
// is lost. Otherwise the bytes continue the stream where the last call
// ended, its odd byte first.
void AppendToPending(const uint8_t* in, uint32_t inLength, PcmOutput& out) {
  if ((!state.pending.empty() || state.hasCarriedByte) && !ContinuesPendingFrame(in, inLength) &&
      FrameBeginsAt(nullptr, 0, in, inLength, 0)) {
    if (state.pending.size() >= kHeaderBytes) {
      NoteLostPacket(state.decoder, out);
    } else {
      state.skippedBytes += state.pending.size();
    }
    state.pending.clear();
    state.hasCarriedByte = false;
  }
  const size_t start = state.pending.size();
  if (state.hasCarriedByte) state.pending.push_back(state.carriedByte);
  state.pending.insert(state.pending.end(), in, in + inLength);
  state.hasCarriedByte = false;
  if (!ThisCodec().swapsBytes) return;
  if ((state.pending.size() - start) % 2 != 0) {
    state.hasCarriedByte = true;
    state.carriedByte = state.pending.back();
    state.pending.pop_back();
  }
  for (size_t i = start; i + 1 < state.pending.size(); i += 2) {
    const uint8_t first = state.pending[i];
    state.pending[i] = state.pending[i + 1];
    state.pending[i + 1] = first;
  }
}

// Counts the packets a stretch of skipped bytes held: as many as packets of
// the longest length found fill it, to the nearest (a few stray bytes hold
// none), once a packet has been found to measure it by.
void NoteSkippedBytes(PcmOutput& out) {
  if (state.skippedBytes == 0 || state.longestPacket == 0) return;
  const uint64_t packets = (state.skippedBytes + state.longestPacket / 2) / state.longestPacket;
  for (uint64_t i = 0; i < packets; ++i) NoteLostPacket(state.decoder, out);
  state.skippedBytes = 0;
}

// Decodes every whole packet of the pending bytes; bytes where no packet
// begins are skipped and their packets counted lost, a packet's incomplete
// start waits for the next frame.
void DecodeByteStream(const uint8_t* in, uint32_t inLength, PcmOutput& out) {
  AppendToPending(in, inLength, out);
  const uint8_t* data = state.pending.data();
  const size_t size = state.pending.size();
  size_t position = 0;
  while (size - position >= kHeaderBytes) {
    const uint32_t length = ThisCodec().frameLengthAt(data + position, size - position);
    if (length == 0) {
      ++position;
      ++state.skippedBytes;
      continue;
    }
    if (size - position < length) break;
    DecodePacket(state.decoder, data + position, static_cast<int>(length), out);
    state.longestPacket = std::max(state.longestPacket, length);
    NoteSkippedBytes(out);
    position += length;
  }
  state.pending.erase(state.pending.begin(), state.pending.begin() + static_cast<std::ptrdiff_t>(position));
}

}  // namespace
}  // namespace codecs

using namespace codecs;

RA_MODULE_EXPORT uint32_t InitDecoder(CodecFormat* format) {
  if (state.initialised) {
    CloseDecoder();
    state.initialised = false;
  }
  if (format == nullptr || !ThisCodec().accepts(*format)) return 1;
  state.format = *format;
  state.flavor = kNoFlavor;
  state.setup.clear();
  state.setupPacketSize = 0;
  state.setupGiven = false;
  // A codec set up by its stream's data opens when SetCodecData brings them.
  if (!ThisCodec().needsCodecData && !OpenDecoder()) return 2;
  state.initialised = true;
  return 0;
}

RA_MODULE_EXPORT uint32_t SetCodecData(const CodecSetup* setup) {
  if (!state.initialised || setup == nullptr) return 1;
  const CodecModule& codec = ThisCodec();
  if (!codec.needsCodecData) return 0;  // this codec has no setup of its own
  if (setup->length < codec.dataSkip || (setup->length != 0 && setup->data == nullptr)) return 1;
  state.setup.assign(setup->data + codec.dataSkip, setup->data + setup->length);
  state.setupPacketSize = setup->packetSize;
  state.setupGiven = true;
  CloseDecoder();
  return OpenDecoder() ? 0 : 2;
}

RA_MODULE_EXPORT void SetFlavor(uint32_t flavor) {
  if (!state.initialised) return;
  state.flavor = flavor;
  if (ThisCodec().reopensAtFlavor) {
    CloseDecoder();
    OpenDecoder();
  }
}

RA_MODULE_EXPORT uint32_t Decode(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outCount,
                                 uint32_t /*flags*/) {
  if (outCount == nullptr) return 0;
  *outCount = 0;
  if (!state.initialised || in == nullptr || out == nullptr) return 0;
  if (state.decoder.context == nullptr && !OpenDecoder()) return 0;
  PcmOutput pcm{out, RA_CODEC_MAX_OUTPUT(inLength), 0, state.format.channels};
  if (ThisCodec().needsCodecData)
    DecodePacket(state.decoder, in, static_cast<int>(inLength), pcm);  // one coded packet a call
  else if (ThisCodec().packetSize != nullptr)
    DecodeWholePackets(in, inLength, pcm);
  else
    DecodeByteStream(in, inLength, pcm);
  *outCount = pcm.count;
  return pcm.lost;
}

RA_MODULE_EXPORT void FreeDecoder(void) {
  CloseDecoder();
  state.initialised = false;
  state.flavor = kNoFlavor;
}
