#!/usr/bin/env python3
# The mutant campaign: damaged copies of ten files, converted by
# tonvert-cli and decoded by ffmpeg, compared on four criteria.
#
# Base files (quiet tones, so that noise stands out, where an encoder exists;
# 10 s, or 6 s of AC-3 and AAC frames, which the half and quarter rates
# stretch to 12 and 24 s):
#   lpcj.rm    14.4 from ffmpeg's encoder and rm muxer
#   lpcj.ra    the same frames in a .ra file (make_ra_file)
#   ac3-48k.rm AC-3 48000 Hz stereo 64 kb/s, ffmpeg's rm muxer
#   ac3-24k.rm AC-3 at the half rate: the 48000 Hz frames announcing
#              bitstream id 9, stereo, one frame a packet (make_ra_file)
#   ac3-11k.rm AC-3 at the quarter rate: 44100 Hz mono frames announcing
#              bitstream id 10, in 280-byte stream frames they straddle
#   aac.rm     AAC 44100 Hz stereo, ffmpeg's rm muxer
#   288.rm, 288.ra, sipr.rm, cook.rm  from tools/make_campaign_file (random
#              frames that the decoders accept; no encoder exists here)
# Mutations (kinds):
#   header     every chunk and header field (sizes, counts, rates, the
#              embedded RealAudio header's fields, text lengths) -100, -4,
#              -1, +1, +4, +100: all of them, for every base; and in a
#              .rm file a second audio stream without packets
#   overwrite  a run of 10-5000 random bytes at a random place
#   length     one packet's length field -2, -1, +1 or +2
#   drop       one packet removed
#   duplicate  one packet repeated right after itself
#   (the last three for the .rm files: a .ra file has no packets)
# The random kinds are seeded from --seed and the mutant's name
# (base/kind/index), so a run is reproducible and one mutant can be made
# again alone: --mutant 'lpcj.rm/overwrite/17' --keep DIR measures it and
# leaves it in DIR.
#
# For each mutant: our exit status, whether we warned (anything on standard
# error with --quiet), the seconds we wrote and our count of samples above
# four times the clean file's peak; the seconds ffmpeg writes
# (ffmpeg -i M -f wav) and its count of such samples. The criteria:
#   (a) no output longer than the clean file's (count of violations)
#   (b) no more samples above 4x the clean peak than ffmpeg's (violations)
#   (c) of the mutants ffmpeg decodes, the share where we give >= 95 % of
#       ffmpeg's seconds, or of the clean file's where ffmpeg writes more
#       (bytes that are not audio decoded) (goal >= 98 %)
#   (d) exit 0 with more than 1 % lost, against the clean file or against
#       ffmpeg (its seconds scaled by the two decoders' ratio on the clean
#       file), and nothing said (goal 0)
# with a breakdown by base file and by kind. Where four times the clean
# peak is beyond full scale (the random frames of 28.8, sipr and cook, and
# the AC-3 frames relabelled to the half and quarter rates decode loud), (b)
# cannot count anything.
#
#   tools/mutant-campaign.py [--build DIR] [--tools DIR] [--jobs N]
#       [--seed N] [--scale X] [--bases a,b] [--kinds a,b]
#       [--verbose] [--keep DIR] [--mutant NAME]
#
# --build: the build whose bin/tonvert-cli is measured (any build);
# --tools: the build holding tools/make_ra_file and tools/make_campaign_file
# (default: this checkout's build; they are built when missing);
# --scale: multiplies the number of random mutants (default 1: 4,600 random
# ones beside the 2,336 header ones); --verbose prints each failing mutant
# with its name and seed; --keep DIR copies failing mutants there (with
# --mutant, the one mutant whatever its result).
# Exit status 0 when (a), (b) and (d) hold and (c) reaches 98 %, else 1.
import argparse
import array
import math
import multiprocessing
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DELTAS = (-100, -4, -1, 1, 4, 100)
RANDOM_KINDS = {"overwrite": 300, "length": 100, "drop": 50, "duplicate": 50}
KINDS = ("header",) + tuple(RANDOM_KINDS)
TIMEOUT = 60


def run(command, **kw):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def ffmpeg(*args):
    result = run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", *args])
    if result.returncode != 0:
        sys.exit("ffmpeg failed: " + result.stderr.decode(errors="replace"))


# ---------------------------------------------------------------------------
# WAV reading: seconds and samples above a threshold, without numpy.

def read_wav(path):
    """(seconds, 16-bit samples or None) of a WAV file; (0, None) if none."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return 0.0, None
    if len(data) < 44 or data[:4] != b"RIFF":
        return 0.0, None
    at = 12
    byte_rate = bits = 0
    while at + 8 <= len(data):
        cid = data[at:at + 4]
        size = struct.unpack_from("<I", data, at + 4)[0]
        if cid == b"fmt ":
            byte_rate = struct.unpack_from("<I", data, at + 16)[0]
            bits = struct.unpack_from("<H", data, at + 22)[0]
        elif cid == b"data":
            body = data[at + 8:at + 8 + min(size, len(data) - at - 8)]
            if byte_rate == 0:
                return 0.0, None
            samples = None
            if bits == 16:
                samples = array.array("h")
                samples.frombytes(body[:len(body) // 2 * 2])
                if sys.byteorder == "big":
                    samples.byteswap()
            return len(body) / byte_rate, samples
        at += 8 + size + (size & 1)
    return 0.0, None


def peak(samples):
    return max((abs(s) for s in samples), default=0) if samples else 0


def loud_count(samples, threshold):
    if not samples:
        return 0
    return sum(1 for s in samples if s > threshold or -s > threshold)


# ---------------------------------------------------------------------------
# The two decoders.

def ours(cli, path, out):
    if os.path.exists(out):
        os.remove(out)
    try:
        result = run([cli, "convert", "--mode", "original", "-f", "-q", "-o", out, path], timeout=TIMEOUT,
                     stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return "timeout", "timeout", 0.0, None
    said = result.stderr.decode(errors="replace").strip()
    seconds, samples = read_wav(out) if result.returncode == 0 else (0.0, None)
    return result.returncode, said, seconds, samples


def peer(path, out):
    if os.path.exists(out):
        os.remove(out)
    try:
        run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "quiet", "-y", "-i", path, "-f", "wav",
             "-c:a", "pcm_s16le", out], timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return 0.0, None
    return read_wav(out)


# ---------------------------------------------------------------------------
# Base files.

def tones(seconds):
    return ["-f", "lavfi", "-i", "sine=frequency=440:duration=%d" % seconds, "-f", "lavfi",
            "-i", "anoisesrc=duration=%d:amplitude=0.02:seed=3" % seconds,
            "-filter_complex", "[0][1]amix=inputs=2,volume=0.5"]


def ac3_frame_sizes(path):
    result = run(["ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", path])
    return [int(x) for x in result.stdout.split()]


def dnet_stream(ac3_path, bitstream_id):
    """AC-3 frames announcing another bitstream id, words byte-swapped."""
    data = bytearray(open(ac3_path, "rb").read())
    offset = 0
    for size in ac3_frame_sizes(ac3_path):
        data[offset + 5] = (bitstream_id << 3) | (data[offset + 5] & 7)
        offset += size
    data = data[:offset]
    data[0::2], data[1::2] = data[1::2], data[0::2]
    return bytes(data)


def make_bases(tools, work):
    make_ra = os.path.join(tools, "make_ra_file")
    make_campaign = os.path.join(tools, "make_campaign_file")
    j = lambda name: os.path.join(work, name)
    ffmpeg(*tones(10), "-ar", "8000", "-ac", "1", "-c:a", "real_144", j("lpcj.rm"))
    ffmpeg(*tones(10), "-ar", "8000", "-ac", "1", "-c:a", "real_144", "-f", "data", j("lpcj.raw"))
    run([make_ra, "--codec", "lpcJ", "--rate", "8000", "--bits", "16", "--channels", "1", "--frame", "20",
         "--coded-frame", "20", "--bytes-per-minute", "60000", "--title", "t", j("lpcj.raw"), j("lpcj.ra")],
        check=True)
    ffmpeg(*tones(6), "-ar", "48000", "-ac", "2", "-c:a", "ac3", "-b:a", "64k", j("ac3-48k.rm"))
    ffmpeg(*tones(6), "-ar", "48000", "-ac", "2", "-c:a", "ac3", "-b:a", "64k", "-f", "ac3", j("half.ac3"))
    open(j("half.raw"), "wb").write(dnet_stream(j("half.ac3"), 9))
    run([make_ra, "--codec", "dnet", "--rate", "24000", "--bits", "16", "--channels", "2", "--frame", "256",
         "--coded-frame", "256", "--bytes-per-minute", "240000", "--rm", "64", j("half.raw"), j("ac3-24k.rm")],
        check=True)
    ffmpeg(*tones(6), "-ar", "44100", "-ac", "1", "-c:a", "ac3", "-b:a", "64k", "-f", "ac3", j("quarter.ac3"))
    quarter = dnet_stream(j("quarter.ac3"), 10)
    open(j("quarter.raw"), "wb").write(quarter[:len(quarter) // 280 * 280])
    run([make_ra, "--codec", "dnet", "--rate", "11025", "--bits", "16", "--channels", "1", "--frame", "280",
         "--coded-frame", "280", "--bytes-per-minute", "120000", "--rm", "139", j("quarter.raw"), j("ac3-11k.rm")],
        check=True)
    ffmpeg(*tones(6), "-ar", "44100", "-ac", "2", "-c:a", "aac", "-b:a", "96k", j("aac.rm"))
    for kind, name in (("28_8", "288.rm"), ("28_8", "288.ra"), ("sipr", "sipr.rm"), ("cook", "cook.rm")):
        run([make_campaign, kind, "7", j(name)], check=True)
    names = ("lpcj.rm", "lpcj.ra", "ac3-48k.rm", "ac3-24k.rm", "ac3-11k.rm", "aac.rm", "288.rm", "288.ra", "sipr.rm",
             "cook.rm")
    return {name: open(j(name), "rb").read() for name in names}


# ---------------------------------------------------------------------------
# The structure of a file: fields and packets.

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


def ra_header_fields(data, ra, prefix):
    """(name, offset, width) of the fields of a RealAudio header at `ra`."""
    version = struct.unpack_from(">H", data, ra + 4)[0]
    f = [("version", 4, 2), ("data size", 12, 4), ("header version", 16, 2), ("header size", 18, 4),
         ("flavor", 22, 2), ("coded frame size", 24, 4), ("audio bytes", 28, 4), ("bytes per minute", 36, 4),
         ("interleave factor", 40, 2), ("frame size", 42, 2), ("sub-packet size", 44, 2)]
    if version == 5:
        f += [("sample rate", 54, 2), ("bits per sample", 58, 2), ("channels", 60, 2),
              ("codec data length", 74, 4)]
    else:
        f += [("sample rate", 48, 2), ("bits per sample", 52, 2), ("channels", 54, 2),
              ("interleaver length", 56, 1), ("codec name length", 57 + data[ra + 56], 1)]
    return [(prefix + name, ra + at, width) for name, at, width in f]


def rm_fields(data):
    fields = []
    for cid, at in chunks(data):
        fields.append((cid + " size", at + 4, 4))
        if cid == ".RMF":
            fields.append((".RMF header count", at + 14, 4))
        elif cid == "PROP":
            for i, name in enumerate(("max bit rate", "bit rate", "max packet", "mean packet", "packet count",
                                      "duration", "preroll", "index offset", "data offset")):
                fields.append(("PROP " + name, at + 10 + 4 * i, 4))
            fields.append(("PROP stream count", at + 46, 2))
        elif cid == "MDPR":
            fields.append(("MDPR stream", at + 10, 2))
            for i, name in enumerate(("max bit rate", "bit rate", "max packet", "mean packet", "start", "preroll",
                                      "duration")):
                fields.append(("MDPR " + name, at + 12 + 4 * i, 4))
            p = at + 12 + 28
            fields.append(("MDPR name length", p, 1))
            p += 1 + data[p]
            fields.append(("MDPR mime length", p, 1))
            p += 1 + data[p]
            fields.append(("MDPR type-specific length", p, 4))
            ra = p + 4
            if data[ra:ra + 4] == b".ra\xfd":
                fields += ra_header_fields(data, ra, "embedded ")
        elif cid == "DATA":
            fields.append(("DATA packet count", at + 10, 4))
            fields.append(("DATA next", at + 14, 4))
    return fields


def fields_of(name, data):
    return rm_fields(data) if name.endswith(".rm") else ra_header_fields(data, 0, "")


def packets(data):
    """(position, length) of every packet of the DATA chunk."""
    found = []
    for cid, at in chunks(data):
        if cid != "DATA":
            continue
        end = min(at + be32(data, at + 4), len(data))
        p = at + 18
        while p + 12 <= end:
            length = struct.unpack_from(">H", data, p + 2)[0]
            if length < 12:
                break
            found.append((p, length))
            p += length
    return found


# ---------------------------------------------------------------------------
# Mutants.

def with_field(data, offset, width, delta):
    fmt = {1: ">B", 2: ">H", 4: ">I"}[width]
    value = (struct.unpack_from(fmt, data, offset)[0] + delta) % (1 << (8 * width))
    return data[:offset] + struct.pack(fmt, value) + data[offset + width:]


SECOND_STREAM = "second audio stream without packets"


def with_second_stream(data):
    """A copy of the audio MDPR as stream 1, before the DATA chunk."""
    mdpr = next(at for cid, at in chunks(data) if cid == "MDPR")
    copy = bytearray(data[mdpr:mdpr + be32(data, mdpr + 4)])
    copy[10:12] = struct.pack(">H", 1)
    data_at = next(at for cid, at in chunks(data) if cid == "DATA")
    return data[:data_at] + bytes(copy) + data[data_at:]


def mutant_seed(master, name):
    return (zlib.crc32(name.encode()) ^ (master * 0x9E3779B1)) & 0xFFFFFFFF


def make_random_mutant(kind, data, rng):
    """(description, bytes) of one mutant of a random kind, or None."""
    if kind == "overwrite":
        length = int(math.exp(rng.uniform(math.log(10), math.log(5000))))
        length = min(length, len(data) - 1)
        at = rng.randrange(0, len(data) - length)
        noise = bytes(rng.getrandbits(8) for _ in range(length))
        return "%d bytes at %d" % (length, at), data[:at] + noise + data[at + length:]
    found = packets(data)
    if not found:
        return None
    at, length = found[rng.randrange(len(found))]
    if kind == "length":
        delta = rng.choice((-2, -1, 1, 2))
        return "packet at %d length %+d" % (at, delta), with_field(data, at + 2, 2, delta)
    if kind == "drop":
        return "packet at %d dropped" % at, data[:at] + data[at + length:]
    if kind == "duplicate":
        return "packet at %d repeated" % at, data[:at + length] + data[at:at + length] + data[at + length:]
    raise ValueError(kind)


def mutant_plan(bases, kinds, scale):
    """The names of all mutants: base/header/field/delta and base/kind/index."""
    plan = []
    for base, data in bases.items():
        if "header" in kinds:
            for field, offset, width in fields_of(base, data):
                for delta in DELTAS:
                    plan.append("%s/header/%s %+d" % (base, field, delta))
            if base.endswith(".rm"):
                plan.append("%s/header/%s" % (base, SECOND_STREAM))
        for kind, count in RANDOM_KINDS.items():
            # A .ra file has no packets to change.
            if kind in kinds and (kind == "overwrite" or base.endswith(".rm")):
                plan += ["%s/%s/%d" % (base, kind, i) for i in range(int(round(count * scale)))]
    return plan


def build_mutant(name, bases, master):
    """(seed, description, bytes) of the mutant called `name`, or None."""
    base, kind, rest = name.split("/", 2)
    data = bases[base]
    seed = mutant_seed(master, name)
    if kind == "header" and rest == SECOND_STREAM:
        return seed, rest, with_second_stream(data)
    if kind == "header":
        field, delta = rest.rsplit(" ", 1)
        for f, offset, width in fields_of(base, data):
            if f == field:
                return seed, field + " " + delta, with_field(data, offset, width, int(delta))
        return None
    made = make_random_mutant(kind, data, random.Random(seed))
    return None if made is None else (seed,) + made


# ---------------------------------------------------------------------------
# Measuring.

STATE = {}


def init_worker(state):
    STATE.update(state)
    STATE["work"] = tempfile.mkdtemp(prefix="tonvert-campaign-w.")


def measure(name):
    made = build_mutant(name, STATE["bases"], STATE["seed"])
    if made is None:
        return None
    seed, what, data = made
    base = name.split("/", 1)[0]
    clean = STATE["clean"][base]
    work = STATE["work"]
    path = os.path.join(work, "mutant" + os.path.splitext(base)[1])
    open(path, "wb").write(data)
    status, said, seconds, samples = ours(STATE["cli"], path, os.path.join(work, "ours.wav"))
    peer_seconds, peer_samples = peer(path, os.path.join(work, "peer.wav"))
    threshold = 4 * clean["peak"]
    r = {"name": name, "seed": seed, "what": what, "base": base, "kind": name.split("/")[1], "status": status,
         "said": said, "seconds": seconds, "loud": loud_count(samples, threshold), "peer": peer_seconds,
         "peer_loud": loud_count(peer_samples, threshold)}
    r["fails"] = judge(r, clean)
    if STATE["keep"] and (r["fails"] or STATE["keep_all"]):
        shutil.copy(path, os.path.join(STATE["keep"], name.replace("/", "_").replace(" ", "_") +
                                       os.path.splitext(base)[1]))
    return r


def judge(r, clean):
    """The criteria a mutant's results break: letters a-d."""
    fails = []
    if r["seconds"] > clean["seconds"] + 0.001:
        fails.append("a")
    if r["loud"] > r["peer_loud"]:
        fails.append("b")
    if r["peer"] > 0 and r["seconds"] < 0.95 * min(r["peer"], clean["seconds"]):
        fails.append("c")
    if r["status"] == 0 and not r["said"]:
        if r["seconds"] < 0.99 * clean["seconds"]:
            fails.append("d-clean")
        if r["seconds"] < 0.99 * r["peer"] * clean["ours_per_peer"]:
            fails.append("d-ffmpeg")
    return fails


def measure_clean(cli, bases, work):
    clean = {}
    for base, data in bases.items():
        path = os.path.join(work, "clean" + os.path.splitext(base)[1])
        open(path, "wb").write(data)
        status, said, seconds, samples = ours(cli, path, os.path.join(work, "clean-ours.wav"))
        peer_seconds, peer_samples = peer(path, os.path.join(work, "clean-peer.wav"))
        # Our decoding is the reference; where we refuse the clean file, ffmpeg's.
        reference = samples if seconds > 0 else peer_samples
        # Where the two differ on the clean file (a last partial frame), the
        # mutant's ffmpeg seconds are scaled alike before they are compared.
        ours_per_peer = seconds / peer_seconds if seconds > 0 and peer_seconds > 0 else 1.0
        clean[base] = {"status": status, "said": said, "seconds": seconds if seconds > 0 else peer_seconds,
                       "ours": seconds, "peer": peer_seconds, "peak": peak(reference),
                       "ours_per_peer": ours_per_peer}
    return clean


# ---------------------------------------------------------------------------
# Summary.

class Tally:
    def __init__(self):
        self.mutants = self.refused = self.timeouts = self.peer_decodes = self.recovered = 0
        self.a = self.b = self.d_clean = self.d_peer = self.d = 0

    def add(self, r):
        self.mutants += 1
        self.refused += r["status"] != 0
        self.timeouts += r["status"] == "timeout"
        if r["peer"] > 0:
            self.peer_decodes += 1
            self.recovered += "c" not in r["fails"]
        self.a += "a" in r["fails"]
        self.b += "b" in r["fails"]
        self.d_clean += "d-clean" in r["fails"]
        self.d_peer += "d-ffmpeg" in r["fails"]
        self.d += "d-clean" in r["fails"] or "d-ffmpeg" in r["fails"]

    def share(self):
        return 100.0 * self.recovered / self.peer_decodes if self.peer_decodes else 100.0

    def row(self, label):
        return ("%-12s %7d %7d %5d %5d %6.1f%% (%d/%d) %5d (%d/%d)" %
                (label, self.mutants, self.refused, self.a, self.b, self.share(), self.recovered,
                 self.peer_decodes, self.d, self.d_clean, self.d_peer))


def print_table(title, groups):
    print("\n%s\n%-12s %7s %7s %5s %5s %-18s %s" % (title, "", "mutants", "refused", "(a)", "(b)", "(c) >=95 %",
                                                    "(d) (clean/ffmpeg)"))
    for label, tally in groups.items():
        print(tally.row(label))


def report_line(r):
    said = r["said"].splitlines()[0][:90] if r["said"] else "(nothing said)"
    return ("FAIL %-9s %s  seed %d  [%s]\n     exit %s  ours %.3f s loud %d  ffmpeg %.3f s loud %d  %s" %
            (",".join(r["fails"]), r["name"], r["seed"], r["what"], r["status"], r["seconds"], r["loud"],
             r["peer"], r["peer_loud"], said))


def main():
    parser = argparse.ArgumentParser(description="The mutant campaign against ffmpeg (see the header comment).")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--tools", default=os.path.join(ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--bases", default="")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--keep", default="")
    parser.add_argument("--mutant", default="", help="make and measure only this mutant (base/kind/rest)")
    args = parser.parse_args()
    cli = os.path.abspath(os.path.join(args.build, "bin", "tonvert-cli"))
    tools = os.path.join(os.path.abspath(args.tools), "tools")
    if not os.access(cli, os.X_OK):
        sys.exit("no tonvert-cli in %s/bin" % args.build)
    if not all(os.access(os.path.join(tools, t), os.X_OK) for t in ("make_ra_file", "make_campaign_file")):
        run(["cmake", "--build", args.tools, "--target", "make_ra_file", "make_campaign_file"], check=True)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tonvert-campaign.")
    try:
        bases = make_bases(tools, work)
        wanted = args.mutant.split("/", 1)[0] if args.mutant else args.bases
        if wanted:
            bases = {k: v for k, v in bases.items() if k in wanted.split(",")}
        clean = measure_clean(cli, bases, work)
        print("clean files: base, ours s (exit), ffmpeg s, peak")
        for base, c in clean.items():
            print("  %-12s %7.3f (%s) %7.3f %6d %s" % (base, c["ours"], c["status"], c["peer"], c["peak"],
                                                     c["said"].splitlines()[0][:70] if c["said"] else ""))
        plan = [args.mutant] if args.mutant else mutant_plan(bases, args.kinds.split(","), args.scale)
        state = {"bases": bases, "clean": clean, "cli": cli, "seed": args.seed, "keep": args.keep,
             "keep_all": bool(args.mutant)}
        with multiprocessing.Pool(args.jobs, initializer=init_worker, initargs=(state,)) as pool:
            results = [r for r in pool.imap_unordered(measure, plan, chunksize=4) if r is not None]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    results.sort(key=lambda r: r["name"])
    total, by_base, by_kind = Tally(), {}, {}
    for r in results:
        total.add(r)
        by_base.setdefault(r["base"], Tally()).add(r)
        by_kind.setdefault(r["kind"], Tally()).add(r)
        if (args.verbose or args.mutant) and r["fails"]:
            print(report_line(r))
    if args.mutant and results and not results[0]["fails"]:
        r = results[0]
        print("pass %s  exit %s  ours %.3f s  ffmpeg %.3f s  %s" % (r["name"], r["status"], r["seconds"], r["peer"],
                                                                   r["said"][:90]))
    print_table("by base file", {b: by_base[b] for b in bases if b in by_base})
    print_table("by kind", {k: by_kind[k] for k in KINDS if k in by_kind})
    print("\nmutants: %d (refused %d, timed out %d)" % (total.mutants, total.refused, total.timeouts))
    print("(a) output longer than the clean file's: %d" % total.a)
    print("(b) more samples above 4x the clean peak than ffmpeg's: %d" % total.b)
    print("(c) of %d mutants ffmpeg decodes, >= 95 %% of its seconds: %d (%.2f %%; goal >= 98 %%)" %
          (total.peer_decodes, total.recovered, total.share()))
    print("(d) exit 0, > 1 %% lost, nothing said: %d (against the clean file %d, against ffmpeg %d)" %
          (total.d, total.d_clean, total.d_peer))
    return 0 if total.a == 0 and total.b == 0 and total.d == 0 and total.share() >= 98.0 else 1


if __name__ == "__main__":
    sys.exit(main())
