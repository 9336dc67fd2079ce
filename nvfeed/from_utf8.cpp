#include "from_utf8.h"

#include <cstdint>
#include <string>
#include <vector>

#include "code_page.h"
#include "failure.h"
#include "utf8.h"

namespace {

// UTF-16 units converted at a time, and room for the ANSI bytes they make.
const size_t kChunkUnits = 32768;

/// What a UTF-8 fault is, as a report says it.
const char *FaultWords(Utf8Fault fault) {
  switch (fault) {
    case UTF8_LONE_CONTINUATION:
      return "a continuation byte where a character should begin";
    case UTF8_BROKEN_SEQUENCE:
      return "a character broken off before its last byte";
    case UTF8_TRUNCATED:
      return "the input ends inside a character";
    case UTF8_OVERLONG:
      return "an overlong form";
    case UTF8_SURROGATE:
      return "a surrogate, which is no character";
    case UTF8_BEYOND_UNICODE:
      return "a code beyond U+10FFFF";
    case UTF8_WELL_FORMED:
      break;
  }
  return "no fault";
}

[[noreturn]] void RaiseNotUtf8(const Utf8Decoder &decoder) {
  RaiseFailure("Not UTF-8", "run",
               "The input is no UTF-8 at byte " + std::to_string(decoder.faultOffset) + ": " +
                   FaultWords(decoder.fault) + "; nothing was delivered.");
}

/// Converts the `count` units at `units` (the first of them from input byte
/// `start`) and appends them to `text`; raises the failure of a character
/// that the code page lacks, with its input offset.
void AppendConverted(const char16_t *units, size_t count, size_t start, std::vector<char> &bytes,
                     PieceText *text) {
  size_t lacked = 0;
  const size_t n = Utf16ToAnsi(units, count, bytes.data(), &lacked);
  if (n > 0) {
    AppendText(*text, bytes.data(), n);
    return;
  }
  // The input offset of the character: the UTF-8 of those before it.
  size_t offset = start;
  uint32_t codePoint = 0;
  for (size_t at = 0; at <= lacked && at < count;) {
    const size_t next = NextUtf16Character(units, count, at, &codePoint);
    if (at == lacked) break;
    offset += Utf8Length(codePoint);
    at = next;
  }
  RaiseFailure("Not in code page", "run",
               "The input's character " + FormatCodePoint(codePoint) + " at byte " +
                   std::to_string(offset) + " has no code in " + AnsiCodePageName() +
                   "; nothing was delivered.");
}

}  // namespace

void ConvertUtf8Input(PieceText &input, PieceText *text) {
  std::vector<char16_t> units(kChunkUnits);
  std::vector<char> bytes(2 * kChunkUnits);
  Utf8Decoder decoder;
  for (size_t piece = 0, left = input.length; piece < input.pieces.size(); ++piece) {
    const size_t count = left < input.pieceSize ? left : input.pieceSize;
    const char *from = input.pieces[piece].get();
    for (size_t at = 0; at < count;) {
      const CodeStep step = DecodeUtf8(decoder, from + at, count - at, units.data(), units.size());
      // The characters before a fault come first: one the code page lacks
      // is the first thing wrong where it stands before the fault.
      if (step.written > 0) AppendConverted(units.data(), step.written, step.start, bytes, text);
      if (decoder.fault != UTF8_WELL_FORMED) RaiseNotUtf8(decoder);
      if (step.taken == 0 && step.written == 0)  // no way on: never wait for ever
        RaiseFailure("Unexpected failure", "run", "The run ended without finishing its work.");
      at += step.taken;
    }
    left -= count;
    input.pieces[piece].reset();  // converted: given back, so the two texts are never whole at once
  }
  if (!FinishUtf8Decoding(decoder)) RaiseNotUtf8(decoder);
  ClearText(input);
}
