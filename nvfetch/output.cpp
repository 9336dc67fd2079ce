#include "output.h"

namespace {

const size_t kConsolePiece = 8u << 10;
// Larger pieces save nothing: written from a view of the editor's block to a
// disk file under Wine, 128 MiB in 16 MiB pieces took a fifth longer than in
// 1 MiB ones (3.0 s against 2.5 s).
const size_t kFilePiece = 1u << 20;

}  // namespace

size_t OutputPieceSize(bool characterDevice) {
  return characterDevice ? kConsolePiece : kFilePiece;
}

size_t ConsolePieceLength(const char *bytes, size_t count, size_t at, size_t limit,
                          LeadBytePredicate isLeadByte) {
  // Forwards from the piece's start, which is a character start: only so is
  // a trail byte never taken for a lead byte.
  size_t end = NextCharacter(bytes, count, at, isLeadByte);
  while (end < count) {
    const size_t next = NextCharacter(bytes, count, end, isLeadByte);
    if (next - at > limit) break;
    end = next;
  }
  return end - at;
}
