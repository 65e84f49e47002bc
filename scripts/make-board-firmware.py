#!/usr/bin/env python3
"""Writes data/board_firmware_10c.bin: the board firmware image that TORVU carries.

We have no image from the board's maker. This stand-in is 12288 bytes from a fixed xorshift32
sequence, so every run writes the same file; the program sends it to the board's loader
unchanged and never looks inside. Replace the file with the real image when there is one.
"""
import pathlib
import sys

SIZE = 12288


def image() -> bytes:
    state = 0x10C0B0A7
    out = bytearray()
    while len(out) < SIZE:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out += state.to_bytes(4, "little")
    return bytes(out[:SIZE])


def main() -> int:
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "data" / "board_firmware_10c.bin")
    target.write_bytes(image())
    return 0


if __name__ == "__main__":
    sys.exit(main())
