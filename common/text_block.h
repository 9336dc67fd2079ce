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

/// Bytes that a get block holds past the text's NUL. An editor whose text
/// grew after it was measured, and that cuts it to its block, writes more
/// than the length measured, even where it stops short of a character that
/// the block would split (up to four bytes, as in UTF-8).
const uint32_t kGetSpareBytes = 4;

/// Size of a get block for a text measured at `length` bytes: the text, its
/// NUL and the spare bytes. False when they do not fit the block's 32-bit
/// size: no block could then show whether the text came whole.
bool GetReadBlockSize(uint64_t length, uint32_t *size);

/// Length of the text at the start of a block of `size` bytes: the bytes
/// before the first NUL, or all `size` bytes when the block holds none.
size_t MeasureBlockText(const char *block, size_t size);

/// The text length in a WM_GETTEXTLENGTH answer, a 32-bit count on every
/// build: false unless the answer is its low 32 bits widened by zero or sign
/// extension (as a 32-bit editor's answer reaches a 64-bit tool). A 64-bit
/// editor's count of 4 GiB or more is no count a block can take.
bool TextLengthFromAnswer(int64_t answer, uint32_t *length);

/// What a delivered text is.
enum Delivery {
  DELIVERY_WHOLE,      // the text the editor delivered, whole
  DELIVERY_NOTHING,    // the editor delivered the empty text
  DELIVERY_ASK_AGAIN,  // it may be cut: measure and ask for it again
};

/// The verdict on a text of `delivered` bytes in a get block sized for a text
/// measured at `measured` bytes: whole only where it ends (its NUL stands) at
/// or before the length measured. A text that runs past it, or a block with
/// no NUL where one was looked for (`delivered` then counts the bytes looked
/// at), may have been cut to the block, whatever the editor says of its
/// length afterwards. The empty text is nothing delivered.
Delivery JudgeDelivery(uint64_t delivered, uint64_t measured);

/// Views of a block are mapped in windows of this size where one view finds
/// no room, so that a large text is never held twice in the tool's memory. A
/// multiple of the 64 KiB allocation granularity, as view offsets must be.
const uint32_t kViewWindow = 4u << 20;

/// Reads a delivered text out of a get block sized for a text measured at
/// `measured` bytes. Only the block's first `measured` + 1 bytes can hold the
/// NUL of a whole text, so no more is looked at. `ops` gives:
///   bool MapText(uint32_t n);    // the text's view: a read view of the
///                                // block's first `n` bytes, kept; false
///                                // where the system refuses it
///   const char *TextBytes();     // the bytes of that view
///   uint32_t MeasureWindow(uint32_t at, uint32_t n);
///                                // the bytes before the first NUL among
///                                // the `n` from offset `at`, through a view
///                                // of them alone, let go again
///   [[noreturn]] void TextRefused();  // the text's own view was refused
/// `*length` is the text's length (the bytes looked at where no NUL was
/// among them). Where the verdict is DELIVERY_WHOLE, the text's view holds
/// all of it: where one view of the bytes looked at finds no room (a 32-bit
/// tool, an editor that claims gigabytes for a short text), the NUL is
/// looked for a window at a time and the text alone is mapped.
template <typename Ops>
Delivery ReadDelivery(Ops &ops, uint32_t measured, uint32_t *length) {
  const uint32_t looked = measured + 1;  // a get block holds at least this
  if (ops.MapText(looked)) {
    *length = static_cast<uint32_t>(MeasureBlockText(ops.TextBytes(), looked));
    return JudgeDelivery(*length, measured);
  }
  uint32_t found = 0;
  for (uint32_t at = 0; at < looked;) {
    const uint32_t n = looked - at < kViewWindow ? looked - at : kViewWindow;
    const uint32_t inWindow = ops.MeasureWindow(at, n);
    found += inWindow;
    if (inWindow < n) break;
    at += n;
  }
  *length = found;
  const Delivery verdict = JudgeDelivery(found, measured);
  if (verdict == DELIVERY_WHOLE && !ops.MapText(found)) ops.TextRefused();
  return verdict;
}
