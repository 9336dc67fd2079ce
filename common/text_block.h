// Rules of the shared text block that do not need the operating system: its
// name, its size, and how a text is read out of it. The block is filled by
// another process, so nothing here trusts its contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Prefix of every block name; the editor main window's handle follows it.
#define TEXT_BLOCK_PREFIX "Norvale_Map_"

/// "Norvale_Map_" plus the window handle in unsigned decimal.
std::string FormatBlockName(uint32_t window);

/// Block size for a text of `length` bytes: length + 1 for the NUL. False when
/// that does not fit the block's 32-bit size (a length of 0xFFFFFFFF or more),
/// in which case no block can be made.
bool GetBlockSize(uint64_t length, uint32_t *size);

/// Size of a get block for a text of `length` bytes: the text, its NUL and
/// one spare byte. An editor cuts its text to the block and ends it with a
/// NUL, so the text it measured never reaches the spare byte, and one that
/// grew after it was measured always does. False when not even the text and
/// its NUL fit; where only the spare byte finds no room, the block goes
/// without it.
bool GetReadBlockSize(uint64_t length, uint32_t *size);

/// Length of the text at the start of a block of `size` bytes: the bytes
/// before the first NUL, or all `size` bytes when the block holds none.
size_t MeasureBlockText(const char *block, size_t size);

/// The text length in a WM_GETTEXTLENGTH answer, a 32-bit count on every
/// build: false unless the answer is its low 32 bits widened by zero or sign
/// extension (as a 32-bit editor's answer reaches a 64-bit tool). A 64-bit
/// editor's count of 4 GiB or more is no count a block can take.
bool TextLengthFromAnswer(int64_t answer, uint32_t *length);

/// What a delivered block of `size` bytes says of the editor's text, whose
/// bytes before the first NUL are `length` (`size` when there is no NUL).
enum BlockText {
  BLOCK_TEXT_WHOLE,    // the NUL stands before the last byte: the text is whole
  BLOCK_TEXT_FULL,     // the NUL is the last byte: in a block with a spare
                       // byte, a text cut to the block because it grew
  BLOCK_TEXT_UNENDED,  // no NUL in the block: the text outgrew it
};
BlockText JudgeBlockText(size_t length, size_t size);
