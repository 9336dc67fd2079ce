// The rule of a transfer's wait, played over a fake clock: queued for the
// turn (a look at the block's name every 250 ms), then with the turn ours
// (a look every 50 ms, and an attempt to make the block whenever the name
// looks free).

#include <gtest/gtest.h>

#include <cstdint>

#include "transfer_wait.h"

namespace {

struct WaitCase {
  const char *name;
  uint32_t start;                       // the tick the transfer starts at
  uint32_t turnAfter;                   // ms until the turn is ours; kNever: never
  NameSight (*queued)(uint32_t ms);     // the name while queued, ms since the start
  NameSight (*inTurn)(uint32_t ms);     // the name with the turn ours, ms since the turn
  bool (*makes)(uint32_t ms);           // whether a block made then is ours
  bool made;                            // the block was made; else the transfer gave up
  uint32_t endsAfter;                   // ms from the start until it was made or given up
};

const uint32_t kNever = UINT32_MAX;
const uint32_t kQueueLook = 250, kNameLook = 50;

NameSight Free(uint32_t) { return NAME_FREE; }
NameSight Held(uint32_t) { return NAME_HELD; }
NameSight Denied(uint32_t) { return NAME_DENIED; }
bool Always(uint32_t) { return true; }
bool Never(uint32_t) { return false; }

/// Plays a case; returns whether the block was made, and when it ended.
void Play(const WaitCase &c, bool *made, uint32_t *endsAfter) {
  TransferWait wait;
  BeginTransferWait(wait, c.start);
  uint32_t ms = 0;
  for (; c.turnAfter == kNever || ms < c.turnAfter; ms += kQueueLook) {
    if (JudgeQueue(wait, c.queued(ms), c.start + ms) == WAIT_GIVE_UP) {
      *made = false;
      *endsAfter = ms;
      return;
    }
    ASSERT_LT(ms, 3600000u) << "queued for an hour";
  }
  const uint32_t turn = ms;
  TakeTurn(wait, c.start + turn);
  for (;; ms += kNameLook) {
    NameSight seen = c.inTurn(ms - turn);
    if (seen == NAME_FREE) {
      EXPECT_EQ(JudgeName(wait, seen, c.start + ms), WAIT_MAKE_BLOCK);
      if (c.makes(ms - turn)) {
        *made = true;
        *endsAfter = ms;
        return;
      }
      seen = NAME_HELD;  // someone took it first: the attempt counts as a sight of it
    }
    if (JudgeName(wait, seen, c.start + ms) == WAIT_GIVE_UP) {
      *made = false;
      *endsAfter = ms;
      return;
    }
    ASSERT_LT(ms, 3600000u) << "waited for an hour with the turn ours";
  }
}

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
};

void PrintTo(const WaitCase &c, std::ostream *os) { *os << c.name; }

class TransferWaitTest : public testing::TestWithParam<WaitCase> {};

TEST_P(TransferWaitTest, EndsWhereTheRuleSays) {
  const WaitCase &c = GetParam();
  bool made = false;
  uint32_t endsAfter = 0;
  Play(c, &made, &endsAfter);
  EXPECT_EQ(made, c.made);
  EXPECT_EQ(endsAfter, c.endsAfter);
}

INSTANTIATE_TEST_SUITE_P(Rule, TransferWaitTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WaitCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
