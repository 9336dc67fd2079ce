// What a failed read of nvfeed's standard input means, by mode, by kind of
// input and by the read's error.

#include <gtest/gtest.h>

#include "read_rules.h"

namespace {

TEST(JudgeFailedRead, PipesEndOnlyAtTheirEnd) {
  const bool NT = true, PLAIN = false, DISK = true, PIPE = false;
  const int LAST = kMaxFailedReads - 1;  // failures before the last retry's
  const struct {
    const char *rule;
    bool ntMode, diskFile;
    ReadError error;
    int failedBefore;
    ReadFailure outcome;
    int failedAfter;
  } cases[] = {
      {"NT mode: a pipe's writers have gone", NT, PIPE, READ_BROKEN_PIPE, 0, INPUT_ENDED, 0},
      {"NT mode: a longer message's first bytes are taken", NT, PIPE, READ_MORE_DATA, 0,
       TAKE_AND_READ_ON, 0},
      {"NT mode: an empty non-blocking pipe is waited out", NT, PIPE, READ_NO_DATA, 0,
       WAIT_AND_READ_AGAIN, 0},
      {"NT mode: any other failure loses the pipe's input", NT, PIPE, READ_OTHER_ERROR, 0,
       INPUT_NOT_OBTAINED, 1},
      {"NT mode: a disk file that fails was not read", NT, DISK, READ_OTHER_ERROR, 0,
       INPUT_NOT_OBTAINED, 1},
      {"plain mode: a broken pipe ends at once", PLAIN, PIPE, READ_BROKEN_PIPE, 0, INPUT_ENDED, 0},
      {"plain mode: a broken pipe ends after other failures", PLAIN, PIPE, READ_BROKEN_PIPE, LAST,
       INPUT_ENDED, LAST},
      {"plain mode: a longer message's first bytes are taken", PLAIN, PIPE, READ_MORE_DATA, 0,
       TAKE_AND_READ_ON, 0},
      {"plain mode: bytes break a run of failures", PLAIN, PIPE, READ_MORE_DATA, LAST,
       TAKE_AND_READ_ON, 0},
      {"plain mode: an empty non-blocking pipe is waited out", PLAIN, PIPE, READ_NO_DATA, 0,
       WAIT_AND_READ_AGAIN, 0},
      {"plain mode: a waiting pipe breaks a run of failures", PLAIN, PIPE, READ_NO_DATA, LAST,
       WAIT_AND_READ_AGAIN, 0},
      {"plain mode: a pipe is read again", PLAIN, PIPE, READ_OTHER_ERROR, 0, READ_AGAIN, 1},
      {"plain mode: and again", PLAIN, PIPE, READ_OTHER_ERROR, LAST - 1, READ_AGAIN, LAST},
      {"plain mode: a pipe that keeps failing was not read", PLAIN, PIPE, READ_OTHER_ERROR, LAST,
       INPUT_NOT_OBTAINED, kMaxFailedReads},
      {"plain mode: a disk file is read again", PLAIN, DISK, READ_OTHER_ERROR, 0, READ_AGAIN, 1},
      {"plain mode: a disk file that keeps failing was not read", PLAIN, DISK, READ_OTHER_ERROR,
       LAST, INPUT_NOT_OBTAINED, kMaxFailedReads},
      // A disk file ends by a read of 0 bytes; no pipe error ends it or
      // keeps it waiting for ever.
      {"a disk file's read never ends it by a pipe error", NT, DISK, READ_BROKEN_PIPE, 0,
       INPUT_NOT_OBTAINED, 1},
      {"nor waits on it", PLAIN, DISK, READ_NO_DATA, LAST, INPUT_NOT_OBTAINED, kMaxFailedReads},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    int failed = c.failedBefore;
    EXPECT_EQ(JudgeFailedRead(c.ntMode, c.diskFile, c.error, failed), c.outcome);
    EXPECT_EQ(failed, c.failedAfter);
  }
}

}  // namespace
