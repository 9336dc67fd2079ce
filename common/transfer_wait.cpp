#include "transfer_wait.h"

void BeginTransferWait(TransferWait &wait, uint32_t now) {
  wait.countFrom = now;
}

WaitVerdict JudgeQueue(TransferWait &wait, NameSight seen, uint32_t now) {
  if (seen == NAME_HELD) {
    wait.countFrom = now;
    return WAIT_ON;
  }
  return now - wait.countFrom >= kHeldForGoodMs ? WAIT_GIVE_UP : WAIT_ON;
}

void StartBlockCount(TransferWait &wait, uint32_t now) {
  wait.countFrom = now;
}

WaitVerdict JudgeName(const TransferWait &wait, NameSight seen, uint32_t now) {
  if (seen == NAME_FREE) return WAIT_MAKE_BLOCK;
  return now - wait.countFrom >= kHeldForGoodMs ? WAIT_GIVE_UP : WAIT_ON;
}
