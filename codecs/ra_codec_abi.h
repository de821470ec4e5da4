/* The contract of a codec module, ra32<codecName>.so.
 *
 * Plain C entry points; the module keeps one decoder as process-wide state
 * (one conversion at a time).
 *
 *   InitDecoder(format)  0 on success; anything else: the module cannot
 *                        deliver that format. The format stays valid until
 *                        FreeDecoder.
 *   SetFlavor(flavor)    optional; the stream's codec flavor, once, after
 *                        InitDecoder.
 *   Decode(in, inLength, out, outCount, flags)
 *                        decodes one codec frame of inLength bytes, already
 *                        deinterleaved, into PCM in the CodecFormat (16-bit
 *                        signed little-endian or 8-bit, channels interleaved
 *                        as in a WAV data chunk); *outCount receives the
 *                        bytes written. Never writes more than
 *                        RA_CODEC_MAX_OUTPUT(inLength) bytes. flags is always
 *                        0xFFFFFFFF. Returns the sample frames (one sample
 *                        per channel) of audio lost in the call: the codec's
 *                        frame for each coded frame the decoder refused, and
 *                        what a frame yielded short of the codec's frame;
 *                        0 when everything given was decoded. The bytes of
 *                        one call are a stream's frame or packet: a module
 *                        keeps no odd byte across calls when the next call
 *                        begins a coded frame of its own.
 *   FreeDecoder()        ends the decoder; InitDecoder may follow again.
 *
 * One more entry point is optional, for codecs set up by data of their own
 * (version-5 streams: cook, ATRAC3, AAC):
 *
 *   SetCodecData(setup)  once, after InitDecoder and before SetFlavor, when
 *                        the module exports it: the stream's codec-specific
 *                        data as stored (possibly none) and the size of the
 *                        coded packets Decode will receive. 0 on success;
 *                        anything else: the module cannot decode the stream.
 *                        The data stay valid only during the call.
 *
 * A module without SetCodecData is driven by the four entry points alone.
 */
#ifndef TONVERT_RA_CODEC_ABI_H
#define TONVERT_RA_CODEC_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CodecFormat {
  uint32_t sampleRate;
  uint16_t bitsPerSample;
  uint16_t channels;
} CodecFormat;

/* The most PCM bytes one Decode call may write for a frame of n bytes. */
#define RA_CODEC_MAX_OUTPUT(n) (64u * (uint32_t)(n) + 32768u)

typedef uint32_t (*InitDecoderFn)(CodecFormat* format);
typedef void (*FreeDecoderFn)(void);
typedef uint32_t (*DecodeFn)(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outCount, uint32_t flags);
typedef void (*SetFlavorFn)(uint32_t flavor);

typedef struct CodecSetup {
  const uint8_t* data; /* the codec-specific data; NULL when length is 0 */
  uint32_t length;
  uint32_t packetSize; /* bytes of each coded packet given to Decode; 0: they vary */
} CodecSetup;

typedef uint32_t (*SetCodecDataFn)(const CodecSetup* setup);

#ifdef __cplusplus
}
#endif

#endif
