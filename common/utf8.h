// UTF-8, the command line's side of a /utf8 transfer, converted to and from
// UTF-16, the form Windows converts the ANSI code page from and to. Our own
// coder: Windows 95's MultiByteToWideChar and WideCharToMultiByte know no
// UTF-8. Strict both ways: only well-formed UTF-8 (the Unicode standard's
// Table 3-7) and UTF-16 whose surrogates all come in pairs pass; anything else
// stops the conversion with a fault and where it lies, so no character is ever
// lost or replaced.
//
// Both directions take their input in stretches of any size, one call each,
// and write a chunk of bounded size per call, so a large text converts with a
// constant amount of extra memory. A character cut between two stretches is
// held in the coder until the rest comes; a character never goes half into
// one chunk and half into the next (a surrogate pair stays whole, as does a
// UTF-8 sequence). Offsets count from the start of the whole input, in bytes
// for UTF-8 and in units for UTF-16. Pure, no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// What makes a byte sequence no UTF-8, judged at the first byte that no
/// well-formed sequence could have in its place.
enum Utf8Fault {
  UTF8_WELL_FORMED,        // no fault (so far)
  UTF8_LONE_CONTINUATION,  // 80..BF where a character should begin
  UTF8_BROKEN_SEQUENCE,    // a lead byte without all its continuation bytes (80..BF)
  UTF8_TRUNCATED,          // the input ends inside a sequence
  UTF8_OVERLONG,           // a longer form than the value needs: C0, C1, E0 80..9F, F0 80..8F
  UTF8_SURROGATE,          // U+D800..U+DFFF, code points of no character: ED A0..BF
  UTF8_BEYOND_UNICODE,     // above U+10FFFF: F4 90..BF, and F5..FF, which begin nothing below it
};

/// A UTF-8 to UTF-16 conversion under way: how far it is, and what it holds
/// over from the last stretch.
struct Utf8Decoder {
  size_t offset = 0;                   // input bytes taken, the held ones included
  unsigned char held[3] = {};          // a sequence the last stretch cut short
  size_t heldCount = 0;
  bool droppedByteOrderMark = false;   // the input began with EF BB BF, which gave no unit
  Utf8Fault fault = UTF8_WELL_FORMED;  // the first fault; once there is one, nothing more is taken
  size_t faultOffset = 0;              // where the sequence with the fault begins
};

/// A UTF-16 to UTF-8 conversion under way, likewise.
struct Utf8Encoder {
  size_t offset = 0;               // input units taken, a held one included
  char16_t heldHigh = 0;           // a high surrogate that ended the last stretch; 0 when none
  bool unpairedSurrogate = false;  // the fault; once there is one, nothing more is taken
  size_t faultOffset = 0;          // the unit offset of that surrogate
};

/// What one call of DecodeUtf8 or EncodeUtf8 did.
struct CodeStep {
  size_t taken;    // input taken from the stretch: resume after it
  size_t written;  // output written
  size_t start;    // input offset of the character the output begins with, if any
};

/// Decodes the next stretch of UTF-8 input, the `count` bytes at `bytes`, into
/// UTF-16 at `units`, which has room for `room` units (at least 2). Stops at
/// the stretch's end (holding a sequence it cuts short), before a character
/// that does not fit, or at a fault. The input's first character, if it is a
/// byte-order mark (EF BB BF), is dropped and `droppedByteOrderMark` set.
CodeStep DecodeUtf8(Utf8Decoder &decoder, const char *bytes, size_t count, char16_t *units,
                    size_t room);

/// Ends the UTF-8 input: a sequence still held is UTF8_TRUNCATED. True when
/// the whole input was UTF-8.
bool FinishUtf8Decoding(Utf8Decoder &decoder);

/// Encodes the next stretch of UTF-16 input, the `count` units at `units`, as
/// UTF-8 at `bytes`, which has room for `room` bytes (at least 4). Stops at
/// the stretch's end (holding a high surrogate that ends it), before a
/// character that does not fit, or at an unpaired surrogate.
CodeStep EncodeUtf8(Utf8Encoder &encoder, const char16_t *units, size_t count, char *bytes,
                    size_t room);

/// Ends the UTF-16 input: a high surrogate still held is unpaired. True when
/// every surrogate of the input was paired.
bool FinishUtf8Encoding(Utf8Encoder &encoder);

/// Where the UTF-8 character that begins at `at` (below `count`) ends: after
/// its last byte when it is well-formed; otherwise after the longest start of
/// a sequence it begins with that is well-formed so far (at least the one
/// byte, so a malformed stretch still moves on). A sequence cut short by the
/// end of the bytes ends there.
size_t NextUtf8Character(const char *bytes, size_t count, size_t at);

/// Where the UTF-16 character that begins at `at` (below `count`) ends, and
/// its code point in `codePoint`: a surrogate pair is one character, an
/// unpaired surrogate one of its own, its value its code point.
size_t NextUtf16Character(const char16_t *units, size_t count, size_t at, uint32_t *codePoint);

/// Bytes of UTF-8 that `codePoint`, a scalar value (U+0000..U+10FFFF but the
/// surrogates), takes: 1 to 4.
size_t Utf8Length(uint32_t codePoint);

/// A code point as a person reads it: "U+" and at least four upper-case hex
/// digits ("U+00E9", "U+1F600").
std::string FormatCodePoint(uint32_t codePoint);
