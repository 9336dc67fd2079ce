#include "utf8.h"

#include <cstdio>
#include <cstring>

namespace {

const uint32_t kByteOrderMark = 0xFEFF;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// What the bytes at the start of a sequence make of it.
struct Sequence {
  Utf8Fault fault;     // UTF8_TRUNCATED: the bytes end before the sequence does
  uint32_t length;     // well-formed: the character's bytes; otherwise those well-formed so far
  uint32_t codePoint;  // well-formed only
};

/// Reads the sequence that begins at `bytes` (`count` of them, at least one),
/// byte by byte as Table 3-7 allows them: after the lead byte every byte is
/// 80..BF, except that the second byte's range is narrower after E0 (no
/// overlong form), ED (no surrogate), F0 (no overlong form) and F4 (nothing
/// beyond U+10FFFF). The first byte outside its range decides the fault.
Sequence ReadSequence(const unsigned char *bytes, size_t count) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {UTF8_WELL_FORMED, 1, lead};
  if (lead < 0xC0) return {UTF8_LONE_CONTINUATION, 1, 0};
  if (lead < 0xC2) return {UTF8_OVERLONG, 1, 0};  // C0, C1 can only encode U+0000..U+007F
  if (lead > 0xF4) return {UTF8_BEYOND_UNICODE, 1, 0};

  const uint32_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  Utf8Fault belowLow = UTF8_BROKEN_SEQUENCE, aboveHigh = UTF8_BROKEN_SEQUENCE;
  if (lead == 0xE0) low = 0xA0, belowLow = UTF8_OVERLONG;
  if (lead == 0xED) high = 0x9F, aboveHigh = UTF8_SURROGATE;
  if (lead == 0xF0) low = 0x90, belowLow = UTF8_OVERLONG;
  if (lead == 0xF4) high = 0x8F, aboveHigh = UTF8_BEYOND_UNICODE;

  uint32_t codePoint = lead & (0x7F >> length);
  const uint32_t inView = count < length ? static_cast<uint32_t>(count) : length;
  for (uint32_t i = 1; i < inView; ++i) {
    const unsigned char byte = bytes[i];
    if (byte < 0x80 || byte > 0xBF) return {UTF8_BROKEN_SEQUENCE, i, 0};
    if (byte < low) return {belowLow, i, 0};
    if (byte > high) return {aboveHigh, i, 0};
    codePoint = codePoint << 6 | (byte & 0x3F);
    low = 0x80, high = 0xBF;
  }
  if (inView < length) return {UTF8_TRUNCATED, inView, 0};
  return {UTF8_WELL_FORMED, length, codePoint};
}

/// Reads the sequences most text is made of the quick way, when whole in
/// view: ASCII, and two or three bytes whose lead byte (C2..DF, E1..EC, EE,
/// EF) allows any continuation byte after it. Returns the length, or 0 for
/// any other sequence, which ReadSequence then judges.
size_t ReadPlainSequence(const unsigned char *bytes, size_t count, uint32_t &codePoint) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF && count >= 2 && (bytes[1] & 0xC0) == 0x80) {
    codePoint = (lead & 0x1F) << 6 | (bytes[1] & 0x3F);
    return 2;
  }
  if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && count >= 3 && (bytes[1] & 0xC0) == 0x80 &&
      (bytes[2] & 0xC0) == 0x80) {
    codePoint = (lead & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F);
    return 3;
  }
  return 0;
}

/// Puts `codePoint` (a scalar value) as UTF-16 at `units` + `written` if it
/// fits in `room`, and counts it in `written`. False when it does not fit.
bool PutUtf16(uint32_t codePoint, char16_t *units, size_t room, size_t &written) {
  if (codePoint < 0x10000) {
    if (room - written < 1) return false;
    units[written++] = static_cast<char16_t>(codePoint);
    return true;
  }
  if (room - written < 2) return false;
  codePoint -= 0x10000;
  units[written++] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
  units[written++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  return true;
}

/// Puts one decoded character, which begins at input offset `at`, into the
/// step's output, unless it is the byte-order mark at the input's start.
/// False when it does not fit.
bool TakeCharacter(Utf8Decoder &decoder, uint32_t codePoint, size_t at, char16_t *units,
                   size_t room, CodeStep &step) {
  if (at == 0 && codePoint == kByteOrderMark) {
    decoder.droppedByteOrderMark = true;
    step.start = 3;  // the output begins after it
    return true;
  }
  return PutUtf16(codePoint, units, room, step.written);
}

/// Writes `codePoint` (a scalar value) as UTF-8 at `bytes`; returns its length.
size_t PutUtf8(uint32_t codePoint, char *bytes) {
  unsigned char *out = reinterpret_cast<unsigned char *>(bytes);
  if (codePoint < 0x80) {
    out[0] = static_cast<unsigned char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | codePoint >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | codePoint >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (codePoint >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | codePoint >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (codePoint >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (codePoint >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  return 4;
}

/// The code point of the pair `high`, `low`.
uint32_t JoinSurrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace

CodeStep DecodeUtf8(Utf8Decoder &decoder, const char *bytes, size_t count, char16_t *units,
                    size_t room) {
  const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes);
  CodeStep step = {0, 0, decoder.offset - decoder.heldCount};
  if (decoder.fault != UTF8_WELL_FORMED) return step;

  if (decoder.heldCount > 0 && count > 0) {
    // The held start of a sequence and the first bytes of this stretch, as
    // many as can still belong to it.
    const size_t held = decoder.heldCount;
    unsigned char joined[4];
    memcpy(joined, decoder.held, held);
    const size_t more = count < 4 - held ? count : 4 - held;
    memcpy(joined + held, in, more);
    const Sequence s = ReadSequence(joined, held + more);
    const size_t at = decoder.offset - held;
    if (s.fault == UTF8_TRUNCATED) {
      // Still short: the whole stretch joins the held bytes.
      memcpy(decoder.held + held, in, more);
      decoder.heldCount += more;
      decoder.offset += more;
      step.taken = more;
      return step;
    }
    if (s.fault != UTF8_WELL_FORMED) {
      decoder.fault = s.fault;
      decoder.faultOffset = at;
      return step;
    }
    if (!TakeCharacter(decoder, s.codePoint, at, units, room, step)) return step;
    step.taken = s.length - held;
    decoder.offset += step.taken;
    decoder.heldCount = 0;
  }

  while (step.taken < count) {
    const unsigned char *next = in + step.taken;
    uint32_t codePoint = 0;
    size_t length = ReadPlainSequence(next, count - step.taken, codePoint);
    if (length == 0) {
      const Sequence s = ReadSequence(next, count - step.taken);
      if (s.fault == UTF8_TRUNCATED) {
        memcpy(decoder.held, next, s.length);
        decoder.heldCount = s.length;
        decoder.offset += s.length;
        step.taken += s.length;
        break;
      }
      if (s.fault != UTF8_WELL_FORMED) {
        decoder.fault = s.fault;
        decoder.faultOffset = decoder.offset;
        break;
      }
      length = s.length;
      codePoint = s.codePoint;
    }
    if (!TakeCharacter(decoder, codePoint, decoder.offset, units, room, step)) break;
    step.taken += length;
    decoder.offset += length;
  }
  return step;
}

bool FinishUtf8Decoding(Utf8Decoder &decoder) {
  if (decoder.fault == UTF8_WELL_FORMED && decoder.heldCount > 0) {
    decoder.fault = UTF8_TRUNCATED;
    decoder.faultOffset = decoder.offset - decoder.heldCount;
  }
  return decoder.fault == UTF8_WELL_FORMED;
}

CodeStep EncodeUtf8(Utf8Encoder &encoder, const char16_t *units, size_t count, char *bytes,
                    size_t room) {
  CodeStep step = {0, 0, encoder.offset - (encoder.heldHigh != 0 ? 1 : 0)};
  if (encoder.unpairedSurrogate) return step;

  while (step.taken < count) {
    // The character's first unit, which may be the high surrogate held from
    // the last stretch, and how many units of this stretch it takes.
    const bool held = encoder.heldHigh != 0;
    const uint32_t first = held ? encoder.heldHigh : units[step.taken];
    const size_t at = encoder.offset - (held ? 1 : 0);
    size_t used = held ? 0 : 1;
    uint32_t codePoint = first;
    if (IsHighSurrogate(first)) {
      if (step.taken + used == count) {
        encoder.heldHigh = static_cast<char16_t>(first);
        encoder.offset += used;
        step.taken += used;
        break;
      }
      const uint32_t second = units[step.taken + used];
      if (!IsLowSurrogate(second)) {
        encoder.unpairedSurrogate = true;
        encoder.faultOffset = at;
        break;
      }
      codePoint = JoinSurrogates(first, second);
      ++used;
    } else if (IsLowSurrogate(first)) {
      encoder.unpairedSurrogate = true;
      encoder.faultOffset = at;
      break;
    }
    if (room - step.written < Utf8Length(codePoint)) break;
    step.written += PutUtf8(codePoint, bytes + step.written);
    encoder.heldHigh = 0;
    encoder.offset += used;
    step.taken += used;
  }
  return step;
}

bool FinishUtf8Encoding(Utf8Encoder &encoder) {
  if (!encoder.unpairedSurrogate && encoder.heldHigh != 0) {
    encoder.unpairedSurrogate = true;
    encoder.faultOffset = encoder.offset - 1;
  }
  return !encoder.unpairedSurrogate;
}

size_t NextUtf8Character(const char *bytes, size_t count, size_t at) {
  const Sequence s = ReadSequence(reinterpret_cast<const unsigned char *>(bytes) + at, count - at);
  return at + s.length;
}

size_t NextUtf16Character(const char16_t *units, size_t count, size_t at, uint32_t *codePoint) {
  const uint32_t first = units[at];
  if (IsHighSurrogate(first) && at + 1 < count && IsLowSurrogate(units[at + 1])) {
    *codePoint = JoinSurrogates(first, units[at + 1]);
    return at + 2;
  }
  *codePoint = first;
  return at + 1;
}

size_t Utf8Length(uint32_t codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

std::string FormatCodePoint(uint32_t codePoint) {
  char name[16];
  snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}
