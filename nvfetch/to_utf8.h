// nvfetch /utf8: the editor's text, bytes of the ANSI code page, written out
// as UTF-8, a stretch at a time, so that the conversion costs a constant
// amount of memory beside the text. A text that holds bytes that are no
// character of the code page is refused whole: nothing of it is written.
#pragma once

#include <cstddef>

/// Raises the failure of a text that holds bytes that are no character of
/// the ANSI code page, naming the first; returns when every byte converts.
void CheckConvertsToUtf8(const char *bytes, size_t count);

/// Writes the `count` bytes at `bytes`, which CheckConvertsToUtf8 passed, as
/// UTF-8 through `write`, in stretches of a few hundred KiB at most.
void WriteAsUtf8(const char *bytes, size_t count, void (*write)(const char *, size_t));
