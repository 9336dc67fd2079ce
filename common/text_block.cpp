#include "text_block.h"

#include <cstdio>
#include <cstring>

std::string FormatBlockName(uint32_t window) {
  char name[sizeof(TEXT_BLOCK_PREFIX) + 10];
  snprintf(name, sizeof name, "%s%lu", TEXT_BLOCK_PREFIX, static_cast<unsigned long>(window));
  return name;
}

bool GetBlockSize(uint64_t length, uint32_t *size) {
  if (length >= UINT32_MAX) return false;
  *size = static_cast<uint32_t>(length + 1);
  return true;
}

bool GetReadBlockSize(uint64_t length, uint32_t *size) {
  if (length > UINT32_MAX - 1 - kGetSpareBytes) return false;
  *size = static_cast<uint32_t>(length + 1 + kGetSpareBytes);
  return true;
}

size_t MeasureBlockText(const char *block, size_t size) {
  if (size == 0) return 0;
  const void *nul = memchr(block, '\0', size);
  return nul ? static_cast<size_t>(static_cast<const char *>(nul) - block) : size;
}

bool TextLengthFromAnswer(int64_t answer, uint32_t *length) {
  const uint32_t low = static_cast<uint32_t>(answer);
  if (answer != static_cast<int64_t>(low) && answer != static_cast<int64_t>(static_cast<int32_t>(low)))
    return false;
  *length = low;
  return true;
}

Delivery JudgeDelivery(uint64_t delivered, uint64_t measured) {
  if (delivered == 0) return DELIVERY_NOTHING;
  return delivered <= measured ? DELIVERY_WHOLE : DELIVERY_ASK_AGAIN;
}
