#include "output.h"

#include "utf8.h"

namespace {

const size_t kConsolePiece = 8u << 10;
// Larger pieces save nothing: written from a view of the editor's block to a
// disk file under Wine, 128 MiB in 16 MiB pieces took a fifth longer than in
// 1 MiB ones (3.0 s against 2.5 s).
const size_t kFilePiece = 1u << 20;

/// The console piece that begins at `at`: whole characters, as `next(at)`
/// finds where each ends, as many as fit in `limit` bytes, and at least one.
/// Forwards from the piece's start, which is a character start: only so is a
/// trail byte never taken for a character's start.
template <typename NextCharacterEnd>
size_t CutConsolePiece(size_t count, size_t at, size_t limit, NextCharacterEnd next) {
  size_t end = next(at);
  while (end < count) {
    const size_t after = next(end);
    if (after - at > limit) break;
    end = after;
  }
  return end - at;
}

}  // namespace

size_t OutputPieceSize(bool characterDevice) {
  return characterDevice ? kConsolePiece : kFilePiece;
}

size_t ConsolePieceLength(const char *bytes, size_t count, size_t at, size_t limit,
                          LeadBytePredicate isLeadByte) {
  return CutConsolePiece(count, at, limit, [&](size_t from) {
    return NextCharacter(bytes, count, from, isLeadByte);
  });
}

size_t Utf8ConsolePieceLength(const char *bytes, size_t count, size_t at, size_t limit) {
  return CutConsolePiece(count, at, limit,
                         [&](size_t from) { return NextUtf8Character(bytes, count, from); });
}
