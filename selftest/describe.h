// How the self-test puts what a tool did into its report: bytes shown in
// plain ASCII, whatever code page they are in, and where two byte strings
// part. No Windows header, so the host tests run it under the sanitizers.
#pragma once

#include <cstddef>
#include <string>

/// `bytes` as printable ASCII: characters 0x20 to 0x7E as they stand (a
/// backslash doubled), CR as \r, LF as \n, every other byte as \xNN. At most
/// `limit` bytes are shown; a longer string ends in "..." and its length.
std::string ShowBytes(const std::string &bytes, size_t limit);

/// Empty when `got` equals `expected`; otherwise both lengths and the first
/// offset at which they differ, with the byte each holds there ("end" past
/// the last), and `got` itself when it is short.
std::string DescribeDifference(const std::string &expected, const std::string &got);

