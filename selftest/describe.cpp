#include "describe.h"

#include <cstdio>

namespace {

std::string Hex(unsigned char byte) {
  char text[8];
  snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::string ByteAt(const std::string &bytes, size_t offset) {
  return offset < bytes.size() ? Hex(static_cast<unsigned char>(bytes[offset])) : "end";
}

// Short enough to stand on a report line whole: an error message, a report.
const size_t kShownWhole = 200;

}  // namespace

std::string ShowBytes(const std::string &bytes, size_t limit) {
  std::string shown;
  const size_t n = bytes.size() < limit ? bytes.size() : limit;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  if (n < bytes.size()) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

std::string DescribeDifference(const std::string &expected, const std::string &got) {
  if (expected == got) return "";
  size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  std::string said = "expected " + std::to_string(expected.size()) + " bytes, got " +
                     std::to_string(got.size()) + "; first difference at offset " +
                     std::to_string(at) + " (expected " + ByteAt(expected, at) + ", got " +
                     ByteAt(got, at) + ")";
  if (got.size() <= kShownWhole) said += ": \"" + ShowBytes(got, kShownWhole) + "\"";
  return said;
}

