// What nvfeed makes of a failed read of its standard input. Pure, no Windows
// header, so the host tests hold the rules.
#pragma once

/// Plain mode gives up after this many failed reads in a row.
const int kMaxFailedReads = 3;

/// How a read failed, from its error code.
enum ReadError {
  READ_MORE_DATA,     // ERROR_MORE_DATA: a message longer than the read; its first bytes came
  READ_NO_DATA,       // ERROR_NO_DATA: a non-blocking pipe holds nothing yet
  READ_BROKEN_PIPE,   // ERROR_BROKEN_PIPE: the pipe's writers have all gone
  READ_OTHER_ERROR,   // anything else
};

enum ReadFailure {
  TAKE_AND_READ_ON,    // take the bytes the read reports, then read on
  WAIT_AND_READ_AGAIN, // nothing yet: wait a moment (no busy loop), then read again
  READ_AGAIN,          // try the next read
  INPUT_ENDED,         // the input has ended; what was read is the text
  INPUT_NOT_OBTAINED,  // the input could not be read; nothing of it counts
};

/// A failed read of a pipe or (`diskFile`) a disk file. `failedInARow` counts
/// the failures that no read with bytes or a waiting pipe has broken since;
/// this routine updates it. A pipe's input ends only at its end: when its
/// writers have gone (ERROR_BROKEN_PIPE). A message longer than the read and
/// a non-blocking pipe with nothing in it yet are no failures of the input.
/// Any other failure means the input was not obtained, in NT mode at once,
/// in plain mode after kMaxFailedReads in a row. A disk file reports its end
/// by a read of 0 bytes, never by a failure, so every failure of its reads
/// counts as one of those others.
ReadFailure JudgeFailedRead(bool ntMode, bool diskFile, ReadError error, int &failedInARow);
