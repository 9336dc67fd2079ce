// The run of a tool from start to exit: the start-up steps in their order,
// the driver, and the ending of a failure that nothing handled, with its
// report and exit status 1.
#pragma once

/// Where a tool's failure report goes.
enum FailureChannel {
  FAILURE_ON_STANDARD_OUTPUT,  // nvfeed: its standard output carries nothing else
  FAILURE_AWAY_FROM_DATA,      // nvfetch: standard output carries the text, so the report
                               // goes there only on a console, where a person reads it,
                               // and to standard error everywhere else
};

/// Runs a tool: the editor link's start-up step, then `driver`. Returns the
/// exit status: 0 when the driver returned (or the window had gone, which is
/// reported), 1 after an unhandled failure, whose report has gone to
/// `channel`.
int RunTool(void (*driver)(), FailureChannel channel);
