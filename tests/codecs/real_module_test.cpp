// The codec modules on libavcodec, driven through their entry points and
// compared with what the peer (ffmpeg) decodes from a file carrying the same
// coded frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/pcm_conversion.h"
#include "tests/codecs/module_decoding.h"
#include "tests/codecs/module_handle.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

constexpr CodecFormat kMono8000{8000, 16, 1};

// After the codec name the peer expects two bytes, one byte and a 32-bit
// length of codec data (none here).
const std::string kAfterCodecName(7, '\0');

// A .rm file whose one audio stream carries `audio` as frames of
// header.frameSize bytes, one frame per packet.
std::string RmFixture(const std::string& name, const RaHeader& header, const std::string& audio) {
  const std::vector<RmPacket> packets = FramesToPackets(0, audio, header.frameSize, header.interleaveFactor);
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, header, kAfterCodecName).Data(packets);
  return WriteFixture(name, file.str());
}

// ---------------------------------------------------------------------------

struct FormatCase {
  const char* codec;
  CodecFormat format;
  bool accepted;
};

TEST(CodecModules, InitDecoderAcceptsOnlyWhatTheCodecDelivers) {
  const std::vector<FormatCase> cases = {
      {"lpcJ", {8000, 16, 1}, true},   {"lpcJ", {8000, 8, 1}, false},   {"lpcJ", {8000, 16, 2}, false},
      {"lpcJ", {11025, 16, 1}, false}, {"28_8", {8000, 16, 1}, true},   {"28_8", {16000, 16, 1}, false},
      {"28_8", {8000, 16, 2}, false},  {"sipr", {8000, 16, 1}, true},   {"sipr", {16000, 16, 1}, true},
      {"sipr", {22050, 16, 1}, false}, {"sipr", {16000, 16, 2}, false}, {"sipr", {8000, 8, 1}, false},
      {"dnet", {48000, 16, 2}, true},  {"dnet", {44100, 16, 1}, true},  {"dnet", {32000, 16, 2}, true},
      {"dnet", {22050, 16, 2}, true},  {"dnet", {24000, 16, 2}, true},  {"dnet", {16000, 16, 1}, true},
      {"dnet", {12000, 16, 1}, true},  {"dnet", {11025, 16, 2}, true},  {"dnet", {8000, 16, 1}, true},
      {"dnet", {22000, 16, 2}, false}, {"dnet", {96000, 16, 2}, false}, {"dnet", {6000, 16, 1}, false},
      {"dnet", {44100, 8, 2}, false},  {"dnet", {44100, 16, 6}, false}, {"dnet", {44100, 16, 0}, false},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codec << " " << c.format.sampleRate << " Hz " << c.format.bitsPerSample
                                    << " bits " << c.format.channels << " channels");
    ModuleHandle m(c.codec);
    ASSERT_NE(m.library, nullptr);
    CodecFormat format = c.format;
    EXPECT_EQ(m.initDecoder(&format) == 0, c.accepted);
    m.freeDecoder();
  }
}

struct RestartCase {
  const char* codec;
  CodecFormat format;
  uint32_t flavor;
  size_t frameSize;
};

// The decoder's state starts over: the same stream decodes to the same PCM
// after FreeDecoder and InitDecoder.
TEST(CodecModules, DecodeTheSameAfterFreeDecoderAndInitDecoder) {
  const std::vector<RestartCase> cases = {
      {"lpcJ", kMono8000, 0, 20},
      {"28_8", kMono8000, 2, 228},
      {"sipr", {16000, 16, 1}, 3, 320},
  };
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.codec);
    ModuleHandle m(c.codec);
    const std::string stream = RandomBytes(c.frameSize * 8, 5);
    const std::string first = DecodeStream(m, c.format, c.flavor, stream, c.frameSize);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(DecodeStream(m, c.format, c.flavor, stream, c.frameSize), first);
  }
}

TEST(CodecModules, DecodeWritesNothingWithoutADecoder) {
  ModuleHandle m("lpcJ");
  std::vector<uint8_t> frame(20, 0x55), out(RA_CODEC_MAX_OUTPUT(20));
  uint32_t count = 77;
  m.decode(frame.data(), 20, out.data(), &count, 0xFFFFFFFFu);
  EXPECT_EQ(count, 0u);
  CodecFormat refused{44100, 16, 2};
  EXPECT_NE(m.initDecoder(&refused), 0u);
  count = 77;
  m.decode(frame.data(), 20, out.data(), &count, 0xFFFFFFFFu);
  EXPECT_EQ(count, 0u);
}

TEST(CodecModules, FloatSamplesRoundToNearestAndClip) {
  struct Case {
    float in;
    int16_t out;
  };
  const std::vector<Case> cases = {
      {0.0f, 0},         {0.4f / 32768, 0}, {0.6f / 32768, 1},       {-0.6f / 32768, -1},
      {2.5f / 32768, 2}, {3.5f / 32768, 4}, {1000.5f / 32768, 1000}, {1.0f, 32767},
      {-1.0f, -32768},   {1.7f, 32767},     {-3.0f, -32768},         {32766.6f / 32768, 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(codecs::FloatToS16(c.in), c.out) << c.in * 32768;
}

// ---------------------------------------------------------------------------
// Against the peer.

TEST(PeerDecoding, LpcJ) {
  const std::string dir = ScratchDir();
  const std::string rm = dir + "/speech.rm";
  Ffmpeg("-f lavfi -i 'sine=frequency=310:duration=2,volume=4' -ac 1 -ar 8000 -c:a real_144 -f rm '" + rm + "'");
  const std::string frames = Ffmpeg("-i '" + rm + "' -map 0:a -c copy -f data -");
  ASSERT_EQ(frames.size() % 20, 0u);
  const std::string peer = PeerPcm(rm);
  ASSERT_FALSE(peer.empty());
  ModuleHandle m("lpcJ");
  // One coded frame per Decode, and three per Decode: the same PCM.
  EXPECT_EQ(ComparePcm(DecodeStream(m, kMono8000, 0, frames, 20), peer), "");
  EXPECT_EQ(ComparePcm(DecodeStream(m, kMono8000, 0, frames.substr(0, frames.size() / 60 * 60), 60),
                       peer.substr(0, frames.size() / 60 * 60 * 16)),
            "");
}

TEST(PeerDecoding, TwentyEight) {
  RaHeader h = test::TwentyEightStreamHeader();
  h.interleaverId = "Int0";
  const std::string audio = RandomBytes(228 * 12 * 3, 28);
  const std::string peer = PeerPcm(RmFixture("random.rm", h, audio));
  ModuleHandle m("28_8");
  EXPECT_EQ(peer.size(), audio.size() / 38 * 320);
  EXPECT_EQ(ComparePcm(DecodeStream(m, kMono8000, 2, audio, 228), peer), "");
}

TEST(PeerDecoding, SiprEveryFlavor) {
  const uint16_t subPacketSize[4] = {29, 19, 37, 20};
  for (uint16_t flavor = 0; flavor < 4; ++flavor) {
    SCOPED_TRACE(testing::Message() << "flavor " << flavor);
    RaHeader h;
    h.codecName = "sipr";
    h.interleaverId = "Int0";
    h.flavor = flavor;
    h.sampleRate = flavor == 3 ? 16000 : 8000;
    h.interleaveFactor = 6;
    h.frameSize = static_cast<uint16_t>(16 * subPacketSize[flavor]);
    h.codedFrameSize = h.frameSize;
    h.extra44 = static_cast<uint32_t>(subPacketSize[flavor]) << 16;
    const std::string audio = RandomBytes(size_t{h.frameSize} * 6 * 2, 40 + flavor);
    const std::string peer = PeerPcm(RmFixture("random.rm", h, audio));
    ASSERT_FALSE(peer.empty());
    ModuleHandle m("sipr");
    const CodecFormat format{h.sampleRate, 16, 1};
    EXPECT_EQ(ComparePcm(DecodeStream(m, format, flavor, audio, h.frameSize), peer), "");
  }
}

struct Ac3Case {
  const char* name;
  const char* source;  // lavfi graph
  int sourceChannels;
  uint32_t sampleRate;
  uint16_t channels;  // of the stream, the module's CodecFormat
  size_t frameSize;   // bytes per Decode; AC-3 frames straddle them
  const char* peerInputOptions;
};

// The peer decodes the .rm that ffmpeg's own muxer makes from the AC-3
// (unless the stream has fewer channels than the AC-3: then the decoder's
// downmix, as asked of it, is the reference). Our input is the raw AC-3 with
// its words swapped, as a dnet stream stores it.
TEST(PeerDecoding, Dnet) {
  const std::vector<Ac3Case> cases = {
      {"stereo 44100", "sine=frequency=440:duration=1.5[a];sine=frequency=620:duration=1.5[b];[a][b]amerge", 2, 44100,
       2, 1000, nullptr},
      {"mono 48000, odd frames", "sine=frequency=300:duration=1", 1, 48000, 1, 557, nullptr},
      {"stereo 32000, small frames", "sine=frequency=500:duration=1[a];anoisesrc=d=1:a=0.3[b];[a][b]amerge", 2, 32000,
       2, 96, nullptr},
      {"5.1 mixed down to stereo",
       "sine=f=440:d=1[a];sine=f=660:d=1[b];anoisesrc=d=1:a=0.2[c];sine=f=220:d=1[d];sine=f=880:d=1[e];"
       "anoisesrc=d=1:a=0.1:seed=3[f];[a][b][c][d][e][f]amerge=inputs=6",
       6, 48000, 2, 1000, "-downmix stereo"},
      {"stereo mixed down to mono", "sine=frequency=440:duration=1[a];sine=frequency=990:duration=1[b];[a][b]amerge", 2,
       44100, 1, 1000, "-downmix mono"},
  };
  for (const Ac3Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir();
    const std::string ac3 = dir + "/source.ac3";
    const std::string layout = c.sourceChannels == 6 ? "5.1" : c.sourceChannels == 2 ? "stereo" : "mono";
    Ffmpeg("-filter_complex '" + std::string(c.source) + ",aformat=channel_layouts=" + layout + "' -ar " +
           std::to_string(c.sampleRate) + " -c:a ac3 -b:a 128k -f ac3 '" + ac3 + "'");
    std::string peer;
    if (c.peerInputOptions == nullptr) {
      const std::string rm = dir + "/dnet.rm";
      Ffmpeg("-i '" + ac3 + "' -c copy -f rm '" + rm + "'");
      peer = PeerPcm(rm);
    } else {
      peer = PeerPcm(ac3, c.peerInputOptions);
    }
    ASSERT_FALSE(peer.empty());
    const std::string stream = SwapWords(ReadWholeFile(ac3));
    ModuleHandle m("dnet");
    const std::string ours = DecodeStream(m, CodecFormat{c.sampleRate, 16, c.channels}, 0, stream, c.frameSize);
    EXPECT_EQ(ComparePcm(ours, peer), "");
  }
}

// A mono AC-3 in a stereo stream: both channels carry the one decoded.
TEST(PeerDecoding, DnetMonoSourceFillsBothChannels) {
  const std::string ac3 = ScratchDir() + "/mono.ac3";
  Ffmpeg("-f lavfi -i 'sine=frequency=700:duration=0.5' -ac 1 -ar 48000 -c:a ac3 -f ac3 '" + ac3 + "'");
  const std::string peer = PeerPcm(ac3);
  std::string doubled;
  for (size_t i = 0; i + 1 < peer.size(); i += 2) doubled += peer.substr(i, 2) + peer.substr(i, 2);
  ModuleHandle m("dnet");
  const std::string ours = DecodeStream(m, CodecFormat{48000, 16, 2}, 0, SwapWords(ReadWholeFile(ac3)), 1000);
  EXPECT_EQ(ComparePcm(ours, doubled), "");
}

// Bytes of an AC-3 frame left over when a stream ends do not reach the next
// stream.
TEST(PeerDecoding, DnetStartsAfreshAfterFreeDecoder) {
  const std::string ac3 = ScratchDir() + "/stereo.ac3";
  Ffmpeg("-f lavfi -i 'sine=frequency=900:duration=0.5' -ac 2 -ar 44100 -c:a ac3 -f ac3 '" + ac3 + "'");
  const std::string stream = SwapWords(ReadWholeFile(ac3));
  const CodecFormat format{44100, 16, 2};
  ModuleHandle m("dnet");
  const std::string whole = DecodeStream(m, format, 0, stream, 777);
  EXPECT_EQ(ComparePcm(whole, PeerPcm(ac3)), "");
  DecodeStream(m, format, 0, stream.substr(0, 1501), 777);
  EXPECT_EQ(DecodeStream(m, format, 0, stream, 777), whole);
}

// What each Decode call gave: its PCM and the sample frames it said it lost.
struct CallResult {
  std::string pcm;
  uint32_t lost;
};

std::vector<CallResult> DecodeCalls(ModuleHandle& m, CodecFormat format, const std::vector<std::string>& calls) {
  std::vector<CallResult> results;
  if (m.initDecoder(&format) != 0) {
    ADD_FAILURE() << "InitDecoder refused the format";
    return results;
  }
  for (const std::string& call : calls) {
    std::vector<uint8_t> out(RA_CODEC_MAX_OUTPUT(call.size()));
    uint32_t count = 0;
    const uint32_t lost = m.decode(reinterpret_cast<const uint8_t*>(call.data()), static_cast<uint32_t>(call.size()),
                                   out.data(), &count, 0xFFFFFFFFu);
    results.push_back({std::string(reinterpret_cast<const char*>(out.data()), count), lost});
  }
  m.freeDecoder();
  return results;
}

std::vector<std::string> Cut(const std::string& stream, size_t frameSize) {
  std::vector<std::string> frames;
  for (size_t at = 0; at + frameSize <= stream.size(); at += frameSize) frames.push_back(stream.substr(at, frameSize));
  return frames;
}

struct LossCase {
  const char* what;
  size_t packet;  // the packet damaged
  std::string (*damage)(std::string packet);
  size_t countedAt;  // the call whose result counts the loss
  uint32_t lost;     // sample frames
};

// Each Decode call is one packet of its stream. A packet cut short loses its
// frame, and only its frame; one byte more, or a byte before the next frame,
// costs nothing; no byte of one packet is paired with the next packet's, so
// the frames after the damage decode as in the whole stream. Decode's result
// counts the codec's frame for each frame lost, in the call that finds it lost.
TEST(PeerDecoding, APacketsDamageIsItsOwnAndDecodeCountsTheFramesLost) {
  const std::string rm = ScratchDir() + "/fourteen.rm";
  Ffmpeg("-f lavfi -i 'sine=frequency=310:duration=0.5,volume=4' -ac 1 -ar 8000 -c:a real_144 -f rm '" + rm + "'");
  const std::string lpcJ = Ffmpeg("-i '" + rm + "' -map 0:a -c copy -f data -");
  const std::string ac3 =
      Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=1' -ac 2 -ar 48000 -c:a ac3 -b:a 128k -f ac3 -");
  const struct Codec {
    const char* name;
    CodecFormat format;
    std::vector<std::string> packets;
    std::vector<LossCase> cases;
  } codecs[] = {
      {"lpcJ",
       kMono8000,
       Cut(lpcJ, 20),
       {{"one byte short", 4, [](std::string p) { return p.substr(0, 19); }, 4, 160},
        {"one byte long", 4, [](std::string p) { return p + "x"; }, 4, 0}}},
      {"dnet",
       CodecFormat{48000, 16, 2},
       Cut(SwapWords(ac3), 512),
       {{"one byte short", 4, [](std::string p) { return p.substr(0, 511); }, 5, 1536},
        {"two bytes short", 4, [](std::string p) { return p.substr(0, 510); }, 5, 1536},
        {"one byte long", 4, [](std::string p) { return p + "x"; }, 5, 0},
        {"its frame's sync lost", 4, [](std::string p) { return std::string(2, '\0') + p.substr(2); }, 5, 1536}}},
  };
  for (const Codec& codec : codecs) {
    ASSERT_GT(codec.packets.size(), 12u) << codec.name;
    ModuleHandle m(codec.name);
    const std::vector<CallResult> clean = DecodeCalls(m, codec.format, codec.packets);
    for (const CallResult& call : clean) EXPECT_EQ(call.lost, 0u) << codec.name;
    for (const LossCase& c : codec.cases) {
      SCOPED_TRACE(std::string(codec.name) + ", " + c.what);
      std::vector<std::string> packets = codec.packets;
      packets[c.packet] = c.damage(packets[c.packet]);
      const std::vector<CallResult> damaged = DecodeCalls(m, codec.format, packets);
      ASSERT_EQ(damaged.size(), clean.size());
      for (size_t k = 0; k < damaged.size(); ++k) EXPECT_EQ(damaged[k].lost, k == c.countedAt ? c.lost : 0u) << k;
      // The decoders carry state from frame to frame: what follows is what the stream decodes to with the
      // frame lost left out, or with nothing left out when nothing was lost.
      std::vector<std::string> reference = codec.packets;
      if (c.lost != 0) reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(c.packet));
      const std::vector<CallResult> expected = c.lost != 0 ? DecodeCalls(m, codec.format, reference) : clean;
      const size_t shift = c.lost != 0 ? 1 : 0;
      for (size_t k = c.packet + 1; k < damaged.size(); ++k) {
        EXPECT_EQ(ComparePcm(damaged[k].pcm, expected[k - shift].pcm), "") << k;
      }
    }
  }
}

// A stream whose frames straddle the calls decodes as in one call, even where
// a call begins with bytes that read as a frame's start: the frame pending
// from the call before is completed by them, and the next frame begins right
// after it, so the call continues the stream.
TEST(PeerDecoding, DnetCallsThatContinueAFrameAreItsContinuation) {
  const std::string ac3 =
      Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=1' -ac 2 -ar 48000 -c:a ac3 -b:a 128k -f ac3 -");
  ASSERT_GT(ac3.size(), 20u * 512);
  // Calls that begin inside the sixth frame (2560 to 3071) where frame 9's
  // start is copied: 400-byte calls, the eighth of which reaches past the
  // frame's end, and 96-byte calls, the twenty-ninth of which ends inside it.
  struct Cut {
    size_t callBytes;
    size_t copiedAt;
  };
  for (const Cut cut : {Cut{400, 2800}, Cut{96, 2688}}) {
    SCOPED_TRACE(cut.callBytes);
    std::string stream = SwapWords(ac3);
    stream.replace(cut.copiedAt, 16, stream.substr(9 * 512, 16));
    ModuleHandle m("dnet");
    const CodecFormat format{48000, 16, 2};
    const std::vector<CallResult> whole = DecodeCalls(m, format, {stream});
    std::vector<std::string> calls;
    for (size_t at = 0; at < stream.size(); at += cut.callBytes) calls.push_back(stream.substr(at, cut.callBytes));
    std::string pcm;
    uint32_t lost = 0;
    for (const CallResult& call : DecodeCalls(m, format, calls)) {
      pcm += call.pcm;
      lost += call.lost;
    }
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(ComparePcm(pcm, whole[0].pcm), "");
    EXPECT_EQ(lost, whole[0].lost);
  }
}

// Damaged input: no crash, no output past the limit, and the decoder goes on.
TEST(CodecModules, SurviveDamagedFrames) {
  ModuleHandle dnet("dnet");
  EXPECT_EQ(DecodeStream(dnet, CodecFormat{44100, 16, 2}, 0, RandomBytes(20000, 9), 1000), "");

  // A frame shorter than one coded frame decodes to nothing.
  ModuleHandle lpcj("lpcJ");
  EXPECT_EQ(DecodeStream(lpcj, kMono8000, 0, RandomBytes(19, 1), 19), "");
  ModuleHandle sipr("sipr");
  EXPECT_EQ(DecodeStream(sipr, kMono8000, 1, RandomBytes(18, 1), 18), "");
}

}  // namespace
}  // namespace tonvert::test
