// The wait of a transfer, the tools' own loop driven through fakes of what
// it calls: a clock that only the fakes move, a turn that comes when the case
// says (or never), a name that each look sees as the case says, blocks that
// can be made or not, and the settling after a dead tool, which takes its
// 10 s of the fake clock.

#include <gtest/gtest.h>

#include <cstdint>

#include "transfer_wait.h"

namespace {

const uint32_t kNever = UINT32_MAX;
const uint32_t kSettleTakes = 10000;  // the WM_NULL answered, then 10 s

struct WaitCase {
  const char *name;
  uint32_t start;                       // the tick the transfer starts at
  uint32_t turnAfter;                   // ms until the turn is ours; kNever: never
  NameSight (*queued)(uint32_t ms);     // the name while queued, ms since the start
  NameSight (*inTurn)(uint32_t ms);     // the name with the turn ours, ms since the turn
  bool (*makes)(uint32_t ms);           // whether a block made then (ms since the turn) is ours
  bool made;                            // the block was made; else the transfer gave up
  uint32_t endsAfter;                   // ms from the start until it was made or given up
  TurnSight turnComes = TURN_OURS;      // how the turn comes: ours, abandoned, or none at all
  bool deadSign = false;                // a dead tool's sign is found once the turn is ours
                                        // (or no sign of ours can be left)
  int settles = 0;                      // how often a dead tool's message is let run out
  bool first = true;                    // the transfer's first get or put; false: a later get
};

NameSight Free(uint32_t) { return NAME_FREE; }
NameSight Held(uint32_t) { return NAME_HELD; }
NameSight Denied(uint32_t) { return NAME_DENIED; }
bool Always(uint32_t) { return true; }
bool Never(uint32_t) { return false; }

/// The operations of the wait, over a fake clock.
struct FakeWait {
  const WaitCase &c;
  uint32_t now;
  uint32_t turnAt = kNever;  // when the turn became ours
  int settles = 0, deadLooks = 0, names = 0;
  bool markerHeld = false;

  explicit FakeWait(const WaitCase &waitCase) : c(waitCase), now(waitCase.start) {}
  uint32_t Elapsed() const { return now - c.start; }
  uint32_t InTurn() const { return now - turnAt; }

  uint32_t Now() { return now; }
  TurnSight WaitForTurn(uint32_t ms) {
    if (c.turnComes == TURN_NONE) return TURN_NONE;
    if (turnAt != kNever) return TURN_OURS;
    if (c.turnAfter != kNever && Elapsed() + ms >= c.turnAfter) {
      now = c.start + c.turnAfter;
      turnAt = now;
      return c.turnComes;
    }
    now += ms;
    return TURN_NOT_YET;
  }
  bool FindDeadTool() {
    ++deadLooks;
    return c.deadSign;
  }
  NameSight LookAtName() { return c.queued(Elapsed()); }
  NameSight ClaimName() {
    ++names;
    const NameSight seen = c.inTurn(turnAt == kNever ? Elapsed() : InTurn());
    markerHeld = seen == NAME_FREE;
    return seen;
  }
  void Settle() {
    EXPECT_TRUE(markerHeld) << "settled without the name held by our marker";
    ++settles;
    now += kSettleTakes;
  }
  NameSight MakeBlock() {
    EXPECT_TRUE(markerHeld);
    markerHeld = false;
    return c.makes(turnAt == kNever ? Elapsed() : InTurn()) ? NAME_FREE : NAME_HELD;
  }
  void Pause(uint32_t ms) { now += ms; }
};

const WaitCase kCases[] = {
    {"TurnAndNameFree", 0, 0, Free, Free, Always, true, 0},
    {"TurnHeldWithABlockIsWaitedForHoweverLong", 0, 60000, Held, Free, Always, true, 60000},
    {"TurnHeldWithoutABlockIsHeldForGood", 0, kNever, Free, Free, Always, false, 10000},
    {"DeniedNameIsNoSignOfATransfer", 0, kNever, Denied, Free, Always, false, 10000},
    {"QueueCountsFromTheLastBlockSeen", 0, kNever,
     [](uint32_t ms) { return ms < 5000 ? NAME_HELD : NAME_FREE; }, Free, Always, false, 14750},
    {"TurnComingAfterAPauseOfNineSeconds", 0, 9000, Free, Free, Always, true, 9000},
    {"NameFreedInTime", 0, 0, Free,
     [](uint32_t ms) { return ms < 9900 ? NAME_HELD : NAME_FREE; }, Always, true, 9900},
    {"NameHeldForGood", 0, 0, Free, Held, Always, false, 10000},
    {"NameDeniedForGood", 0, 0, Free, Denied, Always, false, 10000},
    // Looks free, cannot be made: the two disagree for ever, and the one
    // count still ends.
    {"FreeAndTakenDisagreeForEver", 0, 0, Free, Free, Never, false, 10000},
    {"NameFreedAndTakenAgain", 0, 0, Free,
     [](uint32_t ms) { return (ms / 1000) % 2 ? NAME_HELD : NAME_FREE; }, Never, false, 10000},
    {"NameFreedAndTakenAgainUntilItIsOurs", 0, 0, Free,
     [](uint32_t ms) { return (ms / 1000) % 2 ? NAME_HELD : NAME_FREE; },
     [](uint32_t ms) { return ms >= 6000; }, true, 6000},
    // The count runs from the turn, not from the start of the queue.
    {"CountStartsWithTheTurn", 0, 30000, Held, Held, Always, false, 40000},
    {"TickCountWrapsWhileWaiting", 0xFFFFF000u, 0, Free, Held, Always, false, 10000},
    {"TickCountWrapsWhileQueued", 0xFFFFF000u, kNever, Free, Free, Always, false, 10000},
    // Without a turn to be had, only the name is waited for, no sign of a
    // dead tool is looked for or left, and a dead tool's message is let run
    // out all the same, as nothing can say there is none.
    {"NoTurnToBeHad", 0, 0, Free, [](uint32_t ms) { return ms < 3000 ? NAME_HELD : NAME_FREE; },
     Always, true, 13000, TURN_NONE, false, 1},
    {"NoTurnAndTheNameHeldForGood", 0, 0, Free, Held, Always, false, 10000, TURN_NONE},
    {"NoTurnAtALaterGet", 0, 0, Free, Free, Always, true, 0, TURN_NONE, false, 0, false},
    // A tool that died in its transfer: its message is let run out once, the
    // name ours all the while, whether its turn came abandoned to a queued
    // tool or its sign was found by one that came later.
    {"AbandonedTurnSettlesFirst", 0, 0, Free, Free, Always, true, 10000, TURN_ABANDONED, false, 1},
    {"DeadToolsSignSettlesFirst", 0, 0, Free, Free, Always, true, 10000, TURN_OURS, true, 1},
    // A later get of the same transfer: the dead tool's message has run out
    // at its first, and the sign is not looked for again.
    {"LaterGetSettlesNoMore", 0, 0, Free, Free, Always, true, 0, TURN_OURS, true, 0, false},
    {"AbandonedTurnWithItsSign", 0, 2000, Held, Free, Always, true, 12000, TURN_ABANDONED, true,
     1},
    // The count for making the block starts after settling: a name taken for
    // a moment right after it is waited for, not given up at once.
    {"NameHeldRightAfterSettling", 0, 0, Free, Free,
     [](uint32_t ms) { return ms >= kSettleTakes + 300; }, true, 10300, TURN_OURS, true, 1},
    {"NameHeldForGoodAfterSettling", 0, 0, Free, Free, Never, false, 20000, TURN_OURS, true, 1},
    // The dead tool's block still open (the editor inside its message): no
    // settling until the name is ours, and the count runs meanwhile.
    {"DeadToolsBlockHeldInTime", 0, 0, Free,
     [](uint32_t ms) { return ms < 4000 ? NAME_HELD : NAME_FREE; }, Always, true, 14000,
     TURN_ABANDONED, false, 1},
    {"DeadToolsBlockHeldForGood", 0, 0, Free, Held, Always, false, 10000, TURN_ABANDONED, false,
     0},
};

void PrintTo(const WaitCase &c, std::ostream *os) { *os << c.name; }

class TransferWaitTest : public testing::TestWithParam<WaitCase> {};

TEST_P(TransferWaitTest, EndsWhereTheRuleSays) {
  const WaitCase &c = GetParam();
  FakeWait fake(c);
  const WaitEnd end = RunTransferWait(fake, c.first);
  EXPECT_EQ(end == WAIT_BLOCK_MADE, c.made);
  EXPECT_EQ(fake.Elapsed(), c.endsAfter);
  EXPECT_EQ(fake.settles, c.settles);
  // The sign is looked for (and ours left) exactly once a transfer, when the
  // turn is ours at its first get or put.
  const bool turnTaken = c.turnComes != TURN_NONE && c.turnAfter != kNever;
  EXPECT_EQ(fake.deadLooks, turnTaken && c.first ? 1 : 0);
  if (c.turnComes != TURN_NONE && !turnTaken) {
    EXPECT_EQ(fake.names, 0) << "the name was claimed without the turn";
  }
}

INSTANTIATE_TEST_SUITE_P(Rule, TransferWaitTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WaitCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
