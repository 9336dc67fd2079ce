#include "folder_path.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string WithoutTrailingSeparators(const std::string &path, LeadBytePredicate isLeadByte) {
  // Read forwards, the only way such a string reads: the end of the last
  // character that is not a separator of its own.
  size_t keep = 0;
  for (size_t at = 0; at < path.size();) {
    const size_t next = NextCharacter(path.data(), path.size(), at, isLeadByte);
    if (next - at != 1 || !IsSeparator(path[at])) keep = next;
    at = next;
  }
  return path.substr(0, keep);
}

std::string FolderOfPath(const std::string &path, LeadBytePredicate isLeadByte) {
  const std::string name = FileNameOfPath(path, isLeadByte);
  if (name.size() == path.size()) return ".";
  const std::string folder =
      WithoutTrailingSeparators(path.substr(0, path.size() - name.size()), isLeadByte);
  return folder.empty() ? path.substr(0, 1) : folder;  // "\x" stands in the root
}
