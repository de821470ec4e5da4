#!/usr/bin/env python3
# Measures what tonvert-cli recovers from broken headers against what ffmpeg
# decodes from the same files. Base files: a 14.4 .rm and an AC-3 .rm written
# by ffmpeg's rm muxer, and a 14.4 .ra made by tools/make_ra_file from the
# same frames. Mutants: every header and chunk size field and every count
# off by -100, -4, -1, +1, +4, +100, and a second audio stream without
# packets. For each mutant: our exit status, whether we said anything, the
# seconds we wrote and the seconds the peer decodes.
#
#   tools/measure-mutants.py [--build DIR] [--verbose]
#
# Prints one line a mutant with --verbose, then the summary: mutants that
# ended with exit 0, no audio and nothing said (must be 0), and of those the
# peer decodes, how many we recover at least 95 % of.
import argparse
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(command, **kw):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def ffmpeg(*args):
    result = run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", *args])
    if result.returncode != 0:
        sys.exit("ffmpeg failed: " + result.stderr.decode(errors="replace"))


def wav_seconds(path):
    try:
        data = open(path, "rb").read()
    except OSError:
        return 0.0
    if len(data) < 44 or data[:4] != b"RIFF":
        return 0.0
    byte_rate = struct.unpack_from("<I", data, 28)[0]
    # The data chunk: the first "data" id after the format.
    at = data.find(b"data", 12)
    if at < 0 or byte_rate == 0:
        return 0.0
    size = struct.unpack_from("<I", data, at + 4)[0]
    size = min(size, len(data) - at - 8)
    return size / byte_rate


def peer_seconds(path, work):
    out = os.path.join(work, "peer.wav")
    if os.path.exists(out):
        os.remove(out)
    result = run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "quiet", "-y", "-i", path, "-f", "wav", out],
                 timeout=60)
    return wav_seconds(out) if result.returncode == 0 else 0.0


def ours(cli, path, work):
    out = os.path.join(work, "ours.wav")
    if os.path.exists(out):
        os.remove(out)
    result = run([cli, "convert", "--mode", "original", "-f", "-q", "-o", out, path], timeout=60)
    said = result.stderr.decode(errors="replace").strip()
    return result.returncode, said, wav_seconds(out) if result.returncode == 0 else 0.0


def be32(data, at):
    return struct.unpack_from(">I", data, at)[0]


def chunks(data):
    """(id, position) of every chunk, following the sizes from the start."""
    found = []
    at = 0
    while at + 10 <= len(data):
        cid = data[at:at + 4]
        size = be32(data, at + 4)
        found.append((cid.decode("latin-1"), at))
        if size < 10:
            break
        at += size
    return found


def rm_fields(data):
    """(name, offset) of the 32-bit size and count fields of a .rm file."""
    fields = []
    for cid, at in chunks(data):
        fields.append((cid + " size", at + 4))
        if cid == "PROP":
            fields.append(("PROP packet count", at + 10 + 16))
        elif cid == "DATA":
            fields.append(("DATA packet count", at + 10))
        elif cid == "MDPR":
            p = at + 10 + 2 + 28
            p += 1 + data[p]
            p += 1 + data[p]
            fields.append(("MDPR type-specific length", p))
            ra = p + 4
            if data[ra:ra + 4] == b".ra\xfd":
                fields.append(("embedded header size", ra + 18))
                fields.append(("embedded audio bytes", ra + 28))
    return fields


def with_second_stream(data):
    """A copy of the audio MDPR as stream 1, before the DATA chunk."""
    mdpr = next(at for cid, at in chunks(data) if cid == "MDPR")
    size = be32(data, mdpr + 4)
    copy = bytearray(data[mdpr:mdpr + size])
    copy[10:12] = struct.pack(">H", 1)
    data_at = next(at for cid, at in chunks(data) if cid == "DATA")
    return data[:data_at] + bytes(copy) + data[data_at:]


def mutate(data, offset, delta):
    value = (be32(data, offset) + delta) & 0xFFFFFFFF
    return data[:offset] + struct.pack(">I", value) + data[offset + 4:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    cli = os.path.join(args.build, "bin", "tonvert-cli")
    make_ra = os.path.join(args.build, "tools", "make_ra_file")
    work = tempfile.mkdtemp(prefix="tonvert-mutants.")

    source = ["-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-f", "lavfi",
              "-i", "anoisesrc=duration=6:amplitude=0.05:seed=3", "-filter_complex", "[0][1]amix=inputs=2"]
    bases = {}
    ffmpeg(*source, "-ar", "8000", "-ac", "1", "-c:a", "real_144", os.path.join(work, "fourteen.rm"))
    ffmpeg(*source, "-ar", "44100", "-ac", "2", "-c:a", "ac3", "-b:a", "96k", os.path.join(work, "ac3.rm"))
    ffmpeg(*source, "-ar", "8000", "-ac", "1", "-c:a", "real_144", "-f", "data", os.path.join(work, "frames.raw"))
    ra = os.path.join(work, "fourteen.ra")
    result = run([make_ra, "--codec", "lpcJ", "--rate", "8000", "--bits", "16", "--channels", "1", "--frame", "20",
                  "--coded-frame", "20", "--bytes-per-minute", "60000", "--title", "t",
                  os.path.join(work, "frames.raw"), ra])
    if result.returncode != 0:
        sys.exit("make_ra_file failed (build the tools target): " + result.stderr.decode(errors="replace"))
    for name in ("fourteen.rm", "ac3.rm", "fourteen.ra"):
        bases[name] = open(os.path.join(work, name), "rb").read()

    mutants = []
    for name, data in bases.items():
        if name.endswith(".rm"):
            fields = rm_fields(data)
        else:
            fields = [("data size", 12), ("header size", 18), ("audio bytes", 28)]
        for field, offset in fields:
            for delta in (-100, -4, -1, 1, 4, 100):
                mutants.append((name, "%s %+d" % (field, delta), mutate(data, offset, delta)))
        if name.endswith(".rm"):
            mutants.append((name, "second audio stream without packets", with_second_stream(data)))

    silent_empty = 0
    peer_decodes = 0
    recovered = 0
    worst = None
    path = os.path.join(work, "mutant")
    for name, what, data in mutants:
        target = path + os.path.splitext(name)[1]
        open(target, "wb").write(data)
        status, said, seconds = ours(cli, target, work)
        peer = peer_seconds(target, work)
        empty_and_silent = status == 0 and seconds == 0 and not said
        silent_empty += empty_and_silent
        ratio = None
        if peer > 0:
            peer_decodes += 1
            ratio = seconds / peer
            recovered += ratio >= 0.95
            if worst is None or ratio < worst[0]:
                worst = (ratio, name, what)
        if args.verbose or empty_and_silent or (ratio is not None and ratio < 0.95):
            print("%-12s %-40s exit %d  ours %6.2f s  peer %6.2f s  %s" %
                  (name, what, status, seconds, peer, said.splitlines()[0][:60] if said else "(nothing said)"))
    print("mutants: %d" % len(mutants))
    print("exit 0, no audio, nothing said: %d" % silent_empty)
    print("peer decodes: %d; we recover at least 95 %% of it in %d (%.1f %%)" %
          (peer_decodes, recovered, 100.0 * recovered / max(peer_decodes, 1)))
    if worst is not None:
        print("lowest share: %.1f %% (%s, %s)" % (100 * worst[0], worst[1], worst[2]))
    subprocess.run(["rm", "-rf", work])
    return 1 if silent_empty else 0


if __name__ == "__main__":
    sys.exit(main())
