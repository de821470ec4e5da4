#include "codecs/avcodec_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <string.h>

#include <algorithm>

#include "codecs/pcm_conversion.h"

namespace codecs {

namespace {

// Writes `frames` sample frames of out.channels signed 16-bit little-endian
// samples; sample(c, i) is channel c of sample frame i. A mono frame fills
// every output channel.
template <typename Sample>
void WriteFrames(const AVFrame& frame, PcmOutput& out, uint32_t frames, Sample sample) {
  const int frameChannels = frame.ch_layout.nb_channels;
  uint8_t* p = out.data + out.count;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < out.channels; ++c) {
      const uint16_t u = static_cast<uint16_t>(sample(c < frameChannels ? c : 0, i));
      *p++ = static_cast<uint8_t>(u & 0xFF);
      *p++ = static_cast<uint8_t>(u >> 8);
    }
  }
  out.count += frames * 2u * out.channels;
}

// The common layouts, a run at a time: one channel, or two taken from one or
// two planes, or interleaved samples with the output's channel count. False
// leaves the frame to WriteFrames.
template <typename Sample, typename Run, typename Pair>
bool WriteRuns(const AVFrame& frame, bool planar, uint32_t frames, PcmOutput& out, Run run, Pair pair) {
  const int frameChannels = frame.ch_layout.nb_channels;
  const Sample* first = reinterpret_cast<const Sample*>(frame.extended_data[0]);
  uint8_t* p = out.data + out.count;
  if (planar || frameChannels == 1) {
    if (out.channels == 1) {
      run(first, frames, p);
    } else if (out.channels == 2) {
      const bool two = planar && frameChannels >= 2;
      pair(first, two ? reinterpret_cast<const Sample*>(frame.extended_data[1]) : first, frames, p);
    } else {
      return false;
    }
  } else if (frameChannels == out.channels) {
    run(first, static_cast<size_t>(frames) * out.channels, p);
  } else {
    return false;
  }
  out.count += frames * 2u * out.channels;
  return true;
}

bool SupportedSampleFormat(int format) {
  return format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P || format == AV_SAMPLE_FMT_FLT ||
         format == AV_SAMPLE_FMT_FLTP;
}

}  // namespace

bool OpenAvDecoder(AvDecoder& d, AVCodecID codecId, const CodecFormat& format, int blockAlign, const uint8_t* setup,
                   size_t setupSize, bool downmix) {
  // A codec module has no console: libavcodec's complaints about damaged
  // frames go nowhere.
  av_log_set_level(AV_LOG_QUIET);
  CloseAvDecoder(d);
  const AVCodec* codec = avcodec_find_decoder(codecId);
  if (codec == nullptr) return false;
  d.context = avcodec_alloc_context3(codec);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (d.context == nullptr || d.packet == nullptr || d.frame == nullptr) {
    CloseAvDecoder(d);
    return false;
  }
  d.context->sample_rate = static_cast<int>(format.sampleRate);
  av_channel_layout_default(&d.context->ch_layout, format.channels);
  d.context->block_align = blockAlign;
  if (setupSize != 0) {
    // The decoder reads its setup with padding after it, as it does packets.
    d.context->extradata = static_cast<uint8_t*>(av_mallocz(setupSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (d.context->extradata == nullptr) {
      CloseAvDecoder(d);
      return false;
    }
    memcpy(d.context->extradata, setup, setupSize);
    d.context->extradata_size = static_cast<int>(setupSize);
  }
  d.context->thread_count = 1;
  AVDictionary* options = nullptr;
  if (downmix) av_dict_set(&options, "downmix", format.channels == 1 ? "mono" : "stereo", 0);
  const int opened = avcodec_open2(d.context, codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    CloseAvDecoder(d);
    return false;
  }
  return true;
}

void CloseAvDecoder(AvDecoder& d) {
  avcodec_free_context(&d.context);
  av_packet_free(&d.packet);
  av_frame_free(&d.frame);
  av_buffer_unref(&d.packetBytes);
  d.frameSamples = 0;
  d.lostUnmeasured = 0;
}

namespace {

// The smallest room a packet buffer is made with: most packets fit in it.
constexpr int kPacketRoom = 16384;

// Points the packet at a copy of the coded bytes, padded with zeros as the
// decoders read them. The copy goes into the buffer of the last packet
// when the decoder has let it go: a new 64-byte-aligned allocation for each
// packet was a fifth of the decoding thread's time, most of it in the
// allocator's housekeeping.
bool FillPacket(AvDecoder& d, const uint8_t* data, int size) {
  const size_t needed = static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
  if (d.packetBytes == nullptr || d.packetBytes->size < needed || !av_buffer_is_writable(d.packetBytes)) {
    av_buffer_unref(&d.packetBytes);
    d.packetBytes = av_buffer_alloc(std::max(needed, static_cast<size_t>(kPacketRoom)));
    if (d.packetBytes == nullptr) return false;
  }
  memcpy(d.packetBytes->data, data, static_cast<size_t>(size));
  memset(d.packetBytes->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  d.packet->buf = av_buffer_ref(d.packetBytes);
  if (d.packet->buf == nullptr) return false;
  d.packet->data = d.packetBytes->data;
  d.packet->size = size;
  return true;
}

}  // namespace

namespace {

// Learns the codec's frame from a packet that yielded `yielded` sample frames
// and counts what a packet yields short of it. A packet refused before the
// frame is known waits to be counted; one taken without a word that yields
// nothing then is the decoder's delay at the start of a stream, not a loss.
void NoteYield(AvDecoder& d, uint32_t yielded, bool refused, PcmOutput& out) {
  if (yielded > d.frameSamples) {
    d.frameSamples = yielded;
    out.lost += d.lostUnmeasured * d.frameSamples;
    d.lostUnmeasured = 0;
  }
  if (d.frameSamples != 0) {
    out.lost += d.frameSamples - yielded;
  } else if (refused) {
    ++d.lostUnmeasured;
  }
}

}  // namespace

void NoteLostPacket(AvDecoder& d, PcmOutput& out) { NoteYield(d, 0, true, out); }

void DecodePacket(AvDecoder& d, const uint8_t* data, int size, PcmOutput& out) {
  if (d.context == nullptr || size <= 0) return;
  uint32_t yielded = 0;
  bool refused = true;
  if (FillPacket(d, data, size)) {
    const int sent = avcodec_send_packet(d.context, d.packet);
    av_packet_unref(d.packet);
    refused = sent < 0;
    int received = 0;
    while (!refused && (received = avcodec_receive_frame(d.context, d.frame)) == 0) {
      yielded += AppendFrame(*d.frame, out);
      av_frame_unref(d.frame);
    }
    if (received != AVERROR(EAGAIN) && received != 0) refused = true;
  }
  NoteYield(d, yielded, refused, out);
}

uint32_t AppendFrame(const AVFrame& frame, PcmOutput& out) {
  const int frameChannels = frame.ch_layout.nb_channels;
  if (frameChannels <= 0 || out.channels == 0 || frame.nb_samples <= 0 || !SupportedSampleFormat(frame.format)) {
    return 0;
  }
  // As many whole sample frames as the output has room for; one loop per
  // sample format, so that no sample pays for the choice.
  const uint32_t bytesPerSampleFrame = 2u * out.channels;
  const uint32_t room = (out.capacity - out.count) / bytesPerSampleFrame;
  const uint32_t frames = std::min(static_cast<uint32_t>(frame.nb_samples), room);
  const uint8_t* const* planes = frame.extended_data;
  const uint32_t stride = static_cast<uint32_t>(frameChannels);
  const bool planar = frame.format == AV_SAMPLE_FMT_S16P || frame.format == AV_SAMPLE_FMT_FLTP;
  if (frame.format == AV_SAMPLE_FMT_FLT || frame.format == AV_SAMPLE_FMT_FLTP) {
    if (WriteRuns<float>(frame, planar, frames, out, FloatsToS16, FloatPlanesToS16)) return frames;
  } else if (WriteRuns<int16_t>(frame, planar, frames, out, S16ToS16, S16PlanesToS16)) {
    return frames;
  }
  switch (frame.format) {
    case AV_SAMPLE_FMT_S16: {
      const int16_t* interleaved = reinterpret_cast<const int16_t*>(planes[0]);
      WriteFrames(frame, out, frames, [=](int c, uint32_t i) { return interleaved[i * stride + c]; });
      break;
    }
    case AV_SAMPLE_FMT_S16P:
      WriteFrames(frame, out, frames,
                  [=](int c, uint32_t i) { return reinterpret_cast<const int16_t*>(planes[c])[i]; });
      break;
    case AV_SAMPLE_FMT_FLT: {
      const float* interleaved = reinterpret_cast<const float*>(planes[0]);
      WriteFrames(frame, out, frames, [=](int c, uint32_t i) { return FloatToS16(interleaved[i * stride + c]); });
      break;
    }
    case AV_SAMPLE_FMT_FLTP:
      WriteFrames(frame, out, frames,
                  [=](int c, uint32_t i) { return FloatToS16(reinterpret_cast<const float*>(planes[c])[i]); });
      break;
    default: return 0;
  }
  return frames;
}

}  // namespace codecs
