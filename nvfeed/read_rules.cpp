/*
 * Sorts a failed read into what the read loop does next; only a pipe's three expected errors
 * escape the count of failures in a row.
 */
#include "read_rules.h"

ReadFailure JudgeFailedRead(bool ntMode, bool diskFile, ReadError error, int &failedInARow) {
  if (!diskFile) {
    switch (error) {
      case READ_MORE_DATA:
        failedInARow = 0;
        return TAKE_AND_READ_ON;
      case READ_NO_DATA:
        failedInARow = 0;
        return WAIT_AND_READ_AGAIN;
      case READ_BROKEN_PIPE:
        return INPUT_ENDED;
      case READ_OTHER_ERROR:
        break;
    }
  }
  // With kMaxFailedReads at 3, plain mode returns READ_AGAIN for the first two failures in a row
  // and INPUT_NOT_OBTAINED on the third.
  ++failedInARow;
  if (!ntMode && failedInARow < kMaxFailedReads) return READ_AGAIN;
  return INPUT_NOT_OBTAINED;
}
