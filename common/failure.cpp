#include "failure.h"

namespace {

// A block's size is a 32-bit count that includes the text's NUL.
const char kTextTooLargeText[] =
    "No block the editor can take holds a text of 4 GiB - 1 bytes (4294967295) or more.";

// Before a transfer has begun, and after the last has ended, a stop moves
// nothing; a transfer sets its own points.
const StopPoint kStopBeforeAnyTransfer = {
    "run", "The run was stopped while no text was on its way to or from the editor."};

// Written by the run's thread, read by the stop's: one pointer, whole.
const StopPoint *volatile RunStopPoint = &kStopBeforeAnyTransfer;

}  // namespace

void RaiseIoFailure(uint32_t code, const char *where, const char *ownText) {
  throw ToolFailure{"Input/output error", code, where, ownText, std::string()};
}

void RaiseFailure(const char *kind, const char *where, const std::string &text) {
  throw ToolFailure{kind, 0, where, nullptr, text};
}

void RaiseTextTooLarge(const char *where) {
  RaiseFailure("Text too large", where, kTextTooLargeText);
}

void RaiseWindowGone() { throw WindowGone(); }

void SetStopPoint(const StopPoint *point) {
  RunStopPoint = point != nullptr ? point : &kStopBeforeAnyTransfer;
}

const StopPoint *CurrentStopPoint() { return RunStopPoint; }
