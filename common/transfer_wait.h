// How a transfer waits for its turn and for the block's name, as a rule and a
// loop that need no operating system: the loop asks its operations (the
// clock, the turn, a look at the name, making the block, letting a dead
// tool's message run out) and the rule says whether to wait on, make the
// block, or give up. The tools' operations are Windows' own (editor_link.cpp);
// the host tests drive the same loop through fakes with a clock of their own.
// Times are millisecond ticks, which may wrap; only differences are taken.
//
// The rule, in one place:
// - Queued behind another of our tools, a transfer waits as long as the one
//   whose turn it is shows a transfer: the block's name held (by its block, or
//   by the marker it holds while it measures or lets a dead tool's message
//   run out). A turn held for kHeldForGoodMs with the name free all along is
//   held for good: nothing of ours keeps a turn so long without its block.
// - A tool that died in its transfer (its turn comes abandoned, or it left
//   its sign on the window for the next tool, queued or not) may have left
//   the editor inside its message. Once the name is ours, under our marker,
//   that message is let run out before anything else happens. So it is where
//   the guard cannot see: no turn to be had (its name taken by a stranger),
//   or no sign that can be left (the system's table of them full), where a
//   tool before us may have died unseen. Once a transfer, at its first get.
// - Then the block must be made within kHeldForGoodMs. The count starts when
//   the turn is ours and any dead tool's message has run out, and only making
//   the block ends it: a name that looks free but cannot be had, is let go and
//   taken again, or is denied to us, all wait within the same count.
#pragma once

#include <cstdint>

/// How long a name or a turn may stay held before the transfer is given up.
const uint32_t kHeldForGoodMs = 10000;

/// How long a wait in the kernel on the turn lasts before the name is looked
/// at, and how often the name is looked at once the turn is ours.
const uint32_t kQueueLookMs = 250;
const uint32_t kNameLookMs = 50;

/// What a look at the block's name showed.
enum NameSight {
  NAME_FREE,    // nothing holds it: ours to take
  NAME_HELD,    // a block, or an object of another kind, holds it
  NAME_DENIED,  // something we may not open holds it, or we may not make it
};

/// How a wait on the turn ended.
enum TurnSight {
  TURN_OURS,       // the turn is ours (or was already)
  TURN_ABANDONED,  // ours, from a holder that died holding it
  TURN_NOT_YET,    // another's still
  TURN_NONE,       // no turn to be had (its name taken by a stranger): go without it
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

/// The turn is ours and any dead tool's message has run out, from `now`: the
/// one count for making the block begins.
void StartBlockCount(TransferWait &wait, uint32_t now);

/// With the turn ours, the name was seen as `seen` (a failed attempt to make
/// the block counts as a sight of NAME_HELD or NAME_DENIED).
WaitVerdict JudgeName(const TransferWait &wait, NameSight seen, uint32_t now);

/// How the whole wait ended.
enum WaitEnd {
  WAIT_BLOCK_MADE,  // the block is made, and ours
  WAIT_BUSY,        // given up: the turn or the name stayed held
};

/// The wait of one get or put of a transfer (`first`: the transfer's first).
/// `ops` gives:
///   uint32_t Now();
///   TurnSight WaitForTurn(uint32_t ms);  // up to `ms` in the kernel; TURN_OURS at
///                                        // once when the turn is ours already
///   bool FindDeadTool();     // with the turn ours: whether a tool may have died
///                            // in its transfer on this window (its sign found,
///                            // or none of ours can be left); else leaves ours
///   NameSight LookAtName();  // without taking it
///   NameSight ClaimName();   // takes the name with our marker when it is free
///   void Settle();           // lets a dead tool's message run out
///   NameSight MakeBlock();   // measures, lets the marker go and makes the block;
///                            // NAME_FREE when the block is made
///   void Pause(uint32_t ms);
/// Any of them may raise a failure, which ends the wait.
template <typename Ops>
WaitEnd RunTransferWait(Ops &ops, bool first) {
  TransferWait wait;
  BeginTransferWait(wait, ops.Now());
  bool deadTool = false;
  for (;;) {
    const TurnSight turn = ops.WaitForTurn(kQueueLookMs);
    if (turn == TURN_NOT_YET) {
      if (JudgeQueue(wait, ops.LookAtName(), ops.Now()) == WAIT_GIVE_UP) return WAIT_BUSY;
      continue;
    }
    if (first) deadTool = turn == TURN_NONE || ops.FindDeadTool() || turn == TURN_ABANDONED;
    break;
  }
  StartBlockCount(wait, ops.Now());

  for (;;) {
    NameSight seen = ops.ClaimName();
    if (seen == NAME_FREE && deadTool) {
      ops.Settle();
      deadTool = false;
      StartBlockCount(wait, ops.Now());
    }
    if (seen == NAME_FREE) seen = ops.MakeBlock();
    if (seen == NAME_FREE) return WAIT_BLOCK_MADE;
    if (JudgeName(wait, seen, ops.Now()) == WAIT_GIVE_UP) return WAIT_BUSY;
    ops.Pause(kNameLookMs);
  }
}
