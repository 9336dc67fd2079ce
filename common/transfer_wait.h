// How a transfer waits for its turn and for the block's name, as a rule that
// needs no operating system: the caller looks, and the rule says whether to
// wait on, make the block, or give up. Times are millisecond ticks, which may
// wrap; only differences are taken.
//
// The rule, in one place:
// - Queued behind another of our tools, a transfer waits as long as the one
//   whose turn it is shows a transfer: the block's name held (by its block, or
//   by the marker it holds while it measures or lets a dead tool's message
//   run out). A turn held for kHeldForGoodMs with the name free all along is
//   held for good: nothing of ours keeps a turn so long without its block.
// - Once the turn is ours, the block must be made within kHeldForGoodMs. The
//   count starts when the turn is taken and only making the block ends it: a
//   name that looks free but cannot be had, is let go and taken again, or is
//   denied to us, all wait within the same count.
#pragma once

#include <cstdint>

/// How long a name or a turn may stay held before the transfer is given up.
const uint32_t kHeldForGoodMs = 10000;

/// What a look at the block's name showed.
enum NameSight {
  NAME_FREE,    // nothing holds it: ours to take
  NAME_HELD,    // a block, or an object of another kind, holds it
  NAME_DENIED,  // something we may not open holds it, or we may not make it
};

enum WaitVerdict {
  WAIT_ON,          // look again after a pause
  WAIT_MAKE_BLOCK,  // the name is ours: make the block now
  WAIT_GIVE_UP,     // held for good: the transfer fails
};

struct TransferWait {
  uint32_t countFrom = 0;  // when the running count began
};

/// A transfer starts, queued for its turn.
void BeginTransferWait(TransferWait &wait, uint32_t now);

/// The turn is still another's; `seen` is the block's name meanwhile. A name
/// held is a transfer under way and starts the count anew.
WaitVerdict JudgeQueue(TransferWait &wait, NameSight seen, uint32_t now);

/// The turn is ours from `now`: the one count for making the block begins.
void TakeTurn(TransferWait &wait, uint32_t now);

/// With the turn ours, the name was seen as `seen` (a failed attempt to make
/// the block counts as a sight of NAME_HELD or NAME_DENIED).
WaitVerdict JudgeName(const TransferWait &wait, NameSight seen, uint32_t now);
