#include "to_utf8.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ansi_text.h"
#include "code_page.h"
#include "failure.h"
#include "tool_common.h"
#include "utf8.h"

namespace {

// Bytes of the ANSI text converted at a time, and the UTF-8 written at a time.
const size_t kChunkBytes = 32768;
const size_t kOutBytes = 3 * kChunkBytes;

/// Converts the text a chunk of whole characters at a time, and hands each
/// chunk's UTF-8 to `write` (nothing where it is null). Returns the offset of
/// the first byte that is no character of the code page, or `count`.
size_t ConvertChunks(const char *bytes, size_t count, void (*write)(const char *, size_t)) {
  std::vector<char16_t> units(kChunkBytes + 1);
  std::vector<char> out(kOutBytes);
  Utf8Encoder encoder;
  size_t chunk = 0;  // where the last chunk began
  for (size_t at = 0; at < count;) {
    chunk = at;
    const size_t to = count - at > kChunkBytes ? at + kChunkBytes : count;
    size_t end = WholeCharactersEnd(bytes, count, at, to, IsAnsiLeadByte);
    if (end == at) end = NextCharacter(bytes, count, at, IsAnsiLeadByte);
    size_t refused = 0;
    const size_t n = AnsiToUtf16(bytes + at, end - at, units.data(), &refused);
    if (n == 0) return at + refused;
    for (size_t taken = 0; taken < n;) {
      const CodeStep step = EncodeUtf8(encoder, units.data() + taken, n - taken, out.data(), out.size());
      // A code page's characters are no lone surrogates; a system that made
      // one of them anyway has refused the chunk.
      if (encoder.unpairedSurrogate) return at;
      if (write != nullptr && step.written > 0) write(out.data(), step.written);
      taken += step.taken;
    }
    at = end;
  }
  return FinishUtf8Encoding(encoder) ? count : chunk;
}

}  // namespace

void CheckConvertsToUtf8(const char *bytes, size_t count) {
  const size_t refused = ConvertChunks(bytes, count, nullptr);
  if (refused == count) return;
  const size_t end = NextCharacter(bytes, count, refused, IsAnsiLeadByte);
  std::string shown;
  for (size_t at = refused; at < end; ++at) {
    char hex[8];
    snprintf(hex, sizeof hex, "%s0x%02X", at == refused ? "" : " ",
             static_cast<unsigned char>(bytes[at]));
    shown += hex;
  }
  RaiseFailure("Not a character", "run",
               "The editor's text holds bytes that are no character of " + AnsiCodePageName() +
                   ", the first at byte " + std::to_string(refused) + " (" + shown +
                   "); nothing was written.");
}

void WriteAsUtf8(const char *bytes, size_t count, void (*write)(const char *, size_t)) {
  ConvertChunks(bytes, count, write);
}
