#!/usr/bin/env python3
"""Writes the table of code page 932 that the end-to-end tests hold Windows'
conversion against: every character that this host's own cp932 converter
knows (but NUL), one a line, as its code, its code point and the code the
converter gives that code point back, in hex.

    cp932_table.py OUTPUT
"""
import sys


def codes():
    for byte in range(1, 256):
        if not (0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC):
            yield bytes([byte])
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            yield bytes([lead, trail])


with open(sys.argv[1], "w", encoding="ascii", newline="\n") as out:
    for code in codes():
        try:
            character = code.decode("cp932")
        except UnicodeDecodeError:
            continue  # no character
        back = character.encode("cp932")
        out.write(f"{code.hex().upper()} {ord(character):X} {back.hex().upper()}\n")
