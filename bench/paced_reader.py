#!/usr/bin/env python3
"""Reads a named pipe at a fixed byte rate, as a sound card plays: the paced
device of bench/playback.sh. Opens the pipe again after each writer has gone
(the player opens its PCM more than once), until it is killed.

    paced_reader.py FIFO BYTES_PER_SECOND
"""
import fcntl
import sys
import time

F_SETPIPE_SZ = 1031  # Linux: the pipe's capacity, so that little waits in it unplayed


def main():
    path, rate = sys.argv[1], int(sys.argv[2])
    chunk = max(rate // 100, 1)  # a hundredth of a second per read
    while True:
        with open(path, "rb", buffering=0) as pipe:
            try:
                fcntl.fcntl(pipe, F_SETPIPE_SZ, 4096)
            except OSError:
                pass
            start = time.monotonic()
            total = 0
            while True:
                data = pipe.read(chunk)
                if not data:
                    break
                total += len(data)
                ahead = total / rate - (time.monotonic() - start)
                if ahead > 0:
                    time.sleep(ahead)


if __name__ == "__main__":
    main()
