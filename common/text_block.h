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

/// What a delivered text is, judged by where it ends in its block and, where
/// that cannot tell, by the editor's length asked again after the delivery.
enum Delivery {
  DELIVERY_WHOLE,      // the text the editor delivered, whole
  DELIVERY_NOTHING,    // the editor delivered the empty text
  DELIVERY_ASK_AGAIN,  // it may be cut: measure and ask for it again
};

/// Whether a text of `delivered` bytes (the bytes before the first NUL, or all
/// `size` when there is none) in a block of `size` bytes can be judged only by
/// the length asked again: it reaches the block's last byte, which a text of
/// the length measured for the block never does (the spare byte), or ends on
/// it or runs past it where the block has no spare byte. The empty text needs
/// no length: it is nothing delivered.
bool DeliveryNeedsLength(uint64_t delivered, uint64_t size);

/// The verdict on such a text. `lengthAgain` is the editor's text length
/// asked after the delivery, looked at only where DeliveryNeedsLength says:
/// then the text is whole only when that length equals what was delivered.
/// The empty text is nothing delivered.
Delivery JudgeDelivery(uint64_t delivered, uint64_t size, uint64_t lengthAgain);
