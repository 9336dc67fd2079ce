"""Writes SIZE bytes of Japanese text in code page 932, cut into CR LF lines,
to PATH, and the same text in UTF-8 to PATH.utf8: make_japanese.py PATH SIZE.
Its characters are hiragana, katakana, kanji of the first level and ASCII,
as a Japanese document holds them."""
import random
import sys


def characters():
    chars = [chr(c) for c in range(0x3041, 0x3094)] + [chr(c) for c in range(0x30A1, 0x30F7)]
    for lead in range(0x88, 0x98):  # JIS level 1 kanji
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            try:
                chars.append(bytes([lead, trail]).decode("cp932"))
            except UnicodeDecodeError:
                pass
    return chars + list("abcdefghijklmnopqrstuvwxyz0123456789 .,")


def make_text(size, seed=1):
    rng = random.Random(seed)
    chars = characters()
    out = bytearray()
    while len(out) < size:
        line = "".join(rng.choice(chars) for _ in range(rng.randrange(0, 60))).encode("cp932")
        out += line + b"\r\n"
    # Cut at a character's end: the last whole line that fits, then ASCII.
    text = bytes(out[:size])
    while True:
        try:
            text.decode("cp932")
            return text
        except UnicodeDecodeError:
            text = text[:-1] + b"x"


if __name__ == "__main__":
    path, size = sys.argv[1], int(sys.argv[2])
    text = make_text(size)
    with open(path, "wb") as f:
        f.write(text)
    with open(path + ".utf8", "wb") as f:
        f.write(text.decode("cp932").encode("utf-8"))
