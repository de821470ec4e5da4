#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Spectrograms of a tone sweep from an 8000 Hz source taken to 44100 Hz by
--resampler linear, --resampler sinc and ffmpeg (libsoxr at 28 bits), as
PNG images for docs/resampler.md.

    tools/resampler-spectrograms.py [BUILD_DIR] [OUT_DIR]

The sweep (50 Hz to 3950 Hz in 8 s) is encoded with libavcodec's 14.4
encoder and wrapped into a .ra file, as tools/make-sample.sh does; each
image is its own 44100 Hz output, 0 to 22050 Hz upwards, 100 dB of range
below the loudest bin.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np

RATE = 44100
WINDOW = 2048
HOP = 882
RANGE_DB = 100.0


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def make_source(build, work):
    frames = os.path.join(work, "frames.raw")
    sweep = "aevalsrc=0.5*sin(2*PI*(50*t+3900/16*t*t)):s=8000:d=8"
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", sweep,
        "-map", "0:a", "-ar", "8000", "-ac", "1", "-c:a", "real_144", "-f", "data", frames)
    source = os.path.join(work, "sweep.ra")
    run(os.path.join(build, "tools", "make_ra_file"), "--codec", "lpcJ", "--interleaver", "Int0", "--rate", "8000",
        "--bits", "16", "--channels", "1", "--frame", "20", "--interleave", "1", "--coded-frame", "20",
        "--bytes-per-minute", "60000", frames, source)
    return source


def left_channel(wav):
    data = open(wav, "rb").read()
    at = data.find(b"data")
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    return np.frombuffer(data[at + 8:at + 8 + size], dtype="<i2").reshape(-1, 2)[:, 0].astype(float)


def spectrogram(samples):
    window = np.hanning(WINDOW)
    count = (len(samples) - WINDOW) // HOP + 1
    columns = np.stack([np.abs(np.fft.rfft(window * samples[i * HOP:i * HOP + WINDOW])) for i in range(count)], axis=1)
    decibels = 20 * np.log10(columns + 1e-9)
    decibels -= decibels.max()
    return np.clip((decibels + RANGE_DB) / RANGE_DB, 0, 1)[::-1]  # 0 Hz at the bottom


def palette(level):
    """Black, blue, red, yellow, white as the level rises."""
    stops = np.array([[0, 0, 0], [0, 0, 160], [200, 0, 0], [255, 210, 0], [255, 255, 255]], dtype=float)
    scaled = level * (len(stops) - 1)
    low = np.minimum(scaled.astype(int), len(stops) - 2)
    part = (scaled - low)[..., None]
    return (stops[low] * (1 - part) + stops[low + 1] * part).astype(np.uint8)


def write_png(path, rgb):
    height, width, _ = rgb.shape
    rows = b"".join(b"\0" + rgb[y].tobytes() for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
    out_dir = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "docs"))
    cli = os.path.join(build, "bin", "tonvert-cli")
    with tempfile.TemporaryDirectory() as work:
        source = make_source(build, work)
        outputs = {}
        for road in ("linear", "sinc"):
            outputs[road] = os.path.join(work, road + ".wav")
            run(cli, "convert", "-q", "-f", "--mode", "cd", "--resampler", road, "-o", outputs[road], source)
        outputs["ffmpeg"] = os.path.join(work, "ffmpeg.wav")
        run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source, "-af",
            "aresample=resampler=soxr:precision=28", "-ar", str(RATE), "-ac", "2", "-c:a", "pcm_s16le",
            outputs["ffmpeg"])
        for road, wav in outputs.items():
            image = palette(spectrogram(left_channel(wav))[::2])  # 512 rows of 43 Hz
            path = os.path.join(out_dir, "resampler-" + road + ".png")
            write_png(path, image)
            print("wrote", path, "(%d x %d)" % (image.shape[1], image.shape[0]))


if __name__ == "__main__":
    main()
