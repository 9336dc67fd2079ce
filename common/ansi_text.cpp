/*
 * Finds character boundaries in ANSI code-page byte strings using the caller's lead-byte test.
 * FileNameOfPath steps forward with NextCharacter, so trail bytes are never taken for separators,
 * while WholeCharactersEnd counts lead-looking bytes backwards instead.
 */
#include "ansi_text.h"

size_t NextCharacter(const char *bytes, size_t count, size_t at, LeadBytePredicate isLeadByte) {
  const bool pair = isLeadByte(static_cast<unsigned char>(bytes[at])) && at + 1 < count;
  return at + (pair ? 2 : 1);
}

size_t WholeCharactersEnd(const char *bytes, size_t count, size_t from, size_t to,
                          LeadBytePredicate isLeadByte) {
  if (to >= count) return count;  // a lone lead byte at the very end stands alone
  size_t leading = 0;
  while (to - leading > from && isLeadByte(static_cast<unsigned char>(bytes[to - leading - 1])))
    ++leading;
  // Two lead-looking bytes before `to` pair up, so `to` stays; three leave a pair split at `to`,
  // so the stretch ends at `to` - 1.
  return leading % 2 == 0 ? to : to - 1;
}

std::string FileNameOfPath(const std::string &path, LeadBytePredicate isLeadByte) {
  size_t nameStart = 0;
  for (size_t at = 0; at < path.size();) {
    if (path[at] == '\\' || path[at] == '/') nameStart = at + 1;
    at = NextCharacter(path.data(), path.size(), at, isLeadByte);
  }
  return path.substr(nameStart);
}
