#include "decoding/realmedia_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error_code.h"
#include "core/source_damage.h"
#include "decoding/block_decoding.h"
#include "decoding/generic_deinterleave.h"
#include "decoding/group_reorder.h"
#include "decoding/interleaver.h"
#include "decoding/stream_layout.h"
#include "decoding/variable_frames.h"
#include "formats/field_reader.h"
#include "formats/realmedia.h"
#include "formats/realmedia_walk.h"
#include "platform/file.h"

namespace tonvert {

namespace {

// The largest payload a packet can carry (its length is 16-bit).
constexpr uint32_t kMaxPayload = 0xFFFF - kPacketHeaderSize;

// One call's reading of the stream: where the data go, the buffers and how
// far the decoding has come.
struct Reading {
  platform::File* input;
  const DecodeTarget& target;
  StreamInfo& info;
  const BoundCodec& codec;
  SourceDamage& damage;
  uint64_t groupBytes;  // interleaved: the group; not interleaved: the largest frame
  std::vector<uint8_t> group{};
  std::vector<uint8_t> gather{};
  std::vector<uint8_t> pcm{};
  uint16_t frameIndex = 0;    // frames of the current group collected so far
  uint64_t presentBytes = 0;  // payload bytes of the current group that were there
  uint32_t groupChunk = 0;    // the DATA chunk of the current group
  uint64_t unitsDone = 0;     // groups, or payload bytes when not interleaved
  uint64_t unitsExpected = 0;
  uint64_t streamPackets = 0;
  bool firstPacketStartsGroup = false;
  bool marksGroupStarts = false;      // only the first packet of each group carries the flag
  bool waitForGroupStart = false;     // after a gap: the group whose start was lost is left out
  uint64_t skippedForGroupStart = 0;  // packets left out while waiting for a group's start
  // After a gap inside a group of a stream that flags its groups' starts,
  // the packets up to the next start are the group's last ones: they are
  // gathered apart (past the group's bytes) and placed at its end.
  bool gatheringTail = false;
  uint16_t tailFrames = 0;
  // What places a packet after a gap: the end and timestamp of the stream's
  // last packet, and whether its packets so far stood end to end and shared
  // their group's timestamp.
  int64_t lastEnd = -1;
  uint32_t lastTimestamp = 0;
  bool packetsAdjoin = true;
  bool groupsShareTimestamps = true;
  DecodeTally& tally;
  Outcome failure{};  // the first failure; nothing is read or decoded after it
};

// Refuses what the packet loop cannot gather within its buffers (the job has
// refused it already; the reader never reads outside its buffers whoever
// calls it), and writes the slice geometry.
ErrorCode SetGeometry(StreamInfo& info) {
  if (!StreamLayoutSupported(info)) return kErrUnsupportedLayout;
  // genr groups are cut into their coded packets, not into slices.
  if (!IsInterleaved(info) || UsesGenericInterleaver(info)) return kNoError;
  const uint32_t groupBytes = uint32_t{info.interleaveFactor} * info.frameSize;
  const uint32_t sliceSize = GroupSliceSize(info.interleaveFactor, groupBytes);
  const bool slices = info.interleaveFactor == 6 || info.interleaveFactor == 12;
  info.sliceSize = sliceSize;
  info.sliceCount = slices ? static_cast<uint16_t>(groupBytes / sliceSize) : 0;
  return kNoError;
}

// Decodes one group: the frames of an interleaved group after restoring
// their order, or the single frame of frameBytes bytes.
ErrorCode DecodeGroupFrames(Reading& reading, uint32_t frameBytes) {
  const StreamInfo& info = reading.info;
  PcmSink& sink = reading.target.sink;
  uint32_t count = 0;
  if (HasVariableFrames(info)) {
    return DecodeVariableFrames(sink, reading.codec, reading.group.data(), frameBytes, reading.pcm, reading.tally);
  }
  if (!IsInterleaved(info)) {
    return DecodeAndDeliver(sink, reading.codec, reading.group.data(), frameBytes, reading.pcm, count, reading.tally);
  }
  if (UsesGenericInterleaver(info)) {
    return DecodeGenericGroup(sink, reading.codec, reading.group.data(), reading.gather, reading.pcm, info,
                              reading.tally);
  }
  ReorderGroup(reading.group.data(), reading.gather.data(), static_cast<uint32_t>(reading.groupBytes),
               info.interleaveFactor);
  for (uint16_t i = 0; i < info.interleaveFactor; ++i) {
    if (const ErrorCode code = DecodeAndDeliver(sink, reading.codec, reading.gather.data() + size_t{i} * info.frameSize,
                                                info.frameSize, reading.pcm, count, reading.tally)) {
      return code;
    }
  }
  return kNoError;
}

void DecodeRealMediaGroup(Reading& reading, uint32_t frameBytes) {
  reading.failure = DecodeGroupFrames(reading, frameBytes);
}

// Ends the current group. A whole group is decoded; one with missing bytes
// (empty or short packets, frames lost in a damaged stretch) is decoded from
// what is there, zero-filled, only when at least half of its bytes are
// there, so that the output stays in proportion to the data read.
void CloseGroup(Reading& reading) {
  const StreamInfo& info = reading.info;
  if (reading.frameIndex == 0 || !reading.failure.Done()) return;
  const size_t filled = size_t{reading.frameIndex} * info.frameSize;
  std::memset(reading.group.data() + filled, 0, reading.group.size() - filled);
  const uint64_t present = reading.presentBytes;
  reading.frameIndex = 0;
  reading.presentBytes = 0;
  if (present * 2 < reading.groupBytes) {
    ++reading.damage.groupsDropped;
    return;
  }
  if (present < reading.groupBytes) ++reading.damage.groupsPartial;
  reading.damage.audioBytesConverted += present;
  ++reading.unitsDone;
  SetProgress(reading.target.progress, reading.unitsDone, reading.unitsExpected);
  DecodeRealMediaGroup(reading, info.frameSize);
}

// Frames of a group that its DATA chunk ends before completing are dropped:
// a group never continues into the next chunk.
void DropGroup(Reading& reading) {
  if (reading.frameIndex == 0) return;
  ++reading.damage.groupsDropped;
  reading.frameIndex = 0;
  reading.presentBytes = 0;
}

// Places the frames gathered after a gap at the end of their group, the
// frames lost in the gap zero-filled between, and ends the group.
void PlaceTail(Reading& reading) {
  if (!reading.gatheringTail) return;
  const uint32_t frameSize = reading.info.frameSize;
  const uint16_t factor = reading.info.interleaveFactor;
  const uint16_t kept = std::min<uint16_t>(reading.tailFrames, static_cast<uint16_t>(factor - reading.frameIndex));
  const uint8_t* tail =
      reading.group.data() + reading.groupBytes + static_cast<size_t>(reading.tailFrames - kept) * frameSize;
  uint8_t* end = reading.group.data() + static_cast<size_t>(factor - kept) * frameSize;
  const size_t head = size_t{reading.frameIndex} * frameSize;
  std::memset(reading.group.data() + head, 0, static_cast<size_t>(factor - kept) * frameSize - head);
  std::memmove(end, tail, size_t{kept} * frameSize);
  reading.gatheringTail = false;
  reading.tailFrames = 0;
  reading.frameIndex = factor;
  CloseGroup(reading);
}

// The packets left out while waiting for a group's start make groups left
// out, a group for each interleave factor's packets begun.
void CountGroupsSkipped(Reading& reading) {
  const uint64_t factor = reading.info.interleaveFactor;
  reading.damage.groupsDropped += static_cast<uint32_t>((reading.skippedForGroupStart + factor - 1) / factor);
  reading.skippedForGroupStart = 0;
}

// Learns from the stream's first two packets whether it flags the start of
// each group (the first flagged, the second not). When a damaged stretch
// took its first packets, it learns from its first flagged packet on.
void NoteGroupFlags(Reading& reading, const WalkPacket& packet) {
  const bool flagged = StartsGroup(packet.header);
  if (reading.streamPackets == 0 && !flagged && (packet.afterGap || reading.gatheringTail)) return;
  if (reading.streamPackets == 0) reading.firstPacketStartsGroup = flagged;
  if (reading.streamPackets == 1) reading.marksGroupStarts = reading.firstPacketStartsGroup && !flagged;
  ++reading.streamPackets;
}

// Learns whether the stream's packets stand end to end and share their
// group's timestamp, from the packets that no gap parts.
void NoteLayout(Reading& reading, const WalkPacket& packet) {
  if (reading.lastEnd >= 0 && !packet.afterGap) {
    if (packet.position != reading.lastEnd) reading.packetsAdjoin = false;
    const bool startsGroup = StartsGroup(packet.header);
    if (!startsGroup && packet.header.timestamp != reading.lastTimestamp) reading.groupsShareTimestamps = false;
  }
  reading.lastEnd = packet.position + packet.header.length;
  reading.lastTimestamp = packet.header.timestamp;
}

// After a gap in a stream of adjoining packets of one length, each stamped
// with its group's time: the place of the packet, counted from the current
// group's first frame, from the packets the gap's bytes held; false when
// the bytes or the timestamp disagree (the gap held something else).
bool PlaceAfterGap(const Reading& reading, const WalkPacket& packet, uint64_t& place) {
  const StreamInfo& info = reading.info;
  if (!reading.marksGroupStarts || !reading.packetsAdjoin || !reading.groupsShareTimestamps) return false;
  const int64_t length = packet.header.length;
  const int64_t gap = packet.position - reading.lastEnd;
  if (packet.payloadSize != info.frameSize || gap <= 0 || gap % length != 0) return false;
  place = reading.frameIndex + static_cast<uint64_t>(gap / length);
  const bool sameGroup = place < info.interleaveFactor && reading.frameIndex > 0;
  const bool startsGroup = StartsGroup(packet.header);
  if (startsGroup != (place % info.interleaveFactor == 0)) return false;
  return sameGroup == (packet.header.timestamp == reading.lastTimestamp);
}

// Puts the packet after a gap in its place: the group before it ends
// (weighed by the half-present rule) when the gap held that group's end, and
// the frames lost before it in its own group are zero-filled.
void MoveToPlace(Reading& reading, uint64_t place) {
  const uint16_t factor = reading.info.interleaveFactor;
  if (place >= factor) CloseGroup(reading);
  const uint16_t slot = static_cast<uint16_t>(place % factor);
  if (slot < reading.frameIndex) return;  // a failure kept the group: nothing more is taken
  const size_t from = size_t{reading.frameIndex} * reading.info.frameSize;
  std::memset(reading.group.data() + from, 0, size_t{slot} * reading.info.frameSize - from);
  reading.frameIndex = slot;
}

// Where the group of an interleaved packet stands before its frame is
// taken; false when the packet is left out (its group's start was lost).
// In a stream that flags its groups' starts, a group is its packets from one
// flag to the next: a group start ends a group that a lost packet left
// short, and a packet past a group's last frame (a packet repeated, or a
// group whose start was lost) waits for the next start, so that no packet
// is placed in a group that is not its own.
bool PlaceInGroup(Reading& reading, const WalkPacket& packet) {
  // The stream's first packet after a gap, unflagged: the end of a group whose start was lost.
  const bool lostFirstStart = reading.streamPackets == 0 && packet.afterGap;
  NoteGroupFlags(reading, packet);
  uint64_t place = 0;
  const bool placed = packet.afterGap && !reading.waitForGroupStart && !reading.gatheringTail &&
                      packet.dataChunk == reading.groupChunk && PlaceAfterGap(reading, packet, place);
  // A packet stamped with a time other than its group's, after a gap, is not that group's end.
  const bool laterGroupByTime =
      reading.groupsShareTimestamps && reading.lastEnd >= 0 && packet.header.timestamp != reading.lastTimestamp;
  NoteLayout(reading, packet);
  if (placed) {
    MoveToPlace(reading, place);
    if (reading.frameIndex == 0) reading.groupChunk = packet.dataChunk;
    return true;
  }
  const bool startsGroup = StartsGroup(packet.header);
  const bool sameChunk = packet.dataChunk == reading.groupChunk;
  if (reading.gatheringTail) {
    // Another gap inside the tail leaves it gathering: the group ends at its start.
    if (!startsGroup && sameChunk) return true;
    PlaceTail(reading);
  }
  if (reading.frameIndex > 0 && !sameChunk) DropGroup(reading);
  if (packet.afterGap && (reading.marksGroupStarts || lostFirstStart) && !startsGroup && !laterGroupByTime) {
    // A gap inside a group: what follows it to the next start is its end.
    reading.gatheringTail = true;
    if (reading.frameIndex == 0) reading.groupChunk = packet.dataChunk;
    return true;
  }
  if (packet.afterGap || (reading.marksGroupStarts && startsGroup && reading.frameIndex > 0)) CloseGroup(reading);
  if (packet.afterGap || (reading.marksGroupStarts && !startsGroup && reading.frameIndex == 0)) {
    reading.waitForGroupStart = reading.marksGroupStarts;
  }
  if (reading.waitForGroupStart) {
    if (!startsGroup) {
      ++reading.skippedForGroupStart;
      return false;
    }
    reading.waitForGroupStart = false;
    CountGroupsSkipped(reading);
  }
  if (reading.frameIndex == 0) reading.groupChunk = packet.dataChunk;
  return true;
}

// The payload of a packet of the selected stream; the file is at its first
// byte, and the payload lies inside the file.
void TakePayload(Reading& reading, const WalkPacket& packet) {
  const StreamInfo& info = reading.info;
  const uint32_t payload = packet.payloadSize;
  size_t read = 0;
  if (!IsInterleaved(info)) {
    reading.failure = ReadSource(reading.input, reading.group.data(), payload, read);
    if (!reading.failure.Done() || read == 0) return;  // an empty packet holds no frame
    reading.unitsDone += read;
    reading.damage.audioBytesConverted += read;
    SetProgress(reading.target.progress, reading.unitsDone, reading.unitsExpected);
    DecodeRealMediaGroup(reading, static_cast<uint32_t>(read));
    return;
  }
  // A frame is frameSize bytes: a shorter payload is zero-filled, a longer one cut.
  const size_t slot =
      reading.gatheringTail ? reading.groupBytes / info.frameSize + reading.tailFrames : reading.frameIndex;
  uint8_t* frame = reading.group.data() + slot * info.frameSize;
  reading.failure = ReadSource(reading.input, frame, std::min<uint32_t>(payload, info.frameSize), read);
  if (!reading.failure.Done()) return;
  std::memset(frame + read, 0, info.frameSize - read);
  reading.presentBytes += read;
  if (reading.gatheringTail) {
    // A tail that fills the group leaves no frame lost in the gap.
    if (reading.frameIndex + ++reading.tailFrames == info.interleaveFactor) PlaceTail(reading);
    return;
  }
  if (++reading.frameIndex == info.interleaveFactor) CloseGroup(reading);
}

Outcome DecodePackets(platform::File* input, StreamInfo& info, const BoundCodec& codec, const DecodeTarget& target,
                      SourceDamage& damage, DecodeTally& tally, const RealMediaPackets* packets) {
  if (const ErrorCode code = SetGeometry(info)) return code;
  const bool interleaved = IsInterleaved(info);
  const uint64_t groupBytes = interleaved ? uint64_t{info.interleaveFactor} * info.frameSize : kMaxPayload;
  Reading reading{.input = input,
                  .target = target,
                  .info = info,
                  .codec = codec,
                  .damage = damage,
                  .groupBytes = groupBytes,
                  .tally = tally};
  size_t pcmBytes = 0;
  // An interleaved group's buffer holds the frames gathered after a gap too.
  if (const ErrorCode code = AllocateBuffer(interleaved ? 2 * groupBytes : groupBytes, reading.group)) return code;
  if (const ErrorCode code = AllocateBuffer(interleaved ? groupBytes : 0, reading.gather)) return code;
  if (const ErrorCode code = PcmBufferSize(info, codec, interleaved ? info.frameSize : kMaxPayload, pcmBytes)) {
    return code;
  }
  if (const ErrorCode code = AllocateBuffer(pcmBytes, reading.pcm)) return code;
  if (platform::FileLength(input) < 0) return Outcome::Of(FailedSide::Source, kErrReadFile);
  reading.unitsExpected = interleaved ? info.audioBytes / groupBytes : info.audioBytes;

  if (reading.unitsExpected != 0) {
    // False once the reading has to end: a stop, or a failure.
    const auto take = [&reading, &target, input, interleaved](const WalkPacket& packet) {
      if (interleaved && !PlaceInGroup(reading, packet)) return reading.failure.Done();
      if (!reading.failure.Done()) return false;
      if (StopRequested(target.stopRequested)) {
        reading.failure = Outcome::Stop();
        return false;
      }
      reading.failure = SeekSource(input, packet.position + kPacketHeaderSize);
      if (reading.failure.Done()) TakePayload(reading, packet);
      return reading.failure.Done();
    };
    bool endsEarly = false;
    if (packets != nullptr && packets->complete) {
      // The walk that classified the source found these: it is not walked again.
      for (const WalkPacket& packet : packets->packets) {
        if (!take(packet)) break;
      }
      endsEarly = packets->endsEarly;
    } else {
      RealMediaWalk walk;
      BeginWalk(walk, input, info.audioStream, target.stopRequested);
      WalkPacket packet;
      while (NextPacket(walk, packet) && take(packet)) {
      }
      if (walk.stopped && reading.failure.Done()) reading.failure = Outcome::Stop();
      endsEarly = walk.damage.endsEarly;
    }
    if (!reading.failure.Done()) return reading.failure;
    // The walk ends quietly where a read or a seek fails: the source was not read to its end.
    if (platform::FileHasFailed(input)) return Outcome::Of(FailedSide::Source, kErrReadFile);
    // A file cut short ends inside a group that is missing its last
    // packets: it is decoded when half of it is there. A whole file's last
    // frames that make no group are dropped.
    PlaceTail(reading);
    if (endsEarly) {
      CloseGroup(reading);
    } else {
      DropGroup(reading);
    }
    CountGroupsSkipped(reading);
  }
  return reading.failure;
}

}  // namespace

Outcome DecodeRealMedia(platform::File* input, StreamInfo& info, const BoundCodec& codec, const DecodeTarget& target,
                        SourceDamage& damage, uint64_t& total, const RealMediaPackets* packets) {
  DecodeTally tally;
  const Outcome outcome = DecodePackets(input, info, codec, target, damage, tally, packets);
  total = tally.pcmBytes;
  damage.secondsLostInFrames += SecondsLost(tally, codec);
  return outcome;
}

}  // namespace tonvert
