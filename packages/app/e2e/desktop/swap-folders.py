"""Swaps two names (a folder and a link) with renameat2(RENAME_EXCHANGE) about every millisecond, as a local
program racing the host would, until SIGTERM or the time limit; leaves them as they were found and prints the
number of swaps.

    python3 swap-folders.py <path-a> <path-b> <limit-seconds>
"""
import ctypes
import signal
import sys
import time

AT_FDCWD = -100
RENAME_EXCHANGE = 2

libc = ctypes.CDLL(None, use_errno=True)
a, b = sys.argv[1].encode(), sys.argv[2].encode()
deadline = time.monotonic() + float(sys.argv[3])
stopping = False


def stop(*_):
    global stopping
    stopping = True


signal.signal(signal.SIGTERM, stop)
swaps = 0
print("ready", flush=True)
while not stopping and time.monotonic() < deadline:
    if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0:
        swaps += 1
    time.sleep(0.001)
if swaps % 2 and libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0:
    swaps += 1
print(swaps, flush=True)
