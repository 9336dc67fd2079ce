// Fuzzes the UTF-8 coder. The input's first byte picks the size of the
// stretches the text is taken in (1 to 64 bytes), its second the room of each
// chunk written (2 to 33 units; the encoder's, in bytes, 2 more); the rest is
// the text. It is decoded as UTF-8, and, read as little-endian UTF-16 units,
// encoded as UTF-8. Each direction is checked against a reference written
// here from the definitions, plainly and without the coder's tables: taken
// whole, in stretches, and (for short texts) cut in two at every point, the
// coder must give the reference's output, fault and offset. Well-formed
// input must survive the round trip through the other form unchanged. The
// console pieces of the text are checked to end only between characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "output.h"
#include "utf8.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Texts this short are also cut in two at every point.
const size_t kCutEveryPointUpTo = 128;

void AppendUtf16(std::u16string &units, uint32_t codePoint) {
  if (codePoint < 0x10000) {
    units += static_cast<char16_t>(codePoint);
  } else {
    units += static_cast<char16_t>(0xD800 | (codePoint - 0x10000) >> 10);
    units += static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
  }
}

// ---- UTF-8 to UTF-16 ----

struct Decoded {
  std::u16string units;
  Utf8Fault fault = UTF8_WELL_FORMED;
  size_t faultOffset = 0;
  bool droppedByteOrderMark = false;
};

bool operator==(const Decoded &a, const Decoded &b) {
  return a.units == b.units && a.fault == b.fault && a.faultOffset == b.faultOffset &&
         a.droppedByteOrderMark == b.droppedByteOrderMark;
}

// The reference's verdict on a sequence of `need` bytes of which `have` are
// in, `value` their bits so far: whether any bytes still to come could make
// it well-formed. Its value will lie between `value` followed by all zero
// bits and by all one bits; the form needs a value it alone can encode, at
// most U+10FFFF and no surrogate.
Utf8Fault JudgePrefix(uint32_t value, int have, int need) {
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const int rest = 6 * (need - have);
  const uint32_t lowest = value << rest, highest = lowest | ((1u << rest) - 1);
  if (highest < kLeast[need]) return UTF8_OVERLONG;
  if (lowest > 0x10FFFF) return UTF8_BEYOND_UNICODE;
  if (lowest >= 0xD800 && highest <= 0xDFFF) return UTF8_SURROGATE;
  return UTF8_WELL_FORMED;
}

// The reference decoder, on the whole text. `steps` gets where each
// character ends, or, at the fault, where the bytes that could still have
// begun a character end (at least one byte on), as the rest of the text
// would be stepped through: each fault ends the step at its byte.
Decoded ReferenceDecode(const std::string &text, std::vector<size_t> *steps) {
  Decoded d;
  bool faulted = false;
  for (size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    int need = 0;
    uint32_t value = 0;
    Utf8Fault fault = UTF8_WELL_FORMED;
    if (lead < 0x80) {
      need = 1, value = lead;
    } else if ((lead & 0xC0) == 0x80) {
      fault = UTF8_LONE_CONTINUATION;
    } else if ((lead & 0xE0) == 0xC0) {
      need = 2, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      need = 3, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      need = 4, value = lead & 0x07;
    } else {
      fault = UTF8_BEYOND_UNICODE;  // the old five- and six-byte forms, and FE, FF
    }
    int have = 1;
    if (fault == UTF8_WELL_FORMED) fault = JudgePrefix(value, have, need);
    while (fault == UTF8_WELL_FORMED && have < need) {
      if (at + have == text.size()) {
        fault = UTF8_TRUNCATED;
        break;
      }
      const unsigned char byte = static_cast<unsigned char>(text[at + have]);
      if ((byte & 0xC0) != 0x80) {
        fault = UTF8_BROKEN_SEQUENCE;
        break;
      }
      value = value << 6 | (byte & 0x3F);
      fault = JudgePrefix(value, have + 1, need);
      if (fault == UTF8_WELL_FORMED) ++have;
    }
    if (steps != nullptr) steps->push_back(at + have);
    if (fault != UTF8_WELL_FORMED && !faulted) {
      faulted = true;
      d.fault = fault;
      d.faultOffset = at;
    }
    if (!faulted) {
      if (at == 0 && value == 0xFEFF)
        d.droppedByteOrderMark = true;
      else
        AppendUtf16(d.units, value);
    }
    if (faulted && steps == nullptr) break;
    at += have;
  }
  return d;
}

// The coder on `text` taken in stretches of `stretch` bytes, into chunks of
// `room` units. `starts` gets the input offset each chunk begins at, with the
// unit it begins at.
Decoded DecodeInStretches(const std::string &text, size_t stretch, size_t room,
                          std::vector<std::pair<size_t, size_t>> *starts) {
  Utf8Decoder decoder;
  Decoded d;
  std::vector<char16_t> chunk(room);
  for (size_t from = 0; from < text.size() && decoder.fault == UTF8_WELL_FORMED; from += stretch) {
    const size_t n = text.size() - from < stretch ? text.size() - from : stretch;
    for (size_t at = 0; at < n && decoder.fault == UTF8_WELL_FORMED;) {
      const CodeStep s = DecodeUtf8(decoder, text.data() + from + at, n - at, chunk.data(), room);
      Check(s.written <= room);
      Check(s.taken <= n - at);
      Check(s.taken > 0 || decoder.fault != UTF8_WELL_FORMED);
      if (s.written > 0) {
        Check(chunk[s.written - 1] < 0xD800 || chunk[s.written - 1] > 0xDBFF);  // no half pair
        if (starts != nullptr) starts->push_back({s.start, d.units.size()});
      }
      d.units.append(chunk.data(), s.written);
      at += s.taken;
    }
  }
  Check(FinishUtf8Decoding(decoder) == (decoder.fault == UTF8_WELL_FORMED));
  d.fault = decoder.fault;
  d.faultOffset = decoder.faultOffset;
  d.droppedByteOrderMark = decoder.droppedByteOrderMark;
  return d;
}

// The text in two stretches, cut at `cut`.
Decoded DecodeCutAt(const std::string &text, size_t cut) {
  Utf8Decoder decoder;
  Decoded d;
  char16_t units[kCutEveryPointUpTo + 2];
  const CodeStep first = DecodeUtf8(decoder, text.data(), cut, units, sizeof units / 2);
  d.units.append(units, first.written);
  if (decoder.fault == UTF8_WELL_FORMED) {
    Check(first.taken == cut);
    const CodeStep second =
        DecodeUtf8(decoder, text.data() + cut, text.size() - cut, units, sizeof units / 2);
    d.units.append(units, second.written);
  }
  FinishUtf8Decoding(decoder);
  d.fault = decoder.fault;
  d.faultOffset = decoder.faultOffset;
  d.droppedByteOrderMark = decoder.droppedByteOrderMark;
  return d;
}

void CheckDecoding(const std::string &text, size_t stretch, size_t room) {
  std::vector<size_t> steps;
  const Decoded want = ReferenceDecode(text, &steps);
  Check(DecodeInStretches(text, text.size() + 1, text.size() + 2, nullptr) == want);

  // In stretches; each chunk's start is the offset of the character its first
  // unit belongs to, found by stepping through the reference's characters.
  std::vector<std::pair<size_t, size_t>> starts;
  Check(DecodeInStretches(text, stretch, room, &starts) == want);
  size_t offset = want.droppedByteOrderMark ? 3 : 0, unit = 0;
  for (const auto &start : starts) {
    while (unit < start.second) {
      uint32_t codePoint = 0;
      unit = NextUtf16Character(want.units.data(), want.units.size(), unit, &codePoint);
      offset += Utf8Length(codePoint);
    }
    Check(unit == start.second);
    Check(start.first == offset);
  }

  if (text.size() <= kCutEveryPointUpTo) {
    for (size_t cut = 0; cut <= text.size(); ++cut) Check(DecodeCutAt(text, cut) == want);
  }

  // Stepping through the text goes the reference's steps.
  size_t at = 0;
  for (size_t end : steps) {
    Check(NextUtf8Character(text.data(), text.size(), at) == end);
    at = end;
  }
  Check(at == text.size());

  // Console pieces, with room for any character: none ends inside a step,
  // and none could have taken the next step too.
  const size_t limit = room + 2;
  size_t step = 0;
  for (size_t piece = 0; piece < text.size();) {
    const size_t length = Utf8ConsolePieceLength(text.data(), text.size(), piece, limit);
    Check(length > 0 && length <= limit);
    while (steps[step] < piece + length) ++step;
    Check(steps[step] == piece + length);
    if (step + 1 < steps.size()) Check(steps[step + 1] - piece > limit);
    piece += length;
    ++step;
  }
}

// ---- UTF-16 to UTF-8 ----

struct Encoded {
  std::string bytes;
  bool unpairedSurrogate = false;
  size_t faultOffset = 0;
};

bool operator==(const Encoded &a, const Encoded &b) {
  return a.bytes == b.bytes && a.unpairedSurrogate == b.unpairedSurrogate &&
         a.faultOffset == b.faultOffset;
}

// The reference encoder: each character's bits, six at a time from the
// last, behind the lead byte's marker of its length.
Encoded ReferenceEncode(const std::u16string &units, std::vector<uint32_t> *codePoints) {
  Encoded e;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t codePoint = units[i];
    const bool high = codePoint >= 0xD800 && codePoint < 0xDC00;
    const bool low = codePoint >= 0xDC00 && codePoint < 0xE000;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      codePoint = 0x10000 + ((codePoint & 0x3FF) << 10 | (units[i + 1] & 0x3FF));
      ++i;
    } else if ((high || low) && !e.unpairedSurrogate) {
      e.unpairedSurrogate = true;
      e.faultOffset = i;
    }
    if (codePoints != nullptr) codePoints->push_back(codePoint);
    if (e.unpairedSurrogate) continue;
    const int length = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    std::string bytes(length, '\0');
    for (int k = length - 1; k > 0; --k, codePoint >>= 6)
      bytes[k] = static_cast<char>(0x80 | (codePoint & 0x3F));
    static const unsigned char kMarker[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    bytes[0] = static_cast<char>(kMarker[length] | codePoint);
    e.bytes += bytes;
  }
  return e;
}

Encoded EncodeInStretches(const std::u16string &units, size_t stretch, size_t room) {
  Utf8Encoder encoder;
  Encoded e;
  std::vector<char> chunk(room);
  for (size_t from = 0; from < units.size() && !encoder.unpairedSurrogate; from += stretch) {
    const size_t n = units.size() - from < stretch ? units.size() - from : stretch;
    for (size_t at = 0; at < n && !encoder.unpairedSurrogate;) {
      const CodeStep s = EncodeUtf8(encoder, units.data() + from + at, n - at, chunk.data(), room);
      Check(s.written <= room);
      Check(s.taken <= n - at);
      Check(s.taken > 0 || encoder.unpairedSurrogate);
      e.bytes.append(chunk.data(), s.written);
      at += s.taken;
    }
  }
  Check(FinishUtf8Encoding(encoder) == !encoder.unpairedSurrogate);
  e.unpairedSurrogate = encoder.unpairedSurrogate;
  e.faultOffset = encoder.faultOffset;
  return e;
}

Encoded EncodeCutAt(const std::u16string &units, size_t cut) {
  Utf8Encoder encoder;
  Encoded e;
  char bytes[4 * kCutEveryPointUpTo];
  const CodeStep first = EncodeUtf8(encoder, units.data(), cut, bytes, sizeof bytes);
  e.bytes.append(bytes, first.written);
  if (!encoder.unpairedSurrogate) {
    Check(first.taken == cut);
    const CodeStep second =
        EncodeUtf8(encoder, units.data() + cut, units.size() - cut, bytes, sizeof bytes);
    e.bytes.append(bytes, second.written);
  }
  FinishUtf8Encoding(encoder);
  e.unpairedSurrogate = encoder.unpairedSurrogate;
  e.faultOffset = encoder.faultOffset;
  return e;
}

void CheckEncoding(const std::u16string &units, size_t stretch, size_t room) {
  std::vector<uint32_t> codePoints;
  const Encoded want = ReferenceEncode(units, &codePoints);
  Check(EncodeInStretches(units, units.size() + 1, 4 * units.size() + 4) == want);
  Check(EncodeInStretches(units, stretch, room) == want);
  if (units.size() <= kCutEveryPointUpTo) {
    for (size_t cut = 0; cut <= units.size(); ++cut) Check(EncodeCutAt(units, cut) == want);
  }

  // Characters read one at a time are the reference's.
  size_t at = 0;
  for (uint32_t expected : codePoints) {
    uint32_t codePoint = 0;
    at = NextUtf16Character(units.data(), units.size(), at, &codePoint);
    Check(codePoint == expected);
  }
  Check(at == units.size());

  // Back to UTF-16: the units again, less a leading U+FEFF, which reads as a
  // byte-order mark.
  if (!want.unpairedSurrogate) {
    const Decoded back = DecodeInStretches(want.bytes, stretch, room, nullptr);
    Check(back.fault == UTF8_WELL_FORMED);
    const bool mark = !units.empty() && units[0] == 0xFEFF;
    Check(back.droppedByteOrderMark == mark);
    Check(back.units == units.substr(mark ? 1 : 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const size_t stretch = 1 + data[0] % 64;
  const size_t room = 2 + data[1] % 32;
  const std::string text(reinterpret_cast<const char *>(data) + 2, size - 2);

  CheckDecoding(text, stretch, room);
  const Decoded decoded = ReferenceDecode(text, nullptr);
  if (decoded.fault == UTF8_WELL_FORMED) {
    // UTF-8 to UTF-16 and back is the text, less a byte-order mark.
    const Encoded again = EncodeInStretches(decoded.units, stretch, room + 2);
    Check(!again.unpairedSurrogate);
    Check((decoded.droppedByteOrderMark ? "\xEF\xBB\xBF" + again.bytes : again.bytes) == text);
  }

  std::u16string units(text.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i]) |
                                     static_cast<unsigned char>(text[2 * i + 1]) << 8);
  CheckEncoding(units, stretch, room + 2);
  return 0;
}
