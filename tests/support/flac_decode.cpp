/*
 * Decodes FLAC bytes held in memory through libFLAC callbacks that share one Reading, passed to
 * them as the client data pointer. Read feeds the input, Metadata and Write fill the result, and
 * Error latches a failure. DecodeFlac owns the decoder from creation to deletion and folds the
 * outcome of each stage into one flag. FlacComment then searches the comments that were gathered.
 */
#include "tests/support/flac_decode.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace tonvert::test {
namespace {

struct Reading {
  const std::string* bytes;
  size_t position = 0;
  DecodedFlac result{};
  bool failed = false;
};

FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* count, void* data) {
  Reading& r = *static_cast<Reading*>(data);
  // position never passes size, so the subtraction cannot wrap. With 10 bytes and 8192 asked for,
  // the first call gives 10 and the next gives 0, which ends the stream.
  const size_t n = std::min(*count, r.bytes->size() - r.position);
  std::memcpy(buffer, r.bytes->data() + r.position, n);
  r.position += n;
  *count = n;
  return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                     const FLAC__int32* const channels[], void* data) {
  Reading& r = *static_cast<Reading*>(data);
  const uint32_t bits = frame->header.bits_per_sample;
  for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
    for (uint32_t c = 0; c < frame->header.channels; ++c) {
      const int32_t sample = channels[c][i];
      if (bits == 8) {
        // FLAC samples are signed and 8-bit WAV samples are not: -128 becomes 0, 0 becomes 128.
        r.result.pcm += static_cast<char>(sample + 128);
      } else {
        // Low byte first: -2 is appended as FE, FF.
        r.result.pcm += static_cast<char>(sample & 0xFF);
        r.result.pcm += static_cast<char>((sample >> 8) & 0xFF);
      }
    }
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
  Reading& r = *static_cast<Reading*>(data);
  if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
    const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
    r.result.channels = info.channels;
    r.result.bitsPerSample = info.bits_per_sample;
    r.result.sampleRate = info.sample_rate;
    r.result.totalSamples = info.total_samples;
    r.result.md5Set = std::any_of(info.md5sum, info.md5sum + 16, [](FLAC__byte b) { return b != 0; });
  } else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
    const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
    for (uint32_t i = 0; i < comments.num_comments; ++i) {
      // The length is passed along, so the entry needs no terminating NUL.
      r.result.comments.emplace_back(reinterpret_cast<const char*>(comments.comments[i].entry),
                                     comments.comments[i].length);
    }
  }
}

void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
  // libFLAC can resynchronize after an error and still reach the end, so the failure has to be
  // remembered here.
  static_cast<Reading*>(data)->failed = true;
}

}  // namespace

DecodedFlac DecodeFlac(const std::string& bytes) {
  Reading reading{&bytes};
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (decoder == nullptr) return {};
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  // By default only STREAMINFO reaches Metadata. This and the MD5 setting must come before the
  // init call.
  FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
  bool ok = FLAC__stream_decoder_init_stream(decoder, Read, nullptr, nullptr, nullptr, nullptr, Write, Metadata, Error,
                                             &reading) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
  ok = ok && FLAC__stream_decoder_process_until_end_of_stream(decoder);
  ok = ok && FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
  // finish stands on the left so that it runs even when an earlier stage failed.
  ok = FLAC__stream_decoder_finish(decoder) && ok;  // false on an MD5 mismatch
  FLAC__stream_decoder_delete(decoder);
  reading.result.ok = ok && !reading.failed;
  return reading.result;
}

std::string FlacComment(const DecodedFlac& flac, const std::string& name) {
  for (const std::string& comment : flac.comments) {
    // The '=' must follow the name directly: TITLE matches "TITLE=x" but not "TITLES=x". The size
    // check keeps that index in range, and the first match wins.
    if (comment.size() > name.size() && comment.compare(0, name.size(), name) == 0 && comment[name.size()] == '=') {
      return comment.substr(name.size() + 1);
    }
  }
  return "";
}

}  // namespace tonvert::test
